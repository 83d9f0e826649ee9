# The build stamp: every component of the program with the source revision it
# was built from. Resolved at configure time; the files that name the
# checked-out revision (HEAD, the branch it points to, the packed refs) are
# configure dependencies, so a commit or a checkout makes the next build
# configure again. The header is rewritten only when the revision changes, so
# ordinary rebuilds recompile nothing.

set(TAVRO_BUILD_STAMP_COMPONENTS
  main app qt av base usb upgrade netinfo platform upgrade_sdk prebuilt scripts
  test tools style)

# Makes the files behind the checked-out revision configure dependencies.
# `git rev-parse --git-path` finds them in a work tree of its own too.
function(tavro_watch_git_revision)
  set(paths HEAD packed-refs)
  execute_process(
    COMMAND ${GIT_EXECUTABLE} symbolic-ref -q HEAD
    WORKING_DIRECTORY ${CMAKE_SOURCE_DIR}
    OUTPUT_VARIABLE ref
    OUTPUT_STRIP_TRAILING_WHITESPACE
    RESULT_VARIABLE ref_result
    ERROR_QUIET)
  if(ref_result EQUAL 0 AND ref MATCHES "^refs/")
    list(APPEND paths ${ref})
  endif()
  foreach(path IN LISTS paths)
    execute_process(
      COMMAND ${GIT_EXECUTABLE} rev-parse --path-format=absolute --git-path ${path}
      WORKING_DIRECTORY ${CMAKE_SOURCE_DIR}
      OUTPUT_VARIABLE file
      OUTPUT_STRIP_TRAILING_WHITESPACE
      RESULT_VARIABLE file_result
      ERROR_QUIET)
    if(NOT file_result EQUAL 0)
      continue()
    endif()
    # A branch that lives only in the packed refs gets a file of its own at
    # its next commit: its folder changes then.
    if(NOT EXISTS "${file}")
      get_filename_component(file "${file}" DIRECTORY)
    endif()
    if(EXISTS "${file}")
      set_property(DIRECTORY ${CMAKE_SOURCE_DIR} APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${file}")
    endif()
  endforeach()
endfunction()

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
    tavro_watch_git_revision()
  endif()

  set(pairs "")
  foreach(component IN LISTS TAVRO_BUILD_STAMP_COMPONENTS)
    list(APPEND pairs "${component}:${commit}")
  endforeach()
  list(JOIN pairs " " TAVRO_BUILD_COMMITS)

  set(content "#pragma once\n\n#define TAVRO_BUILD_COMMITS \"${TAVRO_BUILD_COMMITS}\"\n")
  file(CONFIGURE OUTPUT ${header} CONTENT "${content}" @ONLY)
endfunction()
