# The Debian package (`cpack` in the build directory, `make package`): the files of
# install.cmake under /usr, stripped, with the shared libraries' packages found by dpkg-shlibdeps
# plus what the program reads at run time without linking to it. A version without a Debian
# revision makes it a native package: its changelog is changelog.gz (packaging/changelog).
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME ${JTX_PACKAGE_NAME})
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "JTX-topení")
set(CPACK_PACKAGE_CONTACT ${JTX_MAINTAINER})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Animated operator screen of a simulated heating plant")
set(CPACK_PACKAGE_DIRECTORY ${CMAKE_BINARY_DIR}/package)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_COMPONENTS_ALL ${JTX_INSTALL_COMPONENT})
set(CPACK_DEB_COMPONENT_INSTALL OFF)
# Directories as Debian has them whatever the builder's umask; control files as dpkg-deb makes
# them.
set(CPACK_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
    OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER ${CPACK_PACKAGE_CONTACT})
set(CPACK_DEBIAN_PACKAGE_SECTION science)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION
    "Steam heats water in an exchanger; three pumps push it to three heating
branches, each with a control valve and a radiator. The operator types a
target temperature per branch; the program simulates each branch's
temperature, moves the valves toward their targets, stages the pumps from
the total valve demand and shows the flow, in Czech.
.
Trend windows show each branch's and the pumps' course over the last
minutes, hours or days and save it as CSV or as a picture.
.
The package also holds jtx-topeni-sim, the same simulation without a
window, which prints the plant state as CSV or JSON lines,
jtx-topeni-plot, which draws such a run as charts (SVG or PNG), and
jtx-topeni-measure, which measures how well each branch's loop did in it.")
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# The window font is found through fontconfig, and Qt's Czech texts are a translation it loads:
# neither is linked. (Qt's X11 platform plugin, loaded rather than linked, comes with libqt6gui6
# on Debian 12.)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "fonts-dejavu-core, qt6-translations-l10n")

include(CPack)
