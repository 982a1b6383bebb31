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
  add_executable(${name} ${T_SOURCES})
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
