// A new installation made of some of the repository's dictionary files and texts of the caller's own, for
// tests and benchmarks. The target defines OXA_SOURCE_DIR.
#pragma once

#include "WFUNX/dictionary/installation.h"

#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace oxa::test {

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
    return zem::createInstallation((root / "base").string(), folder.string(), error);
}

}  // namespace oxa::test
