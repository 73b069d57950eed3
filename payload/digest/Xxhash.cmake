# updater_use_xxhash(<target>): gives <target> Debian's header-only xxhash.h
# (libxxhash-dev) and nothing else of the build machine's include folder: the
# header is copied into the build folder, so that a cross build does not see
# the build machine's other headers.
find_file(UPDATER_XXHASH_HEADER xxhash.h PATHS /usr/include NO_DEFAULT_PATH NO_CMAKE_FIND_ROOT_PATH)
if(NOT UPDATER_XXHASH_HEADER)
  message(FATAL_ERROR "xxhash.h not found (Debian: libxxhash-dev)")
endif()
set(updater_xxhash_dir ${CMAKE_BINARY_DIR}/xxhash)
configure_file(${UPDATER_XXHASH_HEADER} ${updater_xxhash_dir}/xxhash.h COPYONLY)

function(updater_use_xxhash target)
  target_include_directories(${target} PRIVATE ${updater_xxhash_dir})
endfunction()
