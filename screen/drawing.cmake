# Pure rendering of the screen's pictures: the bar gauge, the plant schematic, the pump and
# converter pictures and the icon. No widgets.
add_library(jtx_drawing STATIC
  ${CMAKE_CURRENT_LIST_DIR}/gauge_image.cpp
  ${CMAKE_CURRENT_LIST_DIR}/pictures.cpp
  ${CMAKE_CURRENT_LIST_DIR}/schematic.cpp
)
target_include_directories(jtx_drawing PUBLIC ${PROJECT_SOURCE_DIR})
target_link_libraries(jtx_drawing PUBLIC Qt6::Gui)
