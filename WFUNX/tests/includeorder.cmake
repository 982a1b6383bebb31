# Checks that the framework's folders include one another one way only: a folder may include its own
# headers, those of the folders before it in the order below, and the platform. A file of a lower folder
# that includes a header of a higher one ties the layers together again.
#   cmake -DWFUNX_DIR=<source>/WFUNX -P includeorder.cmake
# Tests are left out: a test program links the whole framework and may build its fixture from any layer.
# Every line against the order fails: a call up the layers goes through a registered name instead.
cmake_minimum_required(VERSION 3.20)
set(order shell registry controls mask dictionary browse browsetools output params tasks)
# output, params and tasks stand side by side at the top: none may include another.
set(rank_shell 0)
set(rank_registry 1)
set(rank_controls 2)
set(rank_mask 3)
set(rank_dictionary 4)
set(rank_browse 5)
set(rank_browsetools 6)
set(rank_output 7)
set(rank_params 7)
set(rank_tasks 7)

if(NOT WFUNX_DIR OR NOT IS_DIRECTORY "${WFUNX_DIR}")
  message(FATAL_ERROR "WFUNX_DIR must name the framework's source folder")
endif()

set(faults "")
set(checked 0)
foreach(folder IN LISTS order)
  file(GLOB_RECURSE files "${WFUNX_DIR}/${folder}/*.h" "${WFUNX_DIR}/${folder}/*.cpp")
  foreach(file IN LISTS files)
    file(RELATIVE_PATH rel "${WFUNX_DIR}" "${file}")
    if(rel MATCHES "/tests/")
      continue()
    endif()
    math(EXPR checked "${checked} + 1")
    file(STRINGS "${file}" lines REGEX "^[ \t]*#[ \t]*include[ \t]*\"WFUNX/")
    foreach(line IN LISTS lines)
      if(NOT line MATCHES "\"WFUNX/([^/\"]+)/([^\"]+)\"")
        continue()
      endif()
      set(target "${CMAKE_MATCH_1}")
      set(header "${CMAKE_MATCH_1}/${CMAKE_MATCH_2}")
      if(target STREQUAL folder)
        continue()
      endif()
      if(NOT DEFINED rank_${target})
        string(APPEND faults "  WFUNX/${rel} includes WFUNX/${header}: no layer of the framework\n")
      elseif(NOT rank_${target} LESS rank_${folder})
        string(APPEND faults "  WFUNX/${rel} (${folder}) includes WFUNX/${header} (${target})\n")
      endif()
    endforeach()
  endforeach()
endforeach()

if(checked EQUAL 0)
  message(FATAL_ERROR "no framework sources found under ${WFUNX_DIR}")
endif()
if(faults)
  message(FATAL_ERROR "Include lines against the layer order "
                      "shell < registry < controls < mask < dictionary < browse < browsetools < output/params/tasks:\n"
                      "${faults}")
endif()
message(STATUS "${checked} framework files include their layers one way")
