# The build stamp: every component of the program with the source revision it
# was built from. Resolved once per configure run; the header is rewritten
# only when the revision changes, so ordinary rebuilds recompile nothing.

set(TAVRO_BUILD_STAMP_COMPONENTS
  main app qt av base usb upgrade netinfo platform upgrade_sdk prebuilt scripts
  test tools style)

# tavro_write_build_stamp(<header>): writes TAVRO_BUILD_COMMITS into <header>.
function(tavro_write_build_stamp header)
  set(commit "unknown")
  find_package(Git QUIET)
  if(GIT_FOUND)
    execute_process(
      COMMAND ${GIT_EXECUTABLE} rev-parse --short HEAD
      WORKING_DIRECTORY ${CMAKE_SOURCE_DIR}
      OUTPUT_VARIABLE git_commit
      OUTPUT_STRIP_TRAILING_WHITESPACE
      RESULT_VARIABLE git_result
      ERROR_QUIET)
    if(git_result EQUAL 0 AND git_commit MATCHES "^[0-9a-f]+$")
      set(commit "${git_commit}")
    endif()
  endif()

  set(pairs "")
  foreach(component IN LISTS TAVRO_BUILD_STAMP_COMPONENTS)
    list(APPEND pairs "${component}:${commit}")
  endforeach()
  list(JOIN pairs " " TAVRO_BUILD_COMMITS)

  set(content "#pragma once\n\n#define TAVRO_BUILD_COMMITS \"${TAVRO_BUILD_COMMITS}\"\n")
  file(CONFIGURE OUTPUT ${header} CONTENT "${content}" @ONLY)
endfunction()
