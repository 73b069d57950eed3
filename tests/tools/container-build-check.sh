#!/usr/bin/env bash
# container-build-check.sh <source dir> <qzpack> <work dir>
# A build given a ready container (UPDATER_CONTAINER) has the packer check it
# before anything embeds it: a sound container builds; one whose declared
# size does not use up its stream stops the build with the packer's reason,
# whether it was given so or changed so after configuring; mended, it builds.
set -euo pipefail
source=$1 qzpack=$2 work=$3
rm -rf "$work"
mkdir -p "$work"
log=$work/log
reason="the decoded-size field does not match the stream"

"$qzpack" pack "$source/resources/demo/luvanela2.exe" "$work/good.qz" >/dev/null
cp "$work/good.qz" "$work/bad.qz"
printf '\xe8\x03\x00' | dd of="$work/bad.qz" bs=1 seek=2 conv=notrunc status=none  # declares 1,000 bytes

configure() {
  cmake -S "$source" -B "$work/build" -G Ninja -DUPDATER_BUILD_GUI=OFF -DUPDATER_BUILD_BENCH=OFF \
    -DQZPACK_EXECUTABLE="$qzpack" -DUPDATER_CONTAINER="$1" >"$log" 2>&1 || { cat "$log"; exit 1; }
}
builds() { cmake --build "$work/build" --target updater_payload_container >"$log" 2>&1; }
expect_builds() {
  builds || { cat "$log"; echo "FAILED: $1 did not build"; exit 1; }
}
expect_refused() {
  if builds; then
    cat "$log"
    echo "FAILED: $1 built"
    exit 1
  fi
  grep -qF "$reason" "$log" || { cat "$log"; echo "FAILED: $1 stopped the build without naming why"; exit 1; }
}

configure "$work/bad.qz"
expect_refused "a container declaring 1,000 of its bytes"

cp "$work/good.qz" "$work/shipped.qz"
configure "$work/shipped.qz"
expect_builds "a sound container"
cp "$work/bad.qz" "$work/shipped.qz"
expect_refused "a container damaged after configuring"
cp "$work/good.qz" "$work/shipped.qz"
expect_builds "the mended container"
echo "the build checks its container"
