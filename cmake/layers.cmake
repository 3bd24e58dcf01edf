# tolvane_layer(NAME DIRS dir... DEPS target...)
#
# Builds one static library from every .cpp in src/<dir>/ for each dir. The
# library's public include root is a folder of its own under the build tree
# holding one link per dir (inc/NAME/<dir> -> src/<dir>), so code includes
# "core/error.hpp", "formats/trd.hpp" and so on, and only the layers a target
# links are visible to it.
function(tolvane_layer name)
  cmake_parse_arguments(L "" "" "DIRS;DEPS" ${ARGN})
  set(inc ${CMAKE_BINARY_DIR}/inc/${name})
  file(MAKE_DIRECTORY ${inc})
  set(srcs)
  foreach(d ${L_DIRS})
    file(CREATE_LINK ${CMAKE_SOURCE_DIR}/src/${d} ${inc}/${d} SYMBOLIC)
    file(GLOB s CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/src/${d}/*.cpp)
    list(APPEND srcs ${s})
  endforeach()
  if(NOT srcs)
    set(stub ${CMAKE_BINARY_DIR}/inc/${name}_empty.cpp)
    file(WRITE ${stub} "// this layer has no sources yet\n")
    list(APPEND srcs ${stub})
  endif()
  add_library(${name} STATIC ${srcs})
  target_include_directories(${name} PUBLIC ${inc})
  target_link_libraries(${name} PUBLIC ${L_DEPS})
endfunction()
