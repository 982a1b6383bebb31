// A new installation for tests that need the real tables (window profiles, messages, users): built from
// the repository's install files, the context pointing at it and the user "DEMO" logged in. The test
// target defines OXA_SOURCE_DIR.
#pragma once

#include "WFUNX/dictionary/installation.h"
#include "WFUNX/shell/zemdef.h"
#include "WFUNX/testsupport/runtime.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

namespace oxa::test {

inline void installation(const std::filesystem::path& root)
{
    registerRuntime();
    std::string error;
    EXPECT_TRUE(zem::createInstallation((root / "base").string(),
                                        (std::filesystem::path(OXA_SOURCE_DIR) / "install").string(), &error))
        << error;
    zem::ZemDef().set(zem::ZD::User, "DEMO");
}

}  // namespace oxa::test
