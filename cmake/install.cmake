# What `cmake --install` puts on a desktop: the window program, the headless simulator, the
# launcher entry and the icon in the hicolor theme.
include(GNUInstallDirs)

set(JTX_INSTALL_COMPONENT jtx-topeni)

if(JTX_GUI)
  install(TARGETS jtx-topeni RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR}
          COMPONENT ${JTX_INSTALL_COMPONENT})
  install(FILES ${PROJECT_SOURCE_DIR}/packaging/jtx-topeni.desktop
          DESTINATION ${CMAKE_INSTALL_DATADIR}/applications COMPONENT ${JTX_INSTALL_COMPONENT})
  install(FILES ${PROJECT_SOURCE_DIR}/drawing/assets/jtx-topeni.png
          DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/32x32/apps
          COMPONENT ${JTX_INSTALL_COMPONENT})
endif()
install(TARGETS jtx-topeni-sim RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR}
        COMPONENT ${JTX_INSTALL_COMPONENT})

# The installed tree, checked from a scratch prefix: the files, the launcher entry against
# desktop-file-validate, and that the installed simulator runs.
if(JTX_TESTS AND JTX_GUI)
  add_test(NAME install.tree
           COMMAND bash ${PROJECT_SOURCE_DIR}/tests/install/check-install-tree.sh
                   ${CMAKE_BINARY_DIR} ${CMAKE_COMMAND})
endif()
