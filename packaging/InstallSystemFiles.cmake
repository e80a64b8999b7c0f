# Run by `cmake --install` (and by CPack): the files whose place depends on
# the prefix given then. The prefix /usr keeps its settings in /etc and its
# state in /var, any other prefix in its own etc/ and var/, as the programs
# themselves expect (settings/Places.cpp). QUORIX_PACKAGING_SOURCE and
# QUORIX_PACKAGING_BINARY are set by the caller.
if(CMAKE_INSTALL_PREFIX STREQUAL "/usr")
  set(SYSCONFDIR "/etc")
  set(STATEDIR "/var")
else()
  set(SYSCONFDIR "${CMAKE_INSTALL_PREFIX}/etc")
  set(STATEDIR "${CMAKE_INSTALL_PREFIX}/var")
endif()
set(BINDIR "${CMAKE_INSTALL_PREFIX}/bin")

set(configured "${QUORIX_PACKAGING_BINARY}/installed")
configure_file("${QUORIX_PACKAGING_SOURCE}/quorix-ftpd.service" "${configured}/quorix-ftpd.service" @ONLY)
configure_file("${QUORIX_PACKAGING_SOURCE}/quorix-ftpd.logrotate" "${configured}/quorix-ftpd" @ONLY)

file(INSTALL DESTINATION "${CMAKE_INSTALL_PREFIX}/lib/systemd/system" TYPE FILE FILES "${configured}/quorix-ftpd.service")
file(INSTALL DESTINATION "${SYSCONFDIR}/logrotate.d" TYPE FILE FILES "${configured}/quorix-ftpd")
# A filter only: fail2ban uses it once the administrator enables a jail.
file(INSTALL DESTINATION "${SYSCONFDIR}/fail2ban/filter.d" TYPE FILE
     FILES "${QUORIX_PACKAGING_SOURCE}/quorix-ftpd.fail2ban" RENAME quorix-ftpd.conf)
# The administrator's settings are never overwritten by a new installation.
if(EXISTS "$ENV{DESTDIR}${SYSCONFDIR}/quorix-ftpd/quorix-ftpd.conf")
  message(STATUS "Kept: $ENV{DESTDIR}${SYSCONFDIR}/quorix-ftpd/quorix-ftpd.conf")
else()
  file(INSTALL DESTINATION "${SYSCONFDIR}/quorix-ftpd" TYPE FILE FILES "${QUORIX_PACKAGING_SOURCE}/quorix-ftpd.conf")
endif()
foreach(folder "${STATEDIR}/lib/quorix-ftpd" "${STATEDIR}/log/quorix-ftpd")
  file(MAKE_DIRECTORY "$ENV{DESTDIR}${folder}")
endforeach()
