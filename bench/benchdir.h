// The folder of a benchmark's big tables: OXA_BENCH_DIR keeps them between runs; otherwise a scratch
// folder of this run, removed when the program ends.
#pragma once

#include "platform/testsupport/tempdir.h"

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>

namespace benchdir {

inline const std::string& directory(const char* prefix)
{
    static std::optional<oxa::test::TempDir> scratch;
    static const std::string dir = [prefix] {
        if (const char* keep = std::getenv("OXA_BENCH_DIR")) {
            std::filesystem::create_directories(keep);
            return std::string(keep);
        }
        scratch.emplace(prefix);
        return scratch->path().string();
    }();
    return dir;
}

}  // namespace benchdir
