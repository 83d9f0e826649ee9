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

# A library on a link line becomes a dependency only where the target calls
# into it: every one listed costs each process that loads the target the time
# to load and relocate it and all it pulls in. Some compilers do this by
# default, though not in sanitizer builds.
add_link_options(LINKER:--as-needed)

# A faster linker where one is installed: the tests are some two hundred
# executables, and the system's default linker spends about three times the
# processor time on each of them. mold first, then lld.
include(CheckLinkerFlag)
foreach(linker mold lld)
  string(TOUPPER ${linker} name)
  check_linker_flag(CXX -fuse-ld=${linker} TAVRO_LINKER_${name})
  if(TAVRO_LINKER_${name})
    add_link_options(-fuse-ld=${linker})
    break()
  endif()
endforeach()

# tavro_on_demand_library(<target> <NAME> <library> <version>)
# For a library that <target> opens at run time (vx::OnDemandLibrary) rather
# than links: TAVRO_<NAME>_SONAME ("lib<library>.so.<major>") and
# TAVRO_<NAME>_MAJOR from the version pkg-config found, so that the program
# opens the library whose headers it was compiled against.
function(tavro_on_demand_library target name library version)
  string(REGEX MATCH "^[0-9]+" major "${version}")
  if(major STREQUAL "")
    message(FATAL_ERROR "${library}: no major version in \"${version}\"")
  endif()
  target_compile_definitions(${target} PRIVATE
    TAVRO_${name}_SONAME="lib${library}.so.${major}" TAVRO_${name}_MAJOR=${major})
  target_link_libraries(${target} PRIVATE ${CMAKE_DL_LIBS})
endfunction()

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
