// A new installation made of some of the repository's dictionary files and texts of the caller's own, for
// tests and benchmarks. The target defines OXA_SOURCE_DIR.
#pragma once

#include "WFUNX/dictionary/installation.h"
#include "WFUNX/shell/zemdef.h"

#include <dlfcn.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace oxa::test {

// Builds the installation base from installFolder as zem::createInstallation does, but from a copy of one
// built earlier from the same files by the same library: nearly every test starts on an installation, and
// building one costs a test far more than its own work. The copies are kept in the temporary folder, keyed
// by the install files' contents and the library's file, so a changed file or a new build makes a new one.
// OXA_TEST_FRESH_INSTALLATION=1 builds every installation anew.
inline bool buildInstallation(const std::filesystem::path& base, const std::filesystem::path& installFolder,
                              std::string* error)
{
    namespace fs = std::filesystem;
    if (const char* fresh = ::getenv("OXA_TEST_FRESH_INSTALLATION"); fresh && *fresh == '1')
        return zem::createInstallation(base.string(), installFolder.string(), error);
    std::uint64_t key = 14695981039346656037ull;
    auto mix = [&key](const std::string& bytes) {
        for (unsigned char c : bytes)
            key = (key ^ c) * 1099511628211ull;
        key = (key ^ 0xffu) * 1099511628211ull;
    };
    std::vector<fs::path> files;
    for (const auto& e : fs::recursive_directory_iterator(installFolder))
        if (e.is_regular_file())
            files.push_back(e.path());
    std::sort(files.begin(), files.end());
    for (const fs::path& f : files) {
        mix(fs::relative(f, installFolder).string());
        std::ifstream in(f, std::ios::binary);
        mix(std::string(std::istreambuf_iterator<char>(in), {}));
    }
    Dl_info library{};
    struct stat built{};
    if (::dladdr(reinterpret_cast<void*>(&zem::createInstallation), &library) && library.dli_fname &&
        ::stat(library.dli_fname, &built) == 0)
        mix(std::string(library.dli_fname) + ":" + std::to_string(built.st_size) + ":" +
            std::to_string(built.st_mtim.tv_sec) + "." + std::to_string(built.st_mtim.tv_nsec));
    char hex[17];
    std::snprintf(hex, sizeof hex, "%016llx", static_cast<unsigned long long>(key));
    const fs::path cache = fs::temp_directory_path() / "oxa-installations";
    const fs::path kept = cache / hex;
    std::error_code ec;
    if (!fs::exists(kept / "base", ec)) {
        // Built aside and renamed into place, so a test program running beside never copies half of one.
        fs::create_directories(cache, ec);
        std::string pattern = (cache / (std::string(hex) + ".XXXXXX")).string();
        if (!::mkdtemp(pattern.data()))
            return zem::createInstallation(base.string(), installFolder.string(), error);
        if (!zem::createInstallation((fs::path(pattern) / "base").string(), installFolder.string(), error)) {
            fs::remove_all(pattern, ec);
            return false;
        }
        fs::rename(pattern, kept, ec);
        if (ec)
            fs::remove_all(pattern, ec);  // another program kept the same one first
    }
    fs::create_directories(base, ec);
    fs::copy(kept / "base", base, fs::copy_options::recursive | fs::copy_options::overwrite_existing, ec);
    if (ec) {
        if (error)
            *error = "cannot copy the kept installation: " + ec.message();
        return false;
    }
    // The context as a new installation leaves it.
    zem::ZemDef().set(zem::ZD::PAth, xb::Value(base.string()));
    zem::ZemDef().set(zem::ZD::MAndNr, xb::Value("M0001"));
    zem::ZemDef().set(zem::ZD::Gruppe, xb::Value("M0001"));
    return true;
}

// The source tree's install folder.
inline std::filesystem::path repositoryInstall() { return std::filesystem::path(OXA_SOURCE_DIR) / "install"; }

// What a test's installation is made of.
struct InstallFiles {
    // Dictionary files of the repository by file name; empty: all of them.
    std::vector<std::string> repositoryFiles;
    // Dictionary texts by file name that replace or add to those.
    std::map<std::string, std::string> ownFiles;
    // The message texts; none: the repository's messages.txt.
    std::optional<std::string> messages;
};

// Writes the install folder root/install from files and builds the installation root/base from it (the
// context pointing at it); false with the reason in *error.
inline bool installation(const std::filesystem::path& root, const InstallFiles& files, std::string* error)
{
    namespace fs = std::filesystem;
    const fs::path folder = root / "install";
    const fs::path repo = repositoryInstall();
    fs::create_directories(folder / "dictionary");
    std::vector<std::string> names = files.repositoryFiles;
    if (names.empty())
        for (const auto& e : fs::directory_iterator(repo / "dictionary"))
            names.push_back(e.path().filename().string());
    for (const std::string& f : names)
        fs::copy_file(repo / "dictionary" / f, folder / "dictionary" / f, fs::copy_options::overwrite_existing);
    for (const auto& [name, text] : files.ownFiles)
        std::ofstream(folder / "dictionary" / name, std::ios::trunc) << text;
    if (files.messages)
        std::ofstream(folder / "messages.txt", std::ios::trunc) << *files.messages;
    else
        fs::copy_file(repo / "messages.txt", folder / "messages.txt", fs::copy_options::overwrite_existing);
    return buildInstallation(root / "base", folder, error);
}

}  // namespace oxa::test
