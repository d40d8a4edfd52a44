# Install rules for the shipped program, and checks of its desktop metadata.
# Included from host/CMakeLists.txt; nolvi-automation is a test tool and is
# never installed.

set(NOLVI_DATA_DIR ${CMAKE_CURRENT_SOURCE_DIR}/data)
set(NOLVI_ICON_DIR ${CMAKE_CURRENT_SOURCE_DIR}/icons)
set(NOLVI_DESKTOP_FILE ${NOLVI_DATA_DIR}/${NOLVI_APP_ID}.desktop)
set(NOLVI_METAINFO_FILE ${NOLVI_DATA_DIR}/${NOLVI_APP_ID}.metainfo.xml)

install(TARGETS nolvi RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES ${NOLVI_DESKTOP_FILE} DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES ${NOLVI_METAINFO_FILE} DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)

# hicolor size folder -> icon drawn at that size
set(NOLVI_HICOLOR_ICONS "32x32=32x32.png" "128x128=128x128.png" "256x256=128x128@2x.png")
foreach(entry IN LISTS NOLVI_HICOLOR_ICONS)
  string(REPLACE "=" ";" pair ${entry})
  list(GET pair 0 size)
  list(GET pair 1 file)
  install(FILES ${NOLVI_ICON_DIR}/${file}
          DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}/apps
          RENAME ${NOLVI_APP_ID}.png)
endforeach()

if(BUILD_TESTING)
  find_program(DESKTOP_FILE_VALIDATE desktop-file-validate REQUIRED)
  find_program(APPSTREAMCLI appstreamcli REQUIRED)
  add_test(NAME desktop_file_valid COMMAND ${DESKTOP_FILE_VALIDATE} ${NOLVI_DESKTOP_FILE})
  add_test(NAME metainfo_valid COMMAND ${APPSTREAMCLI} validate --no-net ${NOLVI_METAINFO_FILE})
endif()
