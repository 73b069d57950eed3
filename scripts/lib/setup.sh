# Shared by the scripts: the project root and the installation of Debian
# packages that are missing (the scripts run as root on a fresh machine).
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
# UPDATER_JOBS caps the parallel jobs of builds and tests on a shared machine.
jobs=${UPDATER_JOBS:-$(nproc)}

# A folder of this run for $TMPDIR, world-writable and sticky like /tmp
# (tests look at their folders as other users), in run_tmp: whatever the
# tests, the compilers and Wine leave there goes with it when the caller's
# exit trap removes it, passed or failed.
make_run_tmpdir() {
  run_tmp=$(mktemp -d "${TMPDIR:-/tmp}/updater-run.XXXXXX")
  chmod 1777 "$run_tmp"
  export TMPDIR=$run_tmp
}

apt_updated=0
ensure_packages() {
  local missing=()
  for package in "$@"; do
    dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q 'install ok installed' || missing+=("$package")
  done
  [ ${#missing[@]} -eq 0 ] && return 0
  if [ "$(id -u)" -ne 0 ]; then
    echo "missing packages: ${missing[*]} (run as root, or install them)" >&2
    return 1
  fi
  if [ "$apt_updated" -eq 0 ]; then
    apt-get update -q >/dev/null
    apt_updated=1
  fi
  DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends "${missing[@]}" >/dev/null
}

# Wine (scripts/lib/wine-run) gives programs code page 932, and reads their
# Japanese arguments, only under a Japanese locale.
ensure_japanese_locale() {
  ensure_packages locales
  locale -a | grep -qi '^ja_JP\.utf-\?8$' && return 0
  sed -i 's/^# *\(ja_JP\.UTF-8 UTF-8\)/\1/' /etc/locale.gen
  grep -q '^ja_JP\.UTF-8 UTF-8' /etc/locale.gen || echo 'ja_JP.UTF-8 UTF-8' >>/etc/locale.gen
  locale-gen >/dev/null
}

# What configuring the tree and building the program need: the compilers and
# CMake, Qt and libxcb, GoogleTest (the tests are configured with the tree)
# and libxxhash-dev, the header of the program's digest.
ensure_program_packages() {
  ensure_packages build-essential cmake ninja-build pkg-config libxcb1-dev libxxhash-dev \
    qt6-base-dev libgl-dev libgtest-dev libgmock-dev
}

# What the Linux build's tests and its benchmarks need beyond that (the
# mingw runtime and libstdc++6 carry the two real program files the
# benchmarks and tests pack and decode; mingw-w64-common the large text file,
# pigz and zstd are the packer benchmark's peers; fd-find and bfs the search
# benchmark's; openbox, with xprop from x11-utils, is the window manager of
# the desktop tests, which read its properties through libxcb; weston and
# qt6-wayland run the program natively on Wayland, and dbus-daemon,
# at-spi2-core and python3-pyatspi read its windows as a screen reader does;
# dosfstools and fusefat make the FAT volume of the robustness tests; Wine,
# under the Japanese locale, makes the prefix in which a desktop test finds
# the game).
ensure_build_packages() {
  ensure_program_packages
  ensure_packages openbox x11-utils libbenchmark-dev liblz4-dev lz4 hyperfine fd-find bfs \
    fonts-ipafont-gothic xvfb xdotool x11-apps imagemagick dosfstools fusefat \
    weston qt6-wayland dbus-daemon at-spi2-core python3-pyatspi gir1.2-atspi-2.0 \
    gcc-mingw-w64-x86-64-win32-runtime libstdc++6 mingw-w64-common pigz zstd wine wine64
  ensure_japanese_locale
}

# What the package checks need beyond the build: the packer's manual page,
# file and dpkg-shlibdeps for the packages' dependencies, lintian,
# desktop-file-validate for the desktop entry, and xprop for the installed
# program's window.
ensure_package_check_packages() {
  ensure_packages help2man file dpkg-dev lintian desktop-file-utils x11-utils
}

# configure <build dir> [cmake options...]: quiet unless it fails, when it
# shows CMake's output.
configure() {
  local dir=$1
  shift
  local log
  if ! log=$(cmake -S "$root" -B "$dir" -G Ninja "$@" 2>&1); then
    printf '%s\n' "$log" >&2
    echo "configuring $dir failed" >&2
    return 1
  fi
}

# configure_and_build <build dir> [cmake options...]
configure_and_build() {
  configure "$@"
  cmake --build "$1" -j "$jobs"
}
