# Installing the desktop program (component "desktop"): the program, its menu
# entry (which also claims velliq: links), icons in the hicolor theme and the
# AppStream metainfo. `make install PREFIX=… DESTDIR=…` and the Debian package
# both come through here.
include(GNUInstallDirs)

set(VELLIQ_RELEASE_DATE "2026-12-13" CACHE STRING "Date of this version's release, for the AppStream metainfo")
set(VELLIQ_ICON_SIZES 16 22 24 32 48 64 128 256 512)
set(VELLIQ_DATA_OUT ${CMAKE_CURRENT_BINARY_DIR}/data)

find_program(VELLIQ_RSVG_CONVERT rsvg-convert REQUIRED)
set(VELLIQ_ICON_SVG ${CMAKE_CURRENT_SOURCE_DIR}/data/com.velliq.desktop.svg)
set(VELLIQ_ICON_PNGS)
foreach(size ${VELLIQ_ICON_SIZES})
  set(png ${VELLIQ_DATA_OUT}/icons/${size}x${size}/com.velliq.desktop.png)
  add_custom_command(
    OUTPUT ${png}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${VELLIQ_DATA_OUT}/icons/${size}x${size}
    COMMAND ${VELLIQ_RSVG_CONVERT} --width=${size} --height=${size} --output=${png} ${VELLIQ_ICON_SVG}
    DEPENDS ${VELLIQ_ICON_SVG}
    COMMENT "Drawing the ${size}px icon"
    VERBATIM)
  list(APPEND VELLIQ_ICON_PNGS ${png})
  install(FILES ${png} DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps COMPONENT desktop)
endforeach()
add_custom_target(velliq-icons ALL DEPENDS ${VELLIQ_ICON_PNGS})

# The metainfo is fixed at configure time; the menu entry names the program by
# its installed path, which is known only when installing (--prefix may differ).
configure_file(data/com.velliq.desktop.metainfo.xml.in ${VELLIQ_DATA_OUT}/com.velliq.desktop.metainfo.xml @ONLY)
# A copy for the validation test, naming the program as a plain command.
set(VELLIQ_EXEC velliq)
configure_file(data/com.velliq.desktop.desktop.in ${VELLIQ_DATA_OUT}/com.velliq.desktop.desktop @ONLY)

install(TARGETS velliq RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT desktop)
install(FILES ${VELLIQ_ICON_SVG} DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps COMPONENT desktop)
install(FILES ${VELLIQ_DATA_OUT}/com.velliq.desktop.metainfo.xml DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo
        COMPONENT desktop)
install(CODE "
  file(READ \"${CMAKE_CURRENT_SOURCE_DIR}/data/com.velliq.desktop.desktop.in\" entry)
  string(REPLACE \"@VELLIQ_EXEC@\" \"\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}/velliq\" entry \"\${entry}\")
  file(WRITE \"${VELLIQ_DATA_OUT}/installed/com.velliq.desktop.desktop\" \"\${entry}\")
  file(INSTALL \"${VELLIQ_DATA_OUT}/installed/com.velliq.desktop.desktop\"
       DESTINATION \"\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_DATADIR}/applications\")
" COMPONENT desktop)

# desktop-file-validate and appstreamcli judge the files as they are installed.
add_test(NAME host_desktop_integration_files
         COMMAND ${CMAKE_CURRENT_SOURCE_DIR}/tests/install/validate_install.sh ${CMAKE_BINARY_DIR} ${CMAKE_SOURCE_DIR})
