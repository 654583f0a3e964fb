# Debian packages, one per component: "velliq" (the desktop program) and
# "velliq-server" (the backend with its systemd unit). Built by `make package`
# (scripts/package.sh) from a Release configuration; files are stripped and the
# dependencies come from the shared libraries the programs link.
set(CPACK_GENERATOR DEB)
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_ALL desktop server)
set(CPACK_PACKAGE_NAME velliq)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR Velliq)
set(CPACK_PACKAGE_CONTACT "Velliq <support@velliq.app>")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_PACKAGE_DIRECTORY ${CMAKE_SOURCE_DIR}/build/packages)
set(CPACK_STRIP_FILES ON)

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE ${VELLIQ_SITE_URL})
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)

set(CPACK_DEBIAN_DESKTOP_PACKAGE_NAME velliq)
set(CPACK_DEBIAN_DESKTOP_PACKAGE_SECTION text)
# The key is kept through the Secret Service; any provider serves.
set(CPACK_DEBIAN_DESKTOP_PACKAGE_RECOMMENDS "gnome-keyring | kwalletmanager | keepassxc")
set(CPACK_COMPONENT_DESKTOP_DESCRIPTION "Velliq — encrypted offline-first notes
 Notes and dated journal entries, sealed on the device with a key derived
 from a passphrase; the server it syncs through holds only ciphertext.
 Works offline with a local database and opens velliq:// entry links.")

set(CPACK_DEBIAN_SERVER_PACKAGE_NAME velliq-server)
set(CPACK_DEBIAN_SERVER_PACKAGE_SECTION net)
set(CPACK_DEBIAN_SERVER_PACKAGE_DEPENDS adduser)
set(CPACK_DEBIAN_SERVER_PACKAGE_CONTROL_EXTRA
    "${CMAKE_SOURCE_DIR}/server/packaging/postinst;${CMAKE_SOURCE_DIR}/server/packaging/prerm;${CMAKE_SOURCE_DIR}/server/packaging/postrm;${CMAKE_SOURCE_DIR}/server/packaging/conffiles")
set(CPACK_COMPONENT_SERVER_DESCRIPTION "Velliq backend: e-mail sign-in, entry sync and change notices
 The self-hostable server the Velliq program signs in and syncs against. It
 stores only sealed entries. Runs as the systemd service velliq-server under
 its own system user; settings in /etc/velliq-server, data in
 /var/lib/velliq-server.")

include(CPack)
