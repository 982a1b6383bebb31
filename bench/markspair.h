// The browse of the marks and search benchmarks over the million-record customer table, with its marks
// browse over a second work area as the marks window holds it, in a list window of a mask name.
#pragma once

#include "WFUNX/browse/zembrowse.h"
#include "WFUNX/browsetools/arraybrowse.h"
#include "WFUNX/browsetools/tbget.h"
#include "WFUNX/mask/zemdialog.h"
#include "WFUNX/shell/messagebox.h"
#include "WFUNX/shell/shell.h"
#include "WFUNX/shell/zemdef.h"
#include "bench/browsetable.h"
#include "platform/dbe/dbe.h"
#include "platform/value/block.h"

#include <cstdio>
#include <filesystem>

namespace markspair {

using xb::Value;
using zem::TB;
using zem::XbpZemBrowse;
namespace dbe = xb::dbe;

// One list window for the run, under the mask name of the first call.
inline std::shared_ptr<zem::XbpZemDialog> window(const char* mask)
{
    static std::shared_ptr<zem::XbpZemDialog> d = [mask] {
        zem::registerShellFunctions();
        zem::registerBrowseToolFunctions();
        zem::ZemDef().Initclass();
        // The jobs open the table again by its absolute path, which must lie inside the installation:
        // the bench folder is the installation (else the open is refused and a job finds nothing).
        zem::ZemDef().set(zem::ZD::PAth, Value(benchtable::directory()));
        // A bench never waits for a person: a message is printed and answered.
        zem::setMessageBoxFn([](const zem::MessageBox& box) {
            std::fprintf(stderr, "message %d: %s\n", box.id, box.text.c_str());
            return 1;
        });
        auto dlg = std::make_shared<zem::XbpZemDialog>();
        dlg->configure(nullptr, nullptr, {0, 0}, {820, 640}, {}, true);
        dlg->create();
        dlg->m(zem::ZM::ZemMaske) = Value(mask);
        dlg->setTitle("Kunden");
        return dlg;
    }();
    return d;
}

inline Value def(const char* code, const char* heading)
{
    return Value::array({Value(code), Value(""), Value(heading)});
}

// The table browser over KUNDEN (scoped to group "A" when asked) and its marks browse over a second work
// area, as the marks window holds it.
struct Pair {
    std::shared_ptr<XbpZemBrowse> table, marks;
    std::shared_ptr<zem::XbpZemDialog> marksWindow;
};

inline Pair open(int number, const char* mask, bool scoped, bool markedColumn = false)
{
    auto w = window(mask);
    benchtable::open();
    const std::string file = (std::filesystem::path(benchtable::directory()) / "kunden1m").string();
    Pair p;
    p.table = std::make_shared<XbpZemBrowse>();
    auto& b = *p.table;
    b.m(TB::TBProNr) = Value(number);
    b.m(TB::TbAlias) = Value("KUNDEN");
    b.m(TB::DialogObj) = Value(w->self());
    b.m(TB::TBSearchFile) = Value(file);
    b.configure(w->drawingArea(), nullptr, {10, 10}, {780, 580}, {}, true);
    b.create();
    std::vector<Value> defs{def("NAME", "Name"), def("GRP", "Gruppe"), def("ORT", "Ort")};
    if (markedColumn)
        defs.push_back(def("Satz Markiert", "Markiert"));
    b.TbGenColumns(Value::array({Value::array(defs)}), Value(true), Value(false), Value(false));
    if (scoped) {
        auto* wa = dbe::areaByAlias("KUNDEN");
        auto* l = dbe::OrderLayer::of(*wa);
        l->setFocus(*wa, l->orderByName("GRUPPE"));
        b.TbSetFilter(Value(), Value("A"), Value(), Value(false));
    }
    XbpZemBrowse::Register(p.table);
    dbe::DbUseArea(true, "FOXCDX", benchtable::tablePath(), "MARKS", true, false);
    dbe::DbSelectArea("KUNDEN");
    p.marksWindow = std::make_shared<zem::XbpZemDialog>();
    p.marksWindow->configure(nullptr, nullptr, {0, 0}, {820, 640}, {}, true);
    p.marksWindow->create();
    p.marks = XbpZemBrowse::of(zem::TbObjectArr(Value(p.marksWindow->self()), Value(), Value(), Value(number), Value(),
                                                Value("MARKS"), Value(), Value(), Value(file), Value(),
                                                b.m(TB::MArkArrTb), Value(mask)));
    b.m(TB::TbMArkBlock) = Value(xb::makeBlock([&b, m = p.marks](xb::Args a) {
        b.TBAaddRec(Value(m->self()), xb::arg(a, 0), xb::arg(a, 1), xb::arg(a, 2));
        return Value();
    }));
    return p;
}

inline void close(Pair& p)
{
    p.marks->Destroy();
    p.table->Destroy();
    p.marksWindow->destroy();
    dbe::DbCloseAll();
}

// Record numbers 1 + i * step (modulo the table's size), n of them.
inline Value numbers(uint32_t n, uint32_t step = 1)
{
    std::vector<Value> v;
    v.reserve(n);
    for (uint32_t i = 0; i < n; ++i)
        v.push_back(Value(double(1 + (uint64_t(i) * step) % benchtable::records())));
    return Value::array(std::move(v));
}

}  // namespace markspair
