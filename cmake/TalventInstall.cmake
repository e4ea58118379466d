# What `cmake --install` puts where, and the Debian package CPack makes of it.

# Installed, the command is lower-case as commands are; the program names itself "Talvent".
install(PROGRAMS $<TARGET_FILE:Talvent> DESTINATION ${CMAKE_INSTALL_BINDIR} RENAME talvent)

# The libraries the program loads on first use, one line each.
set(talvent_modules
    talvent_network
    talvent_serial
    talvent_homeautomation
)
install(TARGETS ${talvent_modules} LIBRARY DESTINATION ${TALVENT_MODULE_INSTALL_DIR})

# The demo's simulated clock, which `talvent --demo` starts.
install(PROGRAMS $<TARGET_FILE:clocksim> DESTINATION ${TALVENT_LIBEXEC_INSTALL_DIR}
    RENAME talvent-clocksim)

# The desktop: menu entry, icons, software-centre description, manual page.
set(dist ${PROJECT_SOURCE_DIR}/dist)
install(FILES ${dist}/talvent.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES ${dist}/io.github.talvent.Talvent.metainfo.xml
    DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
install(FILES ${TALVENT_ICON_DIR}/talvent.svg
    DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)
foreach(size IN LISTS TALVENT_ICON_SIZES)
    install(FILES ${TALVENT_ICON_DIR}/talvent-${size}.png
        DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps RENAME talvent.png)
endforeach()
set(man_page ${CMAKE_BINARY_DIR}/dist/talvent.1.gz)
add_custom_command(OUTPUT ${man_page}
    COMMAND ${CMAKE_COMMAND} -E copy ${dist}/talvent.1 ${CMAKE_BINARY_DIR}/dist/talvent.1
    COMMAND gzip -9nf ${CMAKE_BINARY_DIR}/dist/talvent.1
    DEPENDS ${dist}/talvent.1
    COMMENT "Compressing the manual page")
add_custom_target(talvent_man_page ALL DEPENDS ${man_page})
install(FILES ${man_page} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)

# The Debian package: talvent_<version>_<arch>.deb; its library dependencies come from
# dpkg-shlibdeps, the plugins Qt loads by name are listed by hand.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME talvent)
set(CPACK_PACKAGE_VENDOR "Talvent")
set(CPACK_PACKAGE_CONTACT "Talvent developers <talvent@users.noreply.github.com>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "monitor and control networked desk clocks")
# The summary is the first line of the package's description, this the rest.
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION "Talvent connects to up to two networked desk clocks over TCP, \
shows their temperature and humidity on needle meters and trend charts, logs a row a minute \
and keeps every minute in a history with alarms, sets each clock's time, display cycle, \
brightness and calibration, and provisions the clock's network module over a serial port.")
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "https://github.com/talvent/talvent")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# Qt loads its SQLite driver as a plugin, which dpkg-shlibdeps cannot see.
set(CPACK_DEBIAN_PACKAGE_DEPENDS "libqt6sql6-sqlite")
# The program's font, when it is there.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "fonts-wine")
set(CPACK_STRIP_FILES ON)
include(CPack)
