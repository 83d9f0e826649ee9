# Fails unless the library defines exactly the expected dynamic symbols.
# cmake -DNM=<nm> -DLIBRARY=<library> -DEXPECTED=<a;b;...> -P CheckExports.cmake
execute_process(
  COMMAND ${NM} -D --defined-only ${LIBRARY}
  OUTPUT_VARIABLE listing
  RESULT_VARIABLE result)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "nm failed on ${LIBRARY}")
endif()
string(REPLACE "\n" ";" lines "${listing}")
set(defined "")
foreach(line IN LISTS lines)
  if(line MATCHES "([^ \t]+)[ \t]*$")
    list(APPEND defined "${CMAKE_MATCH_1}")
  endif()
endforeach()
list(SORT defined)
set(expected ${EXPECTED})
list(SORT expected)
if(NOT defined STREQUAL expected)
  message(FATAL_ERROR "defined dynamic symbols: ${defined}\nexpected: ${expected}")
endif()
message(STATUS "exports: ${defined}")
