# SPDX-License-Identifier: MIT
# Installs the build as a package would (prefix /usr, staged under DESTDIR, so
# that nothing outside the scratch folder is touched, absolute destinations
# included) and checks what a desktop reads: the program, its icons, its
# desktop entry and its AppStream data.
file(REMOVE_RECURSE ${STAGE})
execute_process(COMMAND ${CMAKE_COMMAND} -E env DESTDIR=${STAGE}
                        ${CMAKE_COMMAND} --install ${BUILD_DIR} --prefix /usr
                RESULT_VARIABLE rc OUTPUT_QUIET)
set(PREFIX ${STAGE}/usr)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "cmake --install failed (${rc})")
endif()

foreach(file
    bin/therminel
    share/applications/${APP_ID}.desktop
    share/metainfo/${APP_ID}.metainfo.xml
    share/icons/hicolor/32x32/apps/therminel.png
    share/icons/hicolor/48x48/apps/therminel.png
    share/icons/hicolor/64x64/apps/therminel.png
    share/icons/hicolor/128x128/apps/therminel.png
    share/icons/hicolor/256x256/apps/therminel.png)
  if(NOT EXISTS ${PREFIX}/${file})
    message(FATAL_ERROR "not installed: ${file}")
  endif()
endforeach()

execute_process(COMMAND ${DESKTOP_FILE_VALIDATE} ${PREFIX}/share/applications/${APP_ID}.desktop
                RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE out)
if(NOT rc EQUAL 0 OR NOT out STREQUAL "")
  message(FATAL_ERROR "desktop-file-validate: ${out}")
endif()

execute_process(COMMAND ${APPSTREAMCLI} validate --no-net ${PREFIX}/share/metainfo/${APP_ID}.metainfo.xml
                RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE out)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "appstreamcli validate: ${out}")
endif()

# The AppStream data carries the program's description, in English and in
# Japanese, its product version and its licence; the desktop entry its Japanese texts.
file(READ ${PREFIX}/share/metainfo/${APP_ID}.metainfo.xml meta)
foreach(needle "<summary xml:lang=\"ja\">ﾊｰﾄﾞﾃﾞｨｽｸのSMART情報から温度をグラフ化</summary>" "<name xml:lang=\"ja\">"
               "<p xml:lang=\"ja\">" "version=\"1.1\"" "${APP_ID}.desktop" "<project_license>MIT</project_license>")
  string(FIND "${meta}" "${needle}" at)
  if(at EQUAL -1)
    message(FATAL_ERROR "metainfo lacks ${needle}")
  endif()
endforeach()
file(READ ${PREFIX}/share/applications/${APP_ID}.desktop entry)
foreach(needle "\nName[ja]=" "\nComment[ja]=ﾊｰﾄﾞﾃﾞｨｽｸのSMART情報から温度をグラフ化\n" "\nKeywords[ja]=")
  string(FIND "${entry}" "${needle}" at)
  if(at EQUAL -1)
    message(FATAL_ERROR "desktop entry lacks ${needle}")
  endif()
endforeach()
message(STATUS "installed desktop files validate")
