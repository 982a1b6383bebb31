// The bank-file run of a payment-transfer set of 10,000 orders with 30,000 documents, each customer with
// a bank account and each document with its open item (which the run looks up), started as the set
// window's menu starts it (progress window shown, the copy's dialog cancelled); target under 10 s. The installation is kept between runs (OXA_BENCH_DIR); each round opens
// the set again first.
#include "bench/benchwrite.h"
#include "W32/transfers/bankfile.h"
#include "WFUNX/registry/aliases.h"
#include "WFUNX/registry/aliasslots.h"
#include "WFUNX/shell/tableaccess.h"
#include "bench/listsession.h"
#include "platform/dbe/workarea.h"
#include "platform/macro/registry.h"
#include "platform/xbp/stddialogs.h"

#include <QDialog>

namespace {

using xb::Value;
namespace dbe = xb::dbe;

constexpr uint32_t kOrders = 10000, kDocuments = 3;
constexpr const char* kSet = "0000000001";

std::string ref(uint32_t i)
{
    char text[16];
    std::snprintf(text, sizeof text, "%010u", 3000000000u + i);
    return text;
}

void order(uint32_t i)
{
    char number[8];
    std::snprintf(number, sizeof number, "%06u", i + 1);
    dbe::FieldPut("ZSNR", Value(kSet));
    dbe::FieldPut("ZANR", Value(number));
    dbe::FieldPut("DATAREFNRK", Value(ref(i)));
    dbe::FieldPut("BELNR", Value("RE-" + std::to_string(100000 + i)));
    dbe::FieldPut("ZATXTSCHL", Value("05000"));
}

// The set's header, its documents and the customers' bank accounts, once.
bool fillSet()
{
    if (!zem::NeUse(Value("ZvExpCtl"), Value("FILL"), Value(), Value(), Value(), Value(true)))
        return false;
    const bool filled = dbe::LastRec() > 0;
    if (!filled) {
        benchwrite::must(dbe::DbAppend());
        dbe::FieldPut("ZSNR", Value(kSet));
        dbe::FieldPut("ZSDATUM", Value(xb::Date::today()));
        dbe::FieldPut("ZSTYP", Value("L"));
        dbe::FieldPut("DTA", Value("J"));
        dbe::FieldPut("ZSKONTO", Value("0012345678"));
    }
    zem::NeUse(Value(), Value("FILL"));
    if (filled)
        return true;
    if (!zem::NeUse(Value("ZvDetAuf"), Value("FILL"), Value(), Value(), Value(), Value(true)))
        return false;
    for (uint32_t i = 0; i < kOrders * kDocuments; ++i) {
        benchwrite::must(dbe::DbAppend());
        dbe::FieldPut("ZSNR", Value(kSet));
        dbe::FieldPut("DATAREFNRK", Value(ref(i % kOrders)));
        dbe::FieldPut("BELNR", Value(std::to_string(200000 + i)));
        dbe::FieldPut("ZAZWECK", Value("Rechnung " + std::to_string(200000 + i)));
        dbe::FieldPut("ZABETRAG", Value(10.0 + i % 97));
    }
    zem::NeUse(Value(), Value("FILL"));
    if (!zem::NeUse(Value("Abanken"), Value("FILL"), Value(), Value(), Value(), Value(true)))
        return false;
    for (uint32_t i = 0; i < kOrders; ++i) {
        benchwrite::must(dbe::DbAppend());
        dbe::FieldPut("DATAREFNRK", Value(ref(i)));
        dbe::FieldPut("KONTO", Value(std::to_string(1000000 + i)));
        dbe::FieldPut("BLZ", Value("37040044"));
        dbe::FieldPut("ZVKTOBEZ1", Value("Buchhandlung Nummer " + std::to_string(i)));
    }
    zem::NeUse(Value(), Value("FILL"));
    return true;
}

// Each document's open item, open for its whole amount, once.
bool fillItems()
{
    if (!zem::NeUse(Value("Wopdeb"), Value("FILL"), Value(), Value(), Value(), Value(true)))
        return false;
    const bool filled = dbe::LastRec() >= kOrders * kDocuments;
    for (uint32_t i = 0; !filled && i < kOrders * kDocuments; ++i) {
        benchwrite::must(dbe::DbAppend());
        dbe::FieldPut("RECHNUNG", Value(std::to_string(200000 + i)));
        dbe::FieldPut("TYP", Value("R"));
        dbe::FieldPut("DATUM", Value(xb::Date::today()));
        dbe::FieldPut("DATAREFNRK", Value(ref(i % kOrders)));
        dbe::FieldPut("SUMMEB", Value(10.0 + i % 97));
    }
    zem::NeUse(Value(), Value("FILL"));
    return true;
}

// The set open again, as a reset leaves it, in the set window's own work area.
void reopenSet()
{
    const std::string alias = zem::MskAliasget(Value(750), Value(zem::slot::ZvExpCtl)).toStr();
    dbe::WorkArea* wa = dbe::areaByAlias(alias);
    if (!wa || !zem::NeRLock(Value(alias)))
        return;
    benchwrite::must(wa->fieldPut(wa->fieldPos("ZSVERARB"), Value(xb::Date())));
    benchwrite::must(zem::NeCommit(Value(alias)));
    zem::NeUnlock(Value(alias));
}

void BM_BankFileRun(benchmark::State& state)
{
    if (!listbench::openSession("oxa-bench-bankfile", "ZvExpAuf", "M", kOrders, order) || !fillSet() || !fillItems())
        return state.SkipWithError("no installation");
    zem::setMessageBoxFn([](const zem::MessageBox&) { return 1; });
    xb::xbp::setStandardDialogHook([](QWidget* w) {
        if (auto* d = qobject_cast<QDialog*>(w))
            d->reject();
    });
    xb::callFunction("ZvExp", xb::Args());
    listbench::settle();
    double written = 0;
    for (auto _ : state) {
        state.PauseTiming();
        reopenSet();
        state.ResumeTiming();
        const Value result = w32::transfers::ZvExpDTACreate(Value(750));
        written = result.isArray() && result[0].toBool() ? double(kOrders - result[1].arrayLen()) : 0;
    }
    state.counters["orders"] = written;
}
BENCHMARK(BM_BankFileRun)->Iterations(3)->Unit(benchmark::kMillisecond);

}  // namespace
