# oxa_module(NAME SOURCES ... DEPS ...) builds one library whose include root is the repository root, so
# that headers are included as "platform/value/value.h". Shared by default: forty test executables then
# share one copy of each library instead of linking ~200 MB each.
function(oxa_module name)
  cmake_parse_arguments(M "" "" "SOURCES;DEPS" ${ARGN})
  add_library(${name} ${OXA_LIBRARY_KIND} ${M_SOURCES})
  target_include_directories(${name} PUBLIC ${CMAKE_SOURCE_DIR})
  target_link_libraries(${name} PUBLIC ${M_DEPS})
endfunction()

# oxa_test(NAME SOURCES ... DEPS ...) builds one GoogleTest executable and registers its cases with CTest.
function(oxa_test name)
  cmake_parse_arguments(T "" "" "SOURCES;DEPS" ${ARGN})
  oxa_test_groups(${name} sources ${T_SOURCES})
  # A program over the framework or the business library joins their layers before its first test and
  # stops where a hook is left unset, as the program's start does.
  if("oxa_app" IN_LIST T_DEPS)
    list(APPEND sources ${CMAKE_SOURCE_DIR}/app/tests/layerenv.cpp)
  elseif("oxa_wfunx" IN_LIST T_DEPS)
    list(APPEND sources ${CMAKE_SOURCE_DIR}/WFUNX/testsupport/layerenv.cpp)
  endif()
  add_executable(${name} ${sources})
  target_link_libraries(${name} PRIVATE ${T_DEPS} GTest::gtest GTest::gtest_main Threads::Threads)
  # A test's own code only calls into the libraries: optimising it costs a quarter of its compile time and
  # gains nothing measurable at run time. The libraries keep the build type's optimisation.
  target_compile_options(${name} PRIVATE $<$<NOT:$<CONFIG:Debug>>:-O0>)
  # Files written by other software that a test reads live in its folder's fixtures/.
  oxa_tree_paths(${name} OXA_TEST_FIXTURES=${CMAKE_CURRENT_SOURCE_DIR}/fixtures)
  include(GoogleTest)
  gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60
    PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=offscreen")
endfunction()

# Most of a test file's compile time goes to the Qt, GoogleTest and fixture headers it includes, so test files
# are compiled in groups, one translation unit each, and those headers are parsed once per group (a group of
# four took 22 CPU-seconds against 55 alone). The groups are listed in compile-groups.txt beside the tests, one
# group per line: files of one group must not define the same names in their anonymous namespaces, static
# functions or macros. A file on no line is compiled alone, so a new test file builds as it is. A group file
# names its members relative to the tree's root, found through the include path, so its object is the same in
# every clone and the compiler cache serves it there too. OXA_TEST_GROUPS=OFF compiles every file alone.
option(OXA_TEST_GROUPS "Compile the test files in the groups of their compile-groups.txt" ON)
function(oxa_test_groups name out)
  set(list_file "${CMAKE_CURRENT_SOURCE_DIR}/compile-groups.txt")
  set(result)
  foreach(src IN LISTS ARGN)
    get_filename_component(abs "${src}" ABSOLUTE BASE_DIR "${CMAKE_CURRENT_SOURCE_DIR}")
    list(APPEND result "${abs}")
  endforeach()
  if(NOT OXA_TEST_GROUPS OR NOT EXISTS "${list_file}")
    set(${out} "${result}" PARENT_SCOPE)
    return()
  endif()
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${list_file}")
  file(STRINGS "${list_file}" lines)
  set(index 0)
  foreach(line IN LISTS lines)
    string(REGEX REPLACE "#.*" "" line "${line}")
    string(STRIP "${line}" line)
    if(line STREQUAL "")
      continue()
    endif()
    string(REGEX REPLACE "[ \t]+" ";" files "${line}")
    set(members)
    foreach(f IN LISTS files)
      get_filename_component(abs "${f}" ABSOLUTE BASE_DIR "${CMAKE_CURRENT_SOURCE_DIR}")
      if(abs IN_LIST result)
        list(REMOVE_ITEM result "${abs}")
        file(RELATIVE_PATH rel "${CMAKE_SOURCE_DIR}" "${abs}")
        list(APPEND members "${rel}")
      endif()
    endforeach()
    list(LENGTH members n)
    if(n EQUAL 1)
      list(APPEND result "${CMAKE_SOURCE_DIR}/${members}")
    elseif(n GREATER 1)
      set(text "// Generated from compile-groups.txt by cmake/OxaModule.cmake: test files compiled as one unit.\n")
      foreach(m IN LISTS members)
        string(APPEND text "#include \"${m}\"\n")
      endforeach()
      set(group "${CMAKE_CURRENT_BINARY_DIR}/${name}_group${index}.cpp")
      # Written only when it changes, so that a new configure does not rebuild the group.
      file(CONFIGURE OUTPUT "${group}" CONTENT "${text}")
      # Each member is a main file of its own: a fixture in its anonymous namespace is no header's fault here.
      set_source_files_properties("${group}" PROPERTIES COMPILE_OPTIONS -Wno-subobject-linkage)
      list(APPEND result "${group}")
    endif()
    math(EXPR index "${index} + 1")
  endforeach()
  set(${out} "${result}" PARENT_SCOPE)
