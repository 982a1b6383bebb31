// A new installation for a benchmark below root/base: a few of the repository's dictionary files, its
// messages and the benchmark's own table description. The target defines OXA_SOURCE_DIR.
#pragma once

#include "WFUNX/dictionary/installation.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <string>

namespace benchinstall {

// files: names in install/dictionary; own: the text of dictionary/<ownName>.txt. False after printing why.
inline bool make(const std::filesystem::path& root, std::initializer_list<const char*> files, const char* ownName,
                 const std::string& own)
{
    namespace fsys = std::filesystem;
    const fsys::path install = root / "install";
    fsys::create_directories(install / "dictionary");
    const fsys::path repo = fsys::path(OXA_SOURCE_DIR) / "install";
    for (const char* f : files)
        fsys::copy_file(repo / "dictionary" / f, install / "dictionary" / f);
    fsys::copy_file(repo / "messages.txt", install / "messages.txt");
    std::ofstream(install / "dictionary" / (std::string(ownName) + ".txt")) << own;
    std::string error;
    if (!zem::createInstallation((root / "base").string(), install.string(), &error)) {
        std::fprintf(stderr, "no installation: %s\n", error.c_str());
        return false;
    }
    return true;
}

// The text of a dictionary file of the repository without its demo rows.
inline std::string withoutDemoRows(const char* file)
{
    std::ifstream in(std::filesystem::path(OXA_SOURCE_DIR) / "install/dictionary" / file);
    std::string text, line;
    while (std::getline(in, line))
        if (!line.starts_with("+"))
            text += line + "\n";
    return text;
}

}  // namespace benchinstall
