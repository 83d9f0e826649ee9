# Compiler set-up shared by every target of the project.

# Paths are hashed relative to the source tree and the build folder is left
# out, so that the sanitizer build (another folder of the same tree) gets the
# objects it shares with the ordinary build from the cache.
find_program(CCACHE_PROGRAM ccache)
if(CCACHE_PROGRAM)
  set(launcher ${CMAKE_COMMAND} -E env CCACHE_BASEDIR=${CMAKE_SOURCE_DIR} CCACHE_NOHASHDIR=1 ${CCACHE_PROGRAM})
  set(CMAKE_C_COMPILER_LAUNCHER ${launcher})
  set(CMAKE_CXX_COMPILER_LAUNCHER ${launcher})
endif()

# Line tables, not full debug information: backtraces and the crash report
# still name file, line and function, and the optimised build compiles about
# a third faster.
string(REGEX REPLACE "(^| )-g( |$)" "\\1-g1\\2" CMAKE_C_FLAGS_RELWITHDEBINFO "${CMAKE_C_FLAGS_RELWITHDEBINFO}")
string(REGEX REPLACE "(^| )-g( |$)" "\\1-g1\\2" CMAKE_CXX_FLAGS_RELWITHDEBINFO "${CMAKE_CXX_FLAGS_RELWITHDEBINFO}")

# The sanitizer build links everything with the sanitizer runtimes; which
# code is instrumented, TavroSanitize.cmake decides.
if(TAVRO_SANITIZE)
  add_link_options(-fsanitize=address,undefined)
endif()

# Applies the project's warning level to one of our own targets.
function(tavro_target_warnings target)
  target_compile_options(${target} PRIVATE -Wall -Wextra)
  if(TAVRO_WERROR)
    target_compile_options(${target} PRIVATE -Werror)
  endif()
endfunction()
