# One static library per folder. A module sees only its own headers and those
# of the modules it links, so an include across layers the wrong way fails to
# build: each module's include root is a folder of its own in the build tree
# holding one link to its source folder.
#
# orv_module(<target> <folder relative to the source root>
#            [PUBLIC deps...] [PRIVATE deps...])
function(orv_module target folder)
  cmake_parse_arguments(M "" "" "PUBLIC;PRIVATE" ${ARGN})
  file(GLOB srcs CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/${folder}/*.cpp)
  list(FILTER srcs EXCLUDE REGEX "/main\\.cpp$")  # an executable's own file
  if(ORV_EXCLUDE)  # a developer's partial build: leave out paths matching this regex
    list(FILTER srcs EXCLUDE REGEX "${ORV_EXCLUDE}")
  endif()
  set(root ${CMAKE_BINARY_DIR}/include/${target})
  get_filename_component(parent ${root}/${folder} DIRECTORY)
  file(MAKE_DIRECTORY ${parent})
  file(CREATE_LINK ${CMAKE_SOURCE_DIR}/${folder} ${root}/${folder} SYMBOLIC)
  add_library(${target} STATIC ${srcs})
  target_include_directories(${target} PUBLIC ${root})
  target_link_libraries(${target} PUBLIC ${M_PUBLIC} PRIVATE ${M_PRIVATE})
  set_property(GLOBAL APPEND PROPERTY ORV_MODULES_${PROJECT_NAME} ${target})
endfunction()
