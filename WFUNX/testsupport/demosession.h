// Starts the program's context on a new installation under root (made by oxa::test::installation) and logs
// in as DEMO, as oxa does: working folder with its start marker, tables, application context, login.
#pragma once

#include "WFUNX/shell/login.h"
#include "WFUNX/shell/startup.h"
#include "WFUNX/shell/zemdef.h"
#include "app/registerall.h"
#include "app/tests/loginscript.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace paramtest {

inline void startDemoSession(const std::filesystem::path& root)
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
    ASSERT_TRUE(zem::PassWord(""));
    zem::setLoginHook(nullptr);
    ZemDef().set(ZD::NetDelay, xb::Value(1));
}

}  // namespace paramtest
