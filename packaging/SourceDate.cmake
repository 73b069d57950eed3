# Read by cpack before it makes a package: CPack dates every archive and
# file entry by SOURCE_DATE_EPOCH, here the build's own source date
# (cmake/Reproducible.cmake), so that packages repeat byte for byte.
set(ENV{SOURCE_DATE_EPOCH} ${CPACK_UPDATER_SOURCE_DATE_EPOCH})
