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
  # Files written by other software that a test reads live in its folder's fixtures/.
  target_compile_definitions(${name} PRIVATE OXA_TEST_FIXTURES="${CMAKE_CURRENT_SOURCE_DIR}/fixtures")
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
  add_executable(${name} ${B_SOURCES})
  target_link_libraries(${name} PRIVATE ${B_DEPS} benchmark::benchmark Threads::Threads)
endfunction()
