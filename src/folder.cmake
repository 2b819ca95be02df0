# Builds the static library tolvane_<name> of one source folder from its listed sources, linked
# to the libraries below it. The links form a graph without cycles: a folder that links only
# what is below it cannot use anything above it.
# Usage: tolvane_folder_library(<name> SOURCES <files>... LINKS <libraries>...)
function(tolvane_folder_library name)
  cmake_parse_arguments(ARG "" "" "SOURCES;LINKS" ${ARGN})
  if(NOT ARG_SOURCES)
    # A folder whose first sources are still to come: its place in the graph is kept.
    add_library(tolvane_${name} INTERFACE)
    target_include_directories(tolvane_${name} INTERFACE ${PROJECT_SOURCE_DIR}/src)
    target_link_libraries(tolvane_${name} INTERFACE ${ARG_LINKS})
    return()
  endif()
  add_library(tolvane_${name} STATIC ${ARG_SOURCES})
  # Headers are named "<folder>/<file>.h". Each library finds them through an include
  # directory of its own that holds only its folder, so that it sees the folders it links
  # and no other: an include of a folder it does not link fails to compile.
  file(RELATIVE_PATH folder ${PROJECT_SOURCE_DIR}/src ${CMAKE_CURRENT_SOURCE_DIR})
  set(root ${PROJECT_BINARY_DIR}/include/${name})
  get_filename_component(parent ${root}/${folder} DIRECTORY)
  file(MAKE_DIRECTORY ${parent})
  file(CREATE_LINK ${CMAKE_CURRENT_SOURCE_DIR} ${root}/${folder} SYMBOLIC)
  target_include_directories(tolvane_${name} PUBLIC ${root})
  target_link_libraries(tolvane_${name} PUBLIC ${ARG_LINKS})
endfunction()
