# The main window and the controls it is built from.
add_library(jtx_screen STATIC
  ${CMAKE_CURRENT_LIST_DIR}/accessible.cpp
  ${CMAKE_CURRENT_LIST_DIR}/accessible.h
  ${CMAKE_CURRENT_LIST_DIR}/colors.cpp
  ${CMAKE_CURRENT_LIST_DIR}/colors.h
  ${CMAKE_CURRENT_LIST_DIR}/controls.cpp
  ${CMAKE_CURRENT_LIST_DIR}/controls.h
  ${CMAKE_CURRENT_LIST_DIR}/edits.cpp
  ${CMAKE_CURRENT_LIST_DIR}/edits.h
  ${CMAKE_CURRENT_LIST_DIR}/form_description.cpp
  ${CMAKE_CURRENT_LIST_DIR}/form_description.h
  ${CMAKE_CURRENT_LIST_DIR}/scaling.cpp
  ${CMAKE_CURRENT_LIST_DIR}/scaling.h
  ${CMAKE_CURRENT_LIST_DIR}/top.cpp
  ${CMAKE_CURRENT_LIST_DIR}/top.h
)
target_include_directories(jtx_screen PUBLIC ${PROJECT_SOURCE_DIR})
target_link_libraries(jtx_screen PUBLIC jtx_drawing jtx_tasks Qt6::Widgets)
set_target_properties(jtx_screen PROPERTIES AUTOMOC ON)
