#pragma once
// Where a test finds the trees it reads and writes (fixtures, install files, programs, pictures). The roots are
// compiled into one small object per build tree, so that no test object depends on where its tree lies and a
// clone in another folder reuses the compiler cache. Test targets get this header and the path macros
// (OXA_SOURCE_DIR, OXATOOL, …) from oxa_tree_paths() in cmake/OxaModule.cmake.
namespace oxatest {

enum class Tree { Source, Build };

// The path `relative` below `tree` ("" for the root itself); the text lives as long as the program.
const char* treePath(Tree tree, const char* relative);

}  // namespace oxatest
