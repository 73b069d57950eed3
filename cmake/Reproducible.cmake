# Builds that repeat byte for byte, in any folder, with no setting needed
# (reproducible-builds.org). Every time stamp that reaches an artefact is
# UPDATER_SOURCE_DATE_EPOCH: SOURCE_DATE_EPOCH when the environment sets it,
# else the time of the last commit when the source tree is a git work tree of
# its own, else the date of the packages' changelog.
set(UPDATER_SOURCE_DATE_EPOCH 1704067200)
if(DEFINED ENV{SOURCE_DATE_EPOCH})
  set(UPDATER_SOURCE_DATE_EPOCH $ENV{SOURCE_DATE_EPOCH})
else()
  find_package(Git QUIET)
  if(GIT_FOUND)
    # A copy of the tree inside another work tree (a build folder's) is no
    # checkout: the enclosing tree's commit says nothing about it.
    execute_process(COMMAND ${GIT_EXECUTABLE} rev-parse --show-toplevel
                    WORKING_DIRECTORY ${PROJECT_SOURCE_DIR} OUTPUT_VARIABLE top RESULT_VARIABLE failed
                    OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
    if(NOT failed AND top STREQUAL PROJECT_SOURCE_DIR)
      execute_process(COMMAND ${GIT_EXECUTABLE} log -1 --format=%ct
                      WORKING_DIRECTORY ${PROJECT_SOURCE_DIR} OUTPUT_VARIABLE committed RESULT_VARIABLE failed
                      OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
      if(NOT failed AND committed MATCHES "^[0-9]+$")
        set(UPDATER_SOURCE_DATE_EPOCH ${committed})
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
