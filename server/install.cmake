# Installing the backend (component "server", the velliq-server Debian
# package): the program, its systemd unit, its configuration in /etc and the
# README. The data folder /var/lib/velliq-server is the unit's StateDirectory.
include(GNUInstallDirs)

install(TARGETS velliq-server RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT server)
install(FILES packaging/velliq-server.service DESTINATION lib/systemd/system COMPONENT server)
install(FILES packaging/velliq-server.conf DESTINATION /etc/velliq-server PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ
        COMPONENT server)
install(FILES README.md supabase/migrations/0001_velliq.sql DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/doc/velliq-server
        COMPONENT server)