endfunction()

# oxa_bench(NAME SOURCES ... DEPS ...) builds one Google Benchmark executable (never run as a test).
function(oxa_bench name)
  cmake_parse_arguments(B "" "" "SOURCES;DEPS" ${ARGN})
  if(NOT benchmark_FOUND)
    return()
  endif()
  # Run by hand, so built only on request: `cmake --build build --target bench`.
  add_executable(${name} EXCLUDE_FROM_ALL ${B_SOURCES})
  target_link_libraries(${name} PRIVATE ${B_DEPS} benchmark::benchmark Threads::Threads)
  if(NOT TARGET bench)
    add_custom_target(bench)
  endif()
  add_dependencies(bench ${name})
endfunction()

# oxa_tree_paths(TARGET NAME=PATH ...) gives a test or bench the macros NAME for paths in the source or build
# tree (a directory, or $<TARGET_FILE:…>). Each macro is the path found at run time below the tree's root, so
# the objects are the same in every clone and the compiler cache serves a clone in another folder. Other
# values are passed on as plain definitions.
function(oxa_tree_paths target)
  if(NOT TARGET oxa_testroots)
    file(CONFIGURE OUTPUT ${CMAKE_BINARY_DIR}/testsupport/treeroots.cpp CONTENT
         "extern const char* const oxaTestSourceRoot = \"@CMAKE_SOURCE_DIR@\";\nextern const char* const oxaTestBuildRoot = \"@CMAKE_BINARY_DIR@\";\n"
         @ONLY)
    add_library(oxa_testroots STATIC ${CMAKE_SOURCE_DIR}/platform/testsupport/paths.cpp
                ${CMAKE_BINARY_DIR}/testsupport/treeroots.cpp)
    target_include_directories(oxa_testroots PUBLIC ${CMAKE_SOURCE_DIR})
    set_target_properties(oxa_testroots PROPERTIES POSITION_INDEPENDENT_CODE ON)
  endif()
  target_link_libraries(${target} PRIVATE oxa_testroots)
  # Included first, found through the include path, so that the command line names no absolute path.
  target_compile_options(${target} PRIVATE -include platform/testsupport/paths.h)
  foreach(def IN LISTS ARGN)
    string(FIND "${def}" "=" eq)
    string(SUBSTRING "${def}" 0 ${eq} name)
    math(EXPR from "${eq} + 1")
    string(SUBSTRING "${def}" ${from} -1 value)
    string(REGEX REPLACE "^\"(.*)\"$" "\\1" value "${value}")
    string(FIND "${value}" "${CMAKE_BINARY_DIR}" in_build)
    string(FIND "${value}" "${CMAKE_SOURCE_DIR}" in_source)
    if(value MATCHES "^\\$<TARGET_FILE:")
      set(rel "$<PATH:RELATIVE_PATH,${value},${CMAKE_BINARY_DIR}>")
      set(tree Build)
    elseif(in_build EQUAL 0)
      file(RELATIVE_PATH rel ${CMAKE_BINARY_DIR} ${value})
      set(tree Build)
    elseif(in_source EQUAL 0)
      file(RELATIVE_PATH rel ${CMAKE_SOURCE_DIR} ${value})
      set(tree Source)
    else()
      target_compile_definitions(${target} PRIVATE "${name}=${value}")
      continue()
    endif()
    target_compile_definitions(${target} PRIVATE "${name}=oxatest::treePath(oxatest::Tree::${tree},\"${rel}\")")
  endforeach()
endfunction()
