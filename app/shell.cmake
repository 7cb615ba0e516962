# The application shell on Qt: system timers, the application object with its hints and error
# reports, signals, start-up and shutdown.
add_library(jtx_shell STATIC
  ${CMAKE_CURRENT_LIST_DIR}/application.cpp
  ${CMAKE_CURRENT_LIST_DIR}/application.h
  ${CMAKE_CURRENT_LIST_DIR}/hint_display.cpp
  ${CMAKE_CURRENT_LIST_DIR}/hint_display.h
  ${CMAKE_CURRENT_LIST_DIR}/hint_window.cpp
  ${CMAKE_CURRENT_LIST_DIR}/hint_window.h
  ${CMAKE_CURRENT_LIST_DIR}/program.cpp
  ${CMAKE_CURRENT_LIST_DIR}/program.h
  ${CMAKE_CURRENT_LIST_DIR}/qt_timers.cpp
  ${CMAKE_CURRENT_LIST_DIR}/qt_timers.h
  ${CMAKE_CURRENT_LIST_DIR}/signals.cpp
  ${CMAKE_CURRENT_LIST_DIR}/signals.h
)
target_link_libraries(jtx_shell PUBLIC jtx_tasks Qt6::Widgets PRIVATE ${CMAKE_DL_LIBS})

# An X display is tried before Qt starts, so that a missing one gives a plain message.
find_package(PkgConfig QUIET)
if(PkgConfig_FOUND)
  pkg_check_modules(JTX_XCB QUIET IMPORTED_TARGET xcb)
endif()
if(JTX_XCB_FOUND)
  target_link_libraries(jtx_shell PRIVATE PkgConfig::JTX_XCB)
  target_compile_definitions(jtx_shell PRIVATE JTX_HAVE_XCB)
endif()

# The window program, once the window exists (the screen is configured after this directory).
if(EXISTS ${PROJECT_SOURCE_DIR}/screen/window.cmake AND EXISTS ${PROJECT_SOURCE_DIR}/screen/top.h)
  add_executable(jtx-topeni ${CMAKE_CURRENT_LIST_DIR}/main.cpp)
  target_link_libraries(jtx-topeni PRIVATE jtx_shell jtx_screen jtx_drawing)
endif()
