# Compares the defined dynamic symbols of LIBRARY with the names in EXPECTED
# and checks that enUpgradeStep is exported as data.
find_program(NM nm REQUIRED)
execute_process(
  COMMAND ${NM} -D --defined-only ${LIBRARY}
  OUTPUT_VARIABLE table
  RESULT_VARIABLE status
)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "nm failed on ${LIBRARY}")
endif()

string(REPLACE "\n" ";" lines "${table}")
set(found "")
foreach(line IN LISTS lines)
  if(line MATCHES "^[0-9a-fA-F]* *([A-Za-z]) ([^ ]+)$")
    set(type "${CMAKE_MATCH_1}")
    set(name "${CMAKE_MATCH_2}")
    list(APPEND found "${name}")
    if(name STREQUAL "enUpgradeStep" AND NOT type MATCHES "^[BDbd]$")
      message(FATAL_ERROR "enUpgradeStep is exported as '${type}', not as data")
    endif()
  endif()
endforeach()
list(SORT found)

file(STRINGS ${EXPECTED} expected)
list(SORT expected)

if(NOT found STREQUAL expected)
  set(missing ${expected})
  list(REMOVE_ITEM missing ${found})
  set(extra ${found})
  list(REMOVE_ITEM extra ${expected})
  message(FATAL_ERROR "exported symbols differ\n  missing: ${missing}\n  unexpected: ${extra}")
endif()
list(LENGTH found count)
message(STATUS "${count} exported symbols as expected")
