#!/usr/bin/env bash
# own-runtime.sh <program> [args...]
# Runs a test program with a runtime folder of its own. The single-instance
# guard lives in /run/user/<uid> whatever the environment names, so as root
# the program gets a mount namespace of its own with an empty /run/user (a
# tmpfs; over /run where the machine has no /run/user) that holds only the
# user's private folder: one test's guard is never another's, nor that of a
# copy of the program the machine runs, and it is gone when the test ends.
# Where no mount namespace can be had (an ordinary user), the program runs
# as it is.
set -euo pipefail
if [[ $(id -u) != 0 || -n ${UPDATER_OWN_RUNTIME:-} ]] || ! unshare --mount true 2>/dev/null; then
  exec "$@"
fi
place=/run/user
[[ -d $place ]] || place=/run
export UPDATER_OWN_RUNTIME=1
# shellcheck disable=SC2016 # expanded by the shell inside the namespace
exec unshare --mount --propagation private bash -c \
  'mount -t tmpfs -o mode=0755 updater-runtime "$0" && mkdir -p -m 0755 /run/user &&
   mkdir -m 0700 "/run/user/$(id -u)" && exec "$@"' "$place" "$@"
