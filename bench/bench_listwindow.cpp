// A list window over the shared table of 1,000,000 records: the whole window (status row, ZemTbNew with its
// bar, index choice and search field, three stored columns) until its first page is painted. The browse
// alone on the same table is bench_zembrowse's BM_FirstPage/scoped:0.
#include "WFUNX/browse/zembrowse.h"
#include "WFUNX/browse/browsemask.h"
#include "WFUNX/mask/zemdialog.h"
#include "WFUNX/registry/masks.h"
#include "WFUNX/shell/memotext.h"
#include "WFUNX/shell/messagebox.h"
#include "WFUNX/shell/zemdef.h"
#include "bench/browsetable.h"
#include "bench/browsewindow.h"
#include "platform/value/block.h"
#include "platform/xbp/dialog.h"
#include "platform/xbp/eventqueue.h"

#include <benchmark/benchmark.h>

#include <QWidget>

namespace {

using benchwindow::closeAll;
using benchwindow::dialog;

using xb::Value;
using zem::TB;
using zem::XbpZemBrowse;
using zem::ZM;
namespace xbp = xb::xbp;

// The list window: mask window, status row, browse with bar and search controls, first page painted.
void BM_ListWindowFirstPage(benchmark::State& state)
{
    dialog();
    benchtable::open();
    zem::ZemDef().set(zem::ZD::ZemTEstWindow, Value(true));
    // No installation: the dictionary and TbProfil cannot be opened; their messages are answered unseen.
    zem::setMessageBoxFn([](const zem::MessageBox&) { return 1; });
    const Value columns(zem::AtoMemo(Value::array({Value::array({Value("NAME"), Value(""), Value("Name")}),
                                                    Value::array({Value("GRP"), Value(""), Value("Gruppe")}),
                                                    Value::array({Value("ORT"), Value(""), Value("Ort")})})));
    for (auto _ : state) {
        auto d = std::make_shared<zem::XbpZemDialog>();
        d->configure(nullptr, nullptr, {0, 0}, {820, 640}, {}, true);
        d->create();
        d->m(ZM::ZemMaske) = Value("B1");
        d->m(ZM::ObjAlias) = Value("KUNDEN");
        d->m(ZM::ZEMLAstCols) = columns;
        zem::ZemGenStatusRow(*d, Value(1));
        zem::TbNewArgs a;
        a.tbProNr = Value(1);
        a.alias = Value("KUNDEN");
        a.rights = Value("KLMNS");
        a.maske = Value("B1M");
        auto b = XbpZemBrowse::of(zem::ZemTbNew(*d, a));
        b->dataViewport()->repaint();
        benchmark::DoNotOptimize(b->filledRows());
        state.PauseTiming();
        d->Destroy(Value(""), Value(1), Value(false));
        zem::MskResetRegistry();
        xb::xbp::dispatchPendingEvents();
        state.ResumeTiming();
    }
    closeAll();
}
BENCHMARK(BM_ListWindowFirstPage)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    closeAll();
    return 0;
}
