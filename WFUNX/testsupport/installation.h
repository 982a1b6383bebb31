// A new installation of the repository's whole install folder for tests that need the real tables (window
// profiles, messages, users); installfiles.h builds one from a few files. The target defines OXA_SOURCE_DIR.
#pragma once

#include "WFUNX/shell/zemdef.h"
#include "WFUNX/testsupport/installfiles.h"
#include "WFUNX/testsupport/runtime.h"

#include <gtest/gtest.h>

namespace oxa::test {

// The repository's whole installation in root/base with the user "DEMO" logged in, for tests that need
// the real tables (window profiles, messages, users).
inline void installation(const std::filesystem::path& root)
{
    registerRuntime();
    std::string error;
    EXPECT_TRUE(buildInstallation(root / "base", repositoryInstall(), &error)) << error;
    zem::ZemDef().set(zem::ZD::User, "DEMO");
}

}  // namespace oxa::test
