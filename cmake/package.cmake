# The Debian package (`cpack` in the build directory, `make package`): the files of
# install.cmake under /usr, with the shared libraries' packages found by dpkg-shlibdeps plus what
# the program reads at run time without linking to it.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME jtx-topeni)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "JTX-topení")
set(CPACK_PACKAGE_CONTACT
    "JTX-topení maintainers <maintainers@users.noreply.c-seed-e975b024.example>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Animated operator screen of a simulated heating plant")
set(CPACK_PACKAGE_DIRECTORY ${CMAKE_BINARY_DIR}/package)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_COMPONENTS_ALL ${JTX_INSTALL_COMPONENT})
set(CPACK_DEB_COMPONENT_INSTALL OFF)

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
The package also holds jtx-topeni-sim, the same simulation without a
window, which prints the plant state as CSV or JSON lines.")
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# The window font is found through fontconfig, not linked. (Qt's X11 platform plugin, loaded
# rather than linked, comes with libqt6gui6 on Debian 12.)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "fonts-dejavu-core")

include(CPack)
