# Builds that repeat byte for byte, in any folder, with no setting needed
# (reproducible-builds.org). Every time stamp that reaches an artefact is
# UPDATER_SOURCE_DATE_EPOCH: SOURCE_DATE_EPOCH when the environment sets it,
# else the time of the last commit when the source tree is a git work tree of
# its own, else the date of the packages' changelog.
set(UPDATER_SOURCE_DATE_EPOCH 1704067200)

# updater_git(<output variable> <arguments...>): git's answer in the source tree, empty
# where it has none.
function(updater_git output)
  execute_process(COMMAND ${GIT_EXECUTABLE} ${ARGN} WORKING_DIRECTORY ${PROJECT_SOURCE_DIR}
                  OUTPUT_VARIABLE answer RESULT_VARIABLE failed OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
  if(failed)
    set(answer "")
  endif()
  set(${output} "${answer}" PARENT_SCOPE)
endfunction()

if(DEFINED ENV{SOURCE_DATE_EPOCH})
  set(UPDATER_SOURCE_DATE_EPOCH $ENV{SOURCE_DATE_EPOCH})
else()
  find_package(Git QUIET)
  if(GIT_FOUND)
    # A copy of the tree inside another work tree (a build folder's) is no
    # checkout: the enclosing tree's commit says nothing about it.
    updater_git(top rev-parse --show-toplevel)
    file(REAL_PATH "${PROJECT_SOURCE_DIR}" source)
    if(top STREQUAL source)
      updater_git(committed log -1 --format=%ct)
      if(committed MATCHES "^[0-9]+$")
        set(UPDATER_SOURCE_DATE_EPOCH ${committed})
      endif()
      # A new commit or checkout moves HEAD's log: the date is taken again.
      updater_git(head_log rev-parse --path-format=absolute --git-path logs/HEAD)
      if(EXISTS "${head_log}")
        set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${head_log}")
      endif()
    endif()
  endif()
endif()

# The source and build folders' names stay out of the objects (__FILE__, debug
# information).
add_compile_options(-ffile-prefix-map=${PROJECT_SOURCE_DIR}/= -ffile-prefix-map=${PROJECT_BINARY_DIR}/=)
if(WIN32)
  # The PE header's link time; its checksum then depends on the content alone.
  add_link_options(-Wl,--no-insert-timestamp)
endif()
