# One static library per layer, each linking only the layers below it. A
# layer sees the headers of its own folders and of the layers it links, and
# no others: each layer's include root holds links to its folders alone, so
# an include of a higher layer does not compile.
#
#   base      src/json, src/base
#   context   src/context                  (base)
#   engine    src/engine                   (base)
#   outputs   src/artnet, usbdmx, tubes, config   (engine)
#   storage   src/storage, src/library     (engine)
#   updater   src/updater                  (context)
#   app       src/app                      (outputs, storage, updater)
#   host      src/host                     (app)
set(BRIVANE_LAYER_ROOTS ${CMAKE_BINARY_DIR}/layers)

# brivane_layer(NAME FOLDERS <dir>... [LINKS <target>...] [SOURCES <file>...])
function(brivane_layer name)
  cmake_parse_arguments(L "" "" "FOLDERS;LINKS;SOURCES" ${ARGN})
  set(root ${BRIVANE_LAYER_ROOTS}/${name})
  set(sources ${L_SOURCES})
  foreach(folder ${L_FOLDERS})
    get_filename_component(leaf ${folder} NAME)
    file(MAKE_DIRECTORY ${root})
    # Made again when it names another place (a folder that moved).
    set(linked "")
    if(IS_SYMLINK ${root}/${leaf})
      file(READ_SYMLINK ${root}/${leaf} linked)
    endif()
    if(NOT linked STREQUAL "${CMAKE_SOURCE_DIR}/${folder}")
      file(CREATE_LINK ${CMAKE_SOURCE_DIR}/${folder} ${root}/${leaf} SYMBOLIC)
    endif()
    file(GLOB found CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/${folder}/*.cpp)
    list(APPEND sources ${found})
  endforeach()
  add_library(brivane_${name} STATIC ${sources})
  target_include_directories(brivane_${name} PUBLIC ${root})
  target_link_libraries(brivane_${name} PUBLIC ${L_LINKS})
endfunction()
