# Each layer is one folder and one library. Its headers are reached as "<folder>/<file>.h" through
# an include root of its own, which holds that folder alone; a target sees the roots of the layers
# it links and nothing else, so an include of a layer that is not below fails to compile.
#
#   jtx_layer(<target> FOLDER <folder> SOURCES <files>... [LINKS <targets>...] [PRIVATE_LINKS ...])
function(jtx_layer target)
  cmake_parse_arguments(PARSE_ARGV 1 arg "" "FOLDER" "SOURCES;LINKS;PRIVATE_LINKS")
  set(root ${CMAKE_BINARY_DIR}/include/${arg_FOLDER})
  file(MAKE_DIRECTORY ${root})
  file(CREATE_LINK ${PROJECT_SOURCE_DIR}/${arg_FOLDER} ${root}/${arg_FOLDER} SYMBOLIC)
  add_library(${target} STATIC ${arg_SOURCES})
  target_include_directories(${target} PUBLIC ${root})
  target_link_libraries(${target} PUBLIC ${arg_LINKS} PRIVATE ${arg_PRIVATE_LINKS})
endfunction()
