# Installation and the Debian package: `cpack -G DEB` in a Release build folder.
include(GNUInstallDirs)

install(TARGETS pellrun pellrun-cli zelmo-sim RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES ${PROJECT_SOURCE_DIR}/resources/pellrun.desktop
        DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES ${PROJECT_SOURCE_DIR}/resources/icon128.svg
        DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps RENAME pellrun.svg)
install(FILES ${PROJECT_SOURCE_DIR}/README.md DESTINATION ${CMAKE_INSTALL_DOCDIR})

set(CPACK_PACKAGE_NAME pellrun)
set(CPACK_PACKAGE_VERSION ${PELLRUN_VERSION})
set(CPACK_PACKAGE_VENDOR "Pellrun")
set(CPACK_PACKAGE_CONTACT "Pellrun maintainers <pellrun@localhost>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY
    "Loads WAV voice recordings into Zelmo voice modules over RS-485 and configures them")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION electronics)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "https://localhost/pellrun")
# The shared libraries come from dpkg-shlibdeps; what is loaded at run time is named here: the
# window's platform plugin, the preview's GStreamer plugins (4-bit ADPCM needs "bad") and Qt's
# own Chinese texts for the standard dialogs.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS
    "qt6-qpa-plugins, gstreamer1.0-plugins-good, gstreamer1.0-plugins-bad, qt6-translations-l10n")
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "fonts-wqy-zenhei | fonts-noto-cjk")
include(CPack)
