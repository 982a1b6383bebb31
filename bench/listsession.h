// What the list benches share: a whole installation kept between runs
// (OXA_BENCH_DIR) whose list table is filled with generated rows once, the demo
// session logged in with its main menu, and the event and paint helpers of a
// measured step.
#pragma once

#include "bench/benchwrite.h"
#include "WFUNX/browse/zembrowse.h"
#include "WFUNX/dictionary/installation.h"
#include "WFUNX/shell/genfname.h"
#include "WFUNX/shell/messagebox.h"
#include "WFUNX/shell/zemdef.h"
#include "WFUNX/testsupport/demosession.h"
#include "WFUNX/testsupport/runtime.h"
#include "app/registerall.h"
#include "bench/benchdir.h"
#include "platform/dbe/dbe.h"
#include "platform/xbp/eventqueue.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QWidget>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>

namespace listbench
{

// A spread-out choice from a list of sample values.
template <class T, size_t N> const T& pick(const T (&list)[N], uint32_t i)
{
    return list[(i * 2654435761u >> 7) % N];
}

// The installation in dirName with rows records of table (directory kind
// dirKind), each written by fill after its append, and what alsoFill writes
// into further tables; made once, then the session is opened. False when any
// of it fails.
inline bool openSession(const char* dirName, const char* table, const char* dirKind, uint32_t rows,
                        const std::function<void(uint32_t)>& fill, const std::function<bool()>& alsoFill = {})
{
    namespace fsys = std::filesystem;
    using xb::Value;
    const fsys::path root = benchdir::directory(dirName);
    oxa::test::registerRuntime();
    oxa::registerAllFunctions();
    const fsys::path base = root / "base";
    if (!fsys::exists(base / "ready")) {
        std::string error;
        fsys::remove_all(base);
        if (!zem::createInstallation(base.string(), (fsys::path(OXA_SOURCE_DIR) / "install").string(), &error)) {
            std::fprintf(stderr, "no installation: %s\n", error.c_str());
            return false;
        }
        zem::ZemDef().set(zem::ZD::PAth, Value(base.string()));
        zem::ZemDef().set(zem::ZD::MAndNr, Value("M0001"));
        zem::ZemDef().set(zem::ZD::Gruppe, Value("M0001"));
        const std::string path = zem::GenFname(table, Value(dirKind), Value("D"));
        if (!xb::dbe::DbUseArea(true, "FOXCDX", path, "FILL", false, false))
            return false;
        for (uint32_t i = 0; i < rows; ++i) {
            benchwrite::must(xb::dbe::DbAppend());
            fill(i);
        }
        xb::dbe::DbCommit();
        xb::dbe::DbCloseArea();
        if (alsoFill && !alsoFill())
            return false;
        std::ofstream(base / "ready") << "";
    }
    zem::setMessageBoxFn([](const zem::MessageBox& box) {
        std::fprintf(stderr, "message %d\n", box.id);
        return 1;
    });
    return paramtest::openDemoSession(root) && paramtest::openMainMenu();
}

inline void settle()
{
    for (int i = 0; i < 3; ++i) {
        QCoreApplication::processEvents();
        xb::xbp::dispatchPendingEvents();
    }
}

inline void paint(zem::XbpZemBrowse& b)
{
    b.dataViewport()->repaint();
    benchmark::DoNotOptimize(b.filledRows());
}

} // namespace listbench
