# The English translation: tolvane_en.ts, kept in the tree, compiled by lrelease into
# tolvane_en.qm, which is built into the base library as the resource :/translations/tolvane_en.qm.
# The check reruns lupdate over the sources into a copy of the .ts and fails the build while any
# text shown to the user has no finished English translation. `cmake --build build --target
# translations_update` brings the tree's .ts up to date with the sources (new texts unfinished).
find_program(TOLVANE_LUPDATE lupdate HINTS /usr/lib/qt6/bin NO_DEFAULT_PATH)
find_program(TOLVANE_LUPDATE lupdate)
find_program(TOLVANE_LRELEASE lrelease HINTS /usr/lib/qt6/bin NO_DEFAULT_PATH)
find_program(TOLVANE_LRELEASE lrelease)
tolvane_require(TOLVANE_LUPDATE "Qt's lupdate" "qt6-l10n-tools")
tolvane_require(TOLVANE_LRELEASE "Qt's lrelease" "qt6-l10n-tools")

set(tolvane_ts ${PROJECT_SOURCE_DIR}/translations/tolvane_en.ts)
set(tolvane_qm_dir ${PROJECT_BINARY_DIR}/translations)
set(tolvane_qm ${tolvane_qm_dir}/tolvane_en.qm)
file(MAKE_DIRECTORY ${tolvane_qm_dir})
add_custom_command(OUTPUT ${tolvane_qm}
  COMMAND ${TOLVANE_LRELEASE} -silent ${tolvane_ts} -qm ${tolvane_qm}
  DEPENDS ${tolvane_ts}
  COMMENT "Compiling the English translation"
  VERBATIM)
qt_add_resources(tolvane_base translations PREFIX /translations BASE ${tolvane_qm_dir}
                 FILES ${tolvane_qm})

file(GLOB_RECURSE tolvane_translated_sources CONFIGURE_DEPENDS
     ${PROJECT_SOURCE_DIR}/src/*.cpp ${PROJECT_SOURCE_DIR}/src/*.h)
set(tolvane_translations_stamp ${tolvane_qm_dir}/check.stamp)
add_custom_command(OUTPUT ${tolvane_translations_stamp}
  COMMAND ${PROJECT_SOURCE_DIR}/scripts/check-translations ${TOLVANE_LUPDATE} ${tolvane_ts}
          ${PROJECT_SOURCE_DIR}/src
  COMMAND ${CMAKE_COMMAND} -E touch ${tolvane_translations_stamp}
  DEPENDS ${tolvane_ts} ${tolvane_translated_sources} ${PROJECT_SOURCE_DIR}/scripts/check-translations
  COMMENT "Checking that every text has its English translation"
  VERBATIM)
add_custom_target(translations_check ALL DEPENDS ${tolvane_translations_stamp})
add_custom_target(translations_update
  COMMAND ${TOLVANE_LUPDATE} -silent -locations none -no-obsolete -extensions cpp,h
          ${PROJECT_SOURCE_DIR}/src -ts ${tolvane_ts}
  VERBATIM)
