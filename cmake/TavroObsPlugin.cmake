# The media engine's plug-ins and the one module folder they share with the
# program: binaries in "obs-plugins" beside the program, data in
# "data/obs-plugins/<module>". The engine is pointed at this folder only, never
# at the system's plug-in folder, whose modules belong to other programs.

include_guard(GLOBAL)

find_package(PkgConfig REQUIRED)
pkg_check_modules(TAVRO_LIBOBS REQUIRED IMPORTED_TARGET GLOBAL libobs>=29)

set(TAVRO_OBS_PLUGIN_DIR ${CMAKE_RUNTIME_OUTPUT_DIRECTORY}/obs-plugins)
set(TAVRO_OBS_PLUGIN_DATA_DIR ${CMAKE_RUNTIME_OUTPUT_DIRECTORY}/data/obs-plugins)

# The engine's module interface that every module exports
# (src/plugins/obs_module_interface.cpp and the module's own main file).
set(TAVRO_OBS_MODULE_INTERFACE
  obs_module_set_pointer
  obs_module_ver
  obs_module_set_locale
  obs_module_free_locale
  obs_module_get_string
  obs_module_description
  obs_module_load
  obs_module_unload
  CACHE INTERNAL "What every engine module exports")

# The interface lists what a module may define: a module without its own
# obs_module_unload, say. Some linkers warn of every listed name a module
# leaves out unless told that this is intended.
include(CheckLinkerFlag)
check_linker_flag(CXX "LINKER:--undefined-version" TAVRO_LINKER_UNDEFINED_VERSION)

# tavro_add_obs_plugin(<module> SOURCES <files...> [EXPORTS <names...>] [DATA <folder>])
# Builds <module>.so into the module folder, exporting only the module
# interface and EXPORTS, and lays out its data folder (a copy of DATA when
# given, else empty).
function(tavro_add_obs_plugin module)
  cmake_parse_arguments(ARG "" "DATA" "SOURCES;EXPORTS" ${ARGN})
  # Each module has its own copy of the interface part they share.
  add_library(${module} MODULE ${ARG_SOURCES} ${PROJECT_SOURCE_DIR}/src/plugins/obs_module_interface.cpp)

  # A version script keeps everything but the module interface local, also
  # what static libraries and the C++ runtime headers would otherwise export.
  set(script ${CMAKE_CURRENT_BINARY_DIR}/${module}.exports.map)
  list(JOIN TAVRO_OBS_MODULE_INTERFACE ";\n    " globals)
  foreach(name IN LISTS ARG_EXPORTS)
    string(APPEND globals ";\n    ${name}")
  endforeach()
  file(CONFIGURE OUTPUT ${script}
    CONTENT "{\n  global:\n    ${globals};\n  local:\n    *;\n};\n")

  set_target_properties(${module} PROPERTIES
    PREFIX ""
    OUTPUT_NAME ${module}
    LIBRARY_OUTPUT_DIRECTORY ${TAVRO_OBS_PLUGIN_DIR}
    C_VISIBILITY_PRESET hidden
    CXX_VISIBILITY_PRESET hidden
    VISIBILITY_INLINES_HIDDEN ON
    LINK_DEPENDS ${script})
  target_link_options(${module} PRIVATE
    "LINKER:--version-script=${script}"
    "LINKER:--no-undefined")
  if(TAVRO_LINKER_UNDEFINED_VERSION)
    target_link_options(${module} PRIVATE "LINKER:--undefined-version")
  endif()
  target_link_libraries(${module} PRIVATE PkgConfig::TAVRO_LIBOBS)
  tavro_target_warnings(${module})

  set(data_dir ${TAVRO_OBS_PLUGIN_DATA_DIR}/${module})
  if(ARG_DATA)
    add_custom_command(TARGET ${module} POST_BUILD
      COMMAND ${CMAKE_COMMAND} -E copy_directory ${ARG_DATA} ${data_dir})
  else()
    add_custom_command(TARGET ${module} POST_BUILD
      COMMAND ${CMAKE_COMMAND} -E make_directory ${data_dir})
  endif()
endfunction()
