# Fails unless the library defines exactly the expected dynamic symbols.
# cmake [-DNM=<nm>] -DLIBRARY=<library> -DEXPECTED=<a;b;...|file of names>
#       [-DDATA=<a;b;...>] -P CheckExports.cmake
# EXPECTED is a list of names or a file with one name a line; the names in
# DATA must also be exported as data, not as functions.
cmake_minimum_required(VERSION 3.25)
if(NOT NM)
  find_program(NM nm REQUIRED)
endif()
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
  if(line MATCHES "([A-Za-z]) ([^ \t]+)[ \t]*$")
    set(type "${CMAKE_MATCH_1}")
    set(name "${CMAKE_MATCH_2}")
    list(APPEND defined "${name}")
    if(name IN_LIST DATA AND NOT type MATCHES "^[BDbd]$")
      message(FATAL_ERROR "${name} is exported as '${type}', not as data")
    endif()
  endif()
endforeach()
list(SORT defined)

if(EXISTS "${EXPECTED}")
  file(STRINGS "${EXPECTED}" expected)
else()
  set(expected ${EXPECTED})
endif()
list(SORT expected)

if(NOT defined STREQUAL expected)
  set(missing ${expected})
  list(REMOVE_ITEM missing ${defined})
  set(extra ${defined})
  list(REMOVE_ITEM extra ${expected})
  message(FATAL_ERROR "exported symbols differ\n  missing: ${missing}\n  unexpected: ${extra}")
endif()
list(LENGTH defined count)
message(STATUS "${count} exported symbols as expected: ${defined}")
