# Read by cpack before it makes the .deb packages: their date, and the
# programs that CPack's DEB generator runs to find the packages' dependencies,
# each checked here so that a missing one is named with the Debian package
# that has it.
foreach(tool_and_package IN ITEMS "file;file" "dpkg-shlibdeps;dpkg-dev")
  list(GET tool_and_package 0 tool)
  list(GET tool_and_package 1 package)
  find_program(tool_path_${tool} ${tool})
  if(NOT tool_path_${tool})
    message(FATAL_ERROR "the .deb packages need the program ${tool} (Debian: ${package})")
  endif()
endforeach()
include(${CMAKE_CURRENT_LIST_DIR}/../SourceDate.cmake)
