# The Debian package: ./scripts/package configures with the prefix /usr,
# which the executable compares its folder with.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME h8monitor)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "H8 Monitor developers")
set(CPACK_PACKAGE_CONTACT "H8 Monitor developers <h8monitor@localhost>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY
  "Monitor and tuning panel for an H8 PID temperature controller")
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION
  "Monitor and tuning panel for an H8 PID temperature controller\n\
Watches the frames of a PID temperature controller on an RS-232 line or a\n\
USB serial adapter, plots its two values on a trend chart, appends them to\n\
a data log and sends it the set temperature and the P, I and D gains.\n\
Includes h8view, a workbench that shows the record, measures every step\n\
response and suggests gains, and h8sim, a simulated controller on a\n\
pseudo-terminal.")
set(CPACK_PACKAGING_INSTALL_PREFIX ${CMAKE_INSTALL_PREFIX})
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION science)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# The libraries come from dpkg-shlibdeps; the Japanese fonts the windows ask for and the
# toolkit's Japanese texts for h8view's dialogs do not.
set(CPACK_DEBIAN_PACKAGE_DEPENDS "fonts-ipafont-gothic, qt6-translations-l10n")
set(CPACK_STRIP_FILES ON)
include(CPack)
