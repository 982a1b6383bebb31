#include "platform/testsupport/paths.h"

#include <map>
#include <mutex>
#include <string>
#include <utility>

// Written by CMake into the build tree (treeroots.cpp).
extern const char* const oxaTestSourceRoot;
extern const char* const oxaTestBuildRoot;

namespace oxatest {

const char* treePath(Tree tree, const char* relative) {
    // Map nodes never move, so a returned text stays valid while later paths are added.
    static std::mutex guard;
    static std::map<std::pair<Tree, std::string>, std::string> made;
    const std::lock_guard<std::mutex> lock(guard);
    auto [it, fresh] = made.try_emplace({tree, relative});
    if (fresh) {
        std::string path = tree == Tree::Source ? oxaTestSourceRoot : oxaTestBuildRoot;
        if (*relative != '\0') path += '/' + std::string(relative);
        it->second = std::move(path);
    }
    return it->second.c_str();
}

}  // namespace oxatest
