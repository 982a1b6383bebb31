// Starts the program's context on a new installation under root (made by oxa::test::installation) and logs
// in as DEMO, as oxa does: working folder with its start marker, tables, application context, login; the
// main menu of the root window; and what ends such a session.
#pragma once

#include "WFUNX/browse/zembrowse.h"
#include "WFUNX/mask/zemdialog.h"
#include "WFUNX/registry/masks.h"
#include "WFUNX/registry/menus.h"
#include "WFUNX/shell/login.h"
#include "WFUNX/shell/windowhelpers.h"
#include "WFUNX/shell/startup.h"
#include "WFUNX/shell/zemdef.h"
#include "WFUNX/shell/zemthread.h"
#include "app/registerall.h"
#include "app/tests/loginscript.h"
#include "platform/dbe/dbe.h"
#include "platform/xbp/dialog.h"
#include "platform/xbp/menu.h"

#ifndef OXA_NO_GTEST
#include <gtest/gtest.h>
#endif

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>

namespace paramtest {

// The session as the tests start it, and without a test framework (a benchmark defines OXA_NO_GTEST): false
// when the login failed.
inline bool openDemoSession(const std::filesystem::path& root)
{
    using zem::ZD;
    using zem::ZemDef;
    oxa::applyStartupSettings();
    ZemDef().set(ZD::PAth, xb::Value((root / "base").string()));
    const std::filesystem::path work = root / "work";
    std::filesystem::create_directories(work);
    std::filesystem::current_path(work);
    std::ofstream(work / zem::kStartMarker) << "";
    zem::dbeSys();
    zem::AppSys();
    ZemDef().set(ZD::User, xb::Value(""));
    zem::setLoginHook([](const zem::LoginView& v) { oxatest::answerLogin(v, "DEMO", "demo", false); });
    const bool in = zem::PassWord("");
    zem::setLoginHook(nullptr);
    ZemDef().set(ZD::NetDelay, xb::Value(1));
    return in;
}

// The root window's main menu as oxa builds it after the login; its entries give the rights letters. False
// without a root window.
inline bool openMainMenu()
{
    auto root = std::dynamic_pointer_cast<xb::xbp::XbpDialog>(xb::xbp::partFromValue(zem::RootWindow()));
    if (!root)
        return false;
    zem::MenuBuild mb;
    mb.menuBar = root->menuBar();
    mb.head = zem::kMainMenuHead;
    mb.extra = mb.reset = true;
    zem::MenuCreate(mb);
    return true;
}

#ifndef OXA_NO_GTEST
inline void startDemoSession(const std::filesystem::path& root) { ASSERT_TRUE(openDemoSession(root)); }
inline void buildMainMenu() { ASSERT_TRUE(openMainMenu()); }
#endif

// Ends the session: every window of a registered mask but the root's, the mask and browse registries,
// what is pending (drain), the tables; the working folder goes back above root.
inline void endDemoSession(const std::filesystem::path& root, const std::function<void()>& drain)
{
    // A job started by the test (a print, a list's count) may still be ending: it reports to its mask and
    // the mask registry, which go below. Its thread may wait for this one, so events are handled meanwhile.
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!zem::waitForJobThreadsGone(std::chrono::milliseconds(20)) && std::chrono::steady_clock::now() < until)
        drain();
    for (const auto& rec : zem::ZemMasken::GetMAskArr())
        if (rec->name() != zem::kRootMaskName)
            if (auto w = zem::XbpZemDialog::of(rec->get(zem::MK::ZemDialog)); w && w->isCreated())
                w->destroy();
    zem::MskResetRegistry();
    zem::XbpZemBrowse::resetRegistry();
    drain();
    xb::dbe::DbCloseAll();
    std::filesystem::current_path(root.parent_path());
}

}  // namespace paramtest
