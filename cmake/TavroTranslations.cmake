# The translation files of the program, made at build time from a key table:
# scripts/write-translation-sources.py writes one .ts file per language,
# lrelease compiles each into a .qm file, and the .qm files are compiled in
# as resources.
#
# tavro_add_translations(<target> TABLE <file.tsv> PREFIX <resource folder>)
# makes <target> an object library holding "<resource folder>/TAVROSTUDIO_<code>.qm"
# for the fourteen language codes. Link it straight into each executable
# that loads the files (an archive would let the linker drop the resources).

find_package(Python3 REQUIRED COMPONENTS Interpreter)
find_package(Qt6 REQUIRED COMPONENTS LinguistTools)

set(TAVRO_LANGUAGE_CODES
  en_US zh_CN zh_TW ja_JP de_DE fr_FR es_ES it_IT po_PO ta_TA va_VA in_IN ml_ML fi_FI)
set(TAVRO_TRANSLATION_SCRIPT ${CMAKE_CURRENT_LIST_DIR}/../scripts/write-translation-sources.py)

function(tavro_add_translations target)
  cmake_parse_arguments(ARG "" "TABLE;PREFIX" "" ${ARGN})
  set(out_dir ${CMAKE_CURRENT_BINARY_DIR}/${target})
  set(ts_files)
  set(qm_files)
  foreach(code IN LISTS TAVRO_LANGUAGE_CODES)
    list(APPEND ts_files ${out_dir}/TAVROSTUDIO_${code}.ts)
    list(APPEND qm_files ${out_dir}/TAVROSTUDIO_${code}.qm)
  endforeach()

  add_custom_command(
    OUTPUT ${ts_files}
    COMMAND Python3::Interpreter ${TAVRO_TRANSLATION_SCRIPT} ${ARG_TABLE} ${out_dir}
    # The script leaves unchanged files alone; their time still has to move.
    COMMAND ${CMAKE_COMMAND} -E touch ${ts_files}
    DEPENDS ${ARG_TABLE} ${TAVRO_TRANSLATION_SCRIPT}
    COMMENT "Translation sources from ${ARG_TABLE}"
    VERBATIM)
  foreach(code IN LISTS TAVRO_LANGUAGE_CODES)
    add_custom_command(
      OUTPUT ${out_dir}/TAVROSTUDIO_${code}.qm
      COMMAND Qt6::lrelease -silent ${out_dir}/TAVROSTUDIO_${code}.ts -qm ${out_dir}/TAVROSTUDIO_${code}.qm
      DEPENDS ${out_dir}/TAVROSTUDIO_${code}.ts
      VERBATIM)
  endforeach()

  # The resource indexes list the files generated for the program.
  foreach(code IN LISTS TAVRO_LANGUAGE_CODES)
    set_property(GLOBAL APPEND PROPERTY TAVRO_GENERATED_RESOURCES "${ARG_PREFIX}/TAVROSTUDIO_${code}.qm")
  endforeach()

  add_library(${target} OBJECT)
  qt_add_resources(${target} "${target}"
    PREFIX "${ARG_PREFIX}"
    BASE ${out_dir}
    FILES ${qm_files}
  )
endfunction()
