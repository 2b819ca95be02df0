# Builds the static library tolvane_<folder> from every source of the folder.
# Usage: tolvane_folder_library(<folder> <libraries it links>...)
function(tolvane_folder_library folder)
  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/*.h)
  list(FILTER sources EXCLUDE REGEX ".*/main\\.cpp$")
  add_library(tolvane_${folder} STATIC ${sources})
  target_include_directories(tolvane_${folder} PUBLIC ${PROJECT_SOURCE_DIR}/src)
  target_link_libraries(tolvane_${folder} PUBLIC ${ARGN})
endfunction()
