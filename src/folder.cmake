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
  target_include_directories(tolvane_${name} PUBLIC ${PROJECT_SOURCE_DIR}/src)
  target_link_libraries(tolvane_${name} PUBLIC ${ARG_LINKS})
endfunction()
