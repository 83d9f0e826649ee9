# Run by ctest, from the include file that tavro_test_entries (tests/
# CMakeLists.txt) writes for a test executable: one ctest entry per test of
# the executable, listed when the tests run, by GoogleTest's own discovery
# (its names, arguments and disabled tests), with the properties given and
# without the skip expression that this discovery gives every entry. ctest
# reads a skip expression before the exit code, so an entry that printed
# gtest's skip mark and then failed showed as skipped; an entry of ours is a
# skip by its exit code alone.
#
# Set by the include file: TAVRO_ENTRIES_EXECUTABLE, TAVRO_ENTRIES_PREFIX,
# TAVRO_ENTRIES_FILTER, TAVRO_ENTRIES_PROPERTIES, TAVRO_ENTRIES_WORKING_DIR,
# TAVRO_ENTRIES_FILE (the entries, written here) and
# TAVRO_ENTRIES_DISCOVERY_SCRIPT (GoogleTest's discovery).

if(EXISTS "${TAVRO_ENTRIES_EXECUTABLE}")
  if(NOT EXISTS "${TAVRO_ENTRIES_FILE}"
     OR NOT "${TAVRO_ENTRIES_FILE}" IS_NEWER_THAN "${TAVRO_ENTRIES_EXECUTABLE}"
     OR NOT "${TAVRO_ENTRIES_FILE}" IS_NEWER_THAN "${CMAKE_CURRENT_LIST_FILE}"
     OR NOT "${TAVRO_ENTRIES_FILE}" IS_NEWER_THAN "${CMAKE_PARENT_LIST_FILE}")
    include("${TAVRO_ENTRIES_DISCOVERY_SCRIPT}")
    gtest_discover_tests_impl(
      TEST_EXECUTABLE "${TAVRO_ENTRIES_EXECUTABLE}"
      TEST_WORKING_DIR "${TAVRO_ENTRIES_WORKING_DIR}"
      TEST_PREFIX "${TAVRO_ENTRIES_PREFIX}"
      TEST_FILTER "${TAVRO_ENTRIES_FILTER}"
      TEST_PROPERTIES ${TAVRO_ENTRIES_PROPERTIES}
      CTEST_FILE "${TAVRO_ENTRIES_FILE}.listed"
      # Listing the tests of a sanitizer build on a busy machine can take
      # longer than the discovery's 5 s default.
      TEST_DISCOVERY_TIMEOUT 60
    )
    file(READ "${TAVRO_ENTRIES_FILE}.listed" entries)
    string(REPLACE " SKIP_REGULAR_EXPRESSION [==[\\[  SKIPPED \\]]==]" "" entries "${entries}")
    file(WRITE "${TAVRO_ENTRIES_FILE}" "${entries}")
  endif()
  include("${TAVRO_ENTRIES_FILE}")
else()
  get_filename_component(target "${TAVRO_ENTRIES_EXECUTABLE}" NAME)
  add_test(${target}_NOT_BUILT ${target}_NOT_BUILT)
endif()
