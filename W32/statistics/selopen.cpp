/*
 * Opens the tables a selection run reads and files their aliases under the run's thread key, so
 * that later steps find each work area by key and slot number instead of by name. AdrSelopen and
 * WartSelopen each pass their own table list to openAll, which does the opening and filing.
 * SelSetINdex and WaSelTempINdex then change the order of areas already filed, so one of the open
 * steps has to run first with the same key. Both reach their areas through threadArea, and orders
 * are chosen by tag name through focusTag.
 */
#include "W32/statistics/selopen.h"

#include "W32/addresses/references.h"
#include "WFUNX/registry/aliasslots.h"
#include "WFUNX/shell/genfname.h"
#include "WFUNX/shell/tableaccess.h"
#include "WFUNX/shell/threadaliases.h"
#include "platform/dbe/dbe.h"
#include "platform/dbe/order.h"
#include "platform/dbe/workarea.h"
#include "platform/macro/callstack.h"
#include "platform/macro/registry.h"
#include "platform/tools/files.h"
#include "platform/value/text.h"

#include <filesystem>
#include <span>

namespace w32::statistics {

using xb::Value;
namespace dbe = xb::dbe;
namespace slot = zem::slot;

namespace {

// One row of an open list. The slot is the number under which threadArea later looks the table up,
// so it must match the slot the reader asks for.
struct ThreadTable {
    const char* file;
    const char* order;  // nullptr: the order the open leaves
    int slot;
    const char* dir = nullptr;  // nullptr: the client's directory
};

// In this order; the tables no criterion of this system reads are opened and filed all the same. The
// subscriptions, like the articles, are kept per client group.
const ThreadTable kAddressTables[] = {
    {"Whrech", "WHrechDK", slot::WhRech},   {"Whrepos", nullptr, slot::WhRePos},  {"Titel", nullptr, slot::Titel},
    {"Lguth", nullptr, slot::Lguth},        {"WkUmsatz", nullptr, slot::WkUmsatz}, {"Elizenz", nullptr, slot::Elizenz},
    {"Wopdeb", "WopDebDK", slot::Wopdeb},   {"Mvalues", nullptr, slot::MValues},  {"BLAND", nullptr, slot::Bland},
    {"TGENRE", nullptr, slot::TGenre},      {"TKomp", "TKomp", slot::TKomp},      {"Abo", "Abo", slot::Abo, "G"},
    {"PLZEX", nullptr, slot::Plzex},        {"Tlizint", nullptr, slot::Tlizint},  {"WArtikel", "WaDref", slot::WArtikel, "G"},
    {"Pkosten", nullptr, slot::PKostenPrint}, {"Bemust", nullptr, slot::Bemust}, {"Ilizenz", nullptr, slot::Ilizenz},
};

const ThreadTable kArticleTables[] = {
    {"WhRech", nullptr, slot::WhRech},     {"WhRePos", nullptr, slot::WhRePos},   {"WkUmsatz", nullptr, slot::WkUmsatz},
    {"Adressen", "AdrDref", slot::Adressen}, {"Btitel", "Btitel", slot::Btitel}, {"MValues", nullptr, slot::MValues},
    {"WaAutor", nullptr, slot::WaAutor},   {"Pkosten", nullptr, slot::PKostenPrint}, {"Bemust", nullptr, slot::Bemust},
};

// Opens and files one list; a nil key opens nothing. A table whose file is missing or whose open
// fails is skipped without notice, so its slot stays unfiled for this key and readers must cope
// with that.
void openAll(const Value& key, std::span<const ThreadTable> tables)
{
    if (key.isNil())
        return;
    // Each open may change the selected work area, so the caller's selection is kept here and put
    // back after the loop.
    const int previous = dbe::Select();
    for (const ThreadTable& t : tables) {
        const Value dir = t.dir ? Value(t.dir) : Value();
        if (!xb::fileExists(zem::GenFname(t.file, dir)))
            continue;
        if (!zem::NeUse(Value(t.file), Value(), dir))
            continue;
        dbe::WorkArea* wa = dbe::current();
        if (!wa)
            continue;
        // The result is ignored: a table lacking the tag is still filed, with the order the open
        // left.
        if (t.order)
            focusTag(*wa, t.order);
        zem::ZemThreadAliasAdd(key, Value(wa->alias()), Value(t.slot));
    }
    dbe::DbSelectArea(previous);
}

}  // namespace

// Order numbers count from 1, so 0 stands for an unknown tag or an area without orders; the focus
// then stays as it was.
bool focusTag(dbe::WorkArea& wa, std::string_view tag)
{
    dbe::OrderLayer* orders = dbe::OrderLayer::of(wa);
    const int n = orders ? orders->orderByName(tag) : 0;
    if (n <= 0)
        return false;
    if (orders->focus() != n)
        orders->setFocus(wa, n);
    return true;
}

// Callers must test for nullptr, which a nil key always gives.
dbe::WorkArea* threadArea(const Value& threadKey, int slot)
{
    return threadKey.isNil() ? nullptr : refs::areaOf(zem::ZemThreadAliasget(threadKey, Value(slot)));
}

Value AdrSelopen(const Value& threadKey)
{
    OXA_PROC("ADRSELOPEN");
    openAll(threadKey, kAddressTables);
    return Value();
}

Value WartSelopen(const Value& threadKey)
{
    OXA_PROC("WARTSELOPEN");
    openAll(threadKey, kArticleTables);
    return Value();
}

// True means the slot's area was found, not that the order changed: an unknown tag or a non-string
// one leaves the order alone and still gives true.
bool SelSetINdex(const Value& threadKey, const Value& slot, const Value& tag)
{
    if (!slot.isNumeric())
        return false;
    dbe::WorkArea* wa = threadArea(threadKey, int(slot.asNum()));
    if (!wa)
        return false;
    if (tag.isString())
        focusTag(*wa, xb::trimBlanks(tag.asStr()));
    return true;
}

// Builds the run's own order over the invoice lines, in an index file named after the thread key.
// With key "T7" and TEMPDIR "D:/tmp" the file is "D:/tmp/T7.cdx"; a blank TEMPDIR leaves the path
// to GenFname.
bool WaSelTempINdex(const Value& threadKey)
{
    OXA_PROC("WASELTEMPINDEX");
    dbe::WorkArea* lines = threadArea(threadKey, slot::WhRePos);
    dbe::WorkArea* params = threadArea(threadKey, slot::MValues);
    if (!lines || !params)
        return false;
    const std::string name = xb::trimBlanks(threadKey.toStr());
    const std::string dir = xb::trimBlanks(refs::fieldText(*params, "TEMPDIR"));
    std::string file;
    if (dir.empty()) {
        file = zem::GenFname(name, Value(), Value("I"));
    } else {
        file = dir;
        if (file.back() != '/' && file.back() != '\\')
            file += '/';
        file += name + ".cdx";
    }
    if (file.empty())
        return false;
    // With the error code, a failed removal does not throw.
    std::error_code ec;
    std::filesystem::remove(file, ec);
    dbe::OrderLayer& orders = dbe::OrderLayer::ensure(*lines);
    orders.clearBags();
    dbe::OrderCreateSpec order;
    order.bag = file;
    order.tag = "temp";
    // Substr counts from 1, so "ABCDEFGH" adds "GH" to the key.
    order.keyText = "Ahistorie+DatarefNrA+Substr(Rverweis,7)";
    // The file goes with the run's work area.
    order.temporary = true;
    if (!orders.create(*lines, order))
        return false;
    return focusTag(*lines, "temp");
}

void registerSelectionOpenFunctions()
{
    xb::registerFunction("AdrSelopen", [](xb::Args a) { return AdrSelopen(xb::arg(a, 0)); });
    xb::registerFunction("WartSelopen", [](xb::Args a) { return WartSelopen(xb::arg(a, 0)); });
    xb::registerFunction("SelSetINdex", [](xb::Args a) {
        return Value(SelSetINdex(xb::arg(a, 0), xb::arg(a, 1), xb::arg(a, 2)));
    });
    xb::registerFunction("WaSelTempINdex", [](xb::Args a) { return Value(WaSelTempINdex(xb::arg(a, 0))); });
}

}  // namespace w32::statistics
