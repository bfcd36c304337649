# The install layout of both programs for a Linux desktop, and the .deb that CPack
# builds from it. Only the full tree includes this: it needs the two executables.
include(GNUInstallDirs)

# The date of PROJECT_VERSION, for the metainfo's release entry.
set(KORVANE_RELEASE_DATE 2026-12-13)
# HelpPagePath looks for the help page in ../share/korvane from the program's folder.
if(NOT CMAKE_INSTALL_BINDIR STREQUAL "bin" OR NOT CMAKE_INSTALL_DATADIR STREQUAL "share")
  message(WARNING "Korvane finds its help page only in DATADIR \"share\" beside BINDIR \"bin\"")
endif()

set(data ${PROJECT_SOURCE_DIR}/data)
set(generated ${CMAKE_BINARY_DIR}/data)
configure_file(${data}/org.korvane.Korvane.metainfo.xml.in
               ${generated}/org.korvane.Korvane.metainfo.xml @ONLY)
foreach(page korvane pellinor)
  configure_file(${data}/${page}.1 ${generated}/${page}.1 @ONLY)
endforeach()

# Korvane starts pellinor from its own folder: both go to the same bindir.
install(TARGETS korvane pellinor RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES ${PROJECT_SOURCE_DIR}/docs/help.html DESTINATION ${CMAKE_INSTALL_DATADIR}/korvane)
# Named after the package, not the project as GNUInstallDirs' DOCDIR is.
install(FILES ${PROJECT_SOURCE_DIR}/docs/pellinor.md
        DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/doc/korvane)
install(FILES ${data}/org.korvane.Korvane.desktop ${data}/org.korvane.Pellinor.desktop
        DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES ${generated}/org.korvane.Korvane.metainfo.xml
        DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
install(FILES ${generated}/korvane.1 ${generated}/pellinor.1 DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
foreach(app Korvane Pellinor)
  install(FILES ${data}/icons/org.korvane.${app}.svg
          DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)
  foreach(size 16 24 32 48 64 128 256)
    install(FILES ${data}/icons/${size}x${size}/org.korvane.${app}.png
            DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps)
  endforeach()
endforeach()

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME korvane)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Tabbed SSH, Telnet and local shell terminal client")
set(CPACK_PACKAGE_DESCRIPTION "Korvane connects to remote Unix hosts over SSH2 and Telnet and \
opens local shells, each in a tab with its own xterm-compatible terminal, with a File View of \
the shell's folder, and keeps saved connections, key pairs, proxies and command snippets. Pellinor, started from Korvane's File View, edits one remote \
file over SFTP.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "Korvane developers <korvane@localhost>" CACHE STRING
    "Maintainer field of the .deb")
set(CPACK_DEBIAN_PACKAGE_SECTION net)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
# Dependencies from the shared libraries the programs link (dpkg-shlibdeps). Qt's
# platform plugins are loaded at run time, so shlibdeps cannot see them.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS qt6-qpa-plugins)
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS xdg-utils)
include(CPack)
