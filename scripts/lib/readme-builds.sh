# Builds each command of the README's two build sections as written, in clean
# copies of the source tree under build-readme/, and checks that a build
# with the tests off looks for no test or benchmark package, that every
# package the README names is installed, and that what the configure found
# (compilers, Qt, the project's own finds) comes from those packages. Sourced
# by scripts/test after setup.sh.

readme_work=$root/build-readme

# readme_commands <section title>: the section's indented command lines, with
# continued lines joined and trailing comments cut.
readme_commands() {
  awk -v title="## $1" '
    $0 == title { inside = 1; next }
    /^## / { inside = 0 }
    inside && /^    / {
      part = substr($0, 5)
      if (line != "") sub(/^ +/, "", part)
      line = line part
      if (line ~ /\\$/) { sub(/ *\\$/, " ", line); next }
      sub(/ +#.*$/, "", line)
      print line
      line = ""
    }' "$root/README.md"
}

# readme_packages <section title>: the Debian packages the section names, the
# words in backticks of its "It needs Debian's ..." sentence that are not
# paths.
readme_packages() {
  awk -v title="## $1" '
    $0 == title { inside = 1; next }
    /^## / { inside = 0 }
    inside && /^It needs Debian/ { sentence = 1 }
    inside && sentence { text = text " " $0; if ($0 ~ /:$/) sentence = 0 }
    END {
      while (match(text, /`[^`]*`/)) {
        print substr(text, RSTART + 1, RLENGTH - 2)
        text = substr(text, RSTART + RLENGTH)
      }
    }' "$root/README.md" | tr ' ' '\n' | grep -v -e / -e '^$'
}

# The packages of the sections checked so far, and everything installed that
# they depend on.
readme_named=
readme_closure=

# use_readme_packages <section title>: each package the section names is
# installed (a misspelt or vanished name shows here); adds them to the
# packages that the configures' finds may come from.
use_readme_packages() {
  local packages package
  packages=$(readme_packages "$1")
  [ -n "$packages" ] || { echo "the README's section $1 names no package" >&2; return 1; }
  for package in $packages; do
    dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q 'install ok installed' || {
      echo "the README names the package $package, which is not installed" >&2
      return 1
    }
  done
  readme_named="$readme_named $packages"
  # shellcheck disable=SC2086
  readme_closure=$(apt-cache depends --recurse --installed --no-recommends --no-suggests --no-conflicts \
    --no-breaks --no-replaces --no-enhances $readme_named | grep -v '^ ' | sort -u)
}

# check_found_in_readme_packages <build dir>: the compilers, the build tool,
# Qt and the project's own finds in the cache come from the packages of the
# README's sections used so far, so that a fresh machine with only those has
# them.
check_found_in_readme_packages() {
  local name path owners owner
  while IFS='=' read -r name path; do
    # The program file or container to embed is the maker's, no find.
    case $name in UPDATER_PAYLOAD | UPDATER_CONTAINER) continue ;; esac
    # Paths inside the tree, such as the Wine prefix in the build folder, are
    # the build's own.
    case $path in "$root"/*) continue ;; esac
    # A path no package holds is a link of the alternatives system, as
    # /usr/bin/c++: its target is.
    owners=$({ dpkg-query -S "$path" || dpkg-query -S "$(realpath "$path")"; } 2>/dev/null |
      sed 's|: /.*||; s|, |\n|g; s|:[a-z0-9]*$||mg')
    for owner in $owners; do
      grep -qx "${owner%%:*}" <<<"$readme_closure" && continue 2
    done
    echo "the configure of $1 found $name=$path in ${owners:-no package}, which the README's packages do not bring" >&2
    return 1
  done < <(sed -n -E 's/^(UPDATER_[A-Z0-9_]+|Qt6[A-Za-z]*_DIR|CMAKE_[A-Z]+_COMPILER|CMAKE_MAKE_PROGRAM):(FILEPATH|PATH)=(\/.*)$/\1=\3/p' "$1/CMakeCache.txt")
}

# clean_copy <folder>: the working tree's files that git tracks or would
# track, without any build folder.
clean_copy() {
  rm -rf "$1"
  mkdir -p "$1"
  git -C "$root" ls-files -z --cached --others --exclude-standard |
    tar -C "$root" --null -T - --ignore-failed-read -cf - 2>/dev/null | tar -C "$1" -xf -
}

# run_readme_command <copy> <command> [<payload> <container>]: one command in
# the copy, with the README's example paths replaced; an install goes into a
# staging folder of the copy.
run_readme_command() {
  local copy=$1 command=$2
  command=${command//\/path\/to\/luvanela2.exe/$root/resources/demo/luvanela2.exe}
  command=${command//\/path\/to\/payload.qz/${3:-}}
  echo "\$ $command"
  (cd "$copy" && export DESTDIR=$copy/staging CMAKE_BUILD_PARALLEL_LEVEL=$jobs && eval "$command" >"$copy/last-command.log" 2>&1) || {
    cat "$copy/last-command.log" >&2
    echo "README command failed in $copy: $command" >&2
    return 1
  }
  case $command in
    cmake\ -S*)
      local dir
      dir=$(sed -n 's/.* -B \([^ ]*\).*/\1/p' <<<"$command")
      if grep -E '^(GTest_DIR|benchmark_DIR|LZ4_LIBRARY|LZ4_INCLUDE_DIR)[:=]' "$copy/$dir/CMakeCache.txt"; then
        echo "the build in $copy/$dir looked for a test or benchmark package" >&2
        return 1
      fi
      check_found_in_readme_packages "$copy/$dir" || return 1
      ;;
  esac
}

# run_readme_section <copy> <section title> <configure line number>: the
# section's one configure command of that number and its other commands.
run_readme_section() {
  local copy=$1 title=$2 variant=$3 container=${4:-}
  local configures=0 command
  while IFS= read -r command; do
    case $command in
      cmake\ -S*)
        configures=$((configures + 1))
        [ "$configures" = "$variant" ] || continue
        ;;
    esac
    run_readme_command "$copy" "$command" "$container" || return 1
  done < <(readme_commands "$title")
}

# The README's builds: the Linux build for a program file (copy a, followed
# by the Windows build that uses its packer) and for a ready container (copy
# b, embedding copy a's container). Leaves the packages in $readme_work/a/.
test_readme_builds() {
  local linux="Building an updater for a real program file" windows="The Windows build"
  use_readme_packages "$linux" || return 1
  clean_copy "$readme_work/a"
  run_readme_section "$readme_work/a" "$linux" 1 || return 1
  clean_copy "$readme_work/b"
  run_readme_section "$readme_work/b" "$linux" 2 "$readme_work/a/build/resources/payload.qz" || return 1
  for copy in a b; do
    [ -x "$readme_work/$copy/build/SETUP" ] || { echo "no SETUP in $readme_work/$copy/build" >&2; return 1; }
    [ -x "$readme_work/$copy/staging/usr/local/bin/SETUP" ] || { echo "cmake --install left no SETUP" >&2; return 1; }
  done
  if [ "${UPDATER_SKIP_WINDOWS:-0}" = 1 ]; then
    echo "(the Windows build skipped: UPDATER_SKIP_WINDOWS=1)"
    return 0
  fi
  use_readme_packages "$windows" || return 1
  run_readme_section "$readme_work/a" "$windows" 1 || return 1
  local zip listing
  zip=$(ls "$readme_work"/a/build-windows/packages/*.zip)
  listing=$(cmake -E tar tf "$zip")
  echo "$(basename "$zip"): $listing"
  [ "$listing" = SETUP.exe ] || { echo "the Windows package holds more or less than SETUP.exe" >&2; return 1; }
}

# The README's build for a program file, and the Windows build, once more in
# another clean copy ($readme_work/c), after test_readme_builds: every
# artefact is byte for byte the one of copy a.
test_repeat_builds() {
  local linux="Building an updater for a real program file" windows="The Windows build"
  clean_copy "$readme_work/c"
  run_readme_section "$readme_work/c" "$linux" 1 || return 1
  local artefacts=(build/SETUP build/qzpack) artefact status=0
  if [ "${UPDATER_SKIP_WINDOWS:-0}" != 1 ]; then
    run_readme_section "$readme_work/c" "$windows" 1 || return 1
    artefacts+=(build-windows/SETUP.exe)
  fi
  for artefact in "$readme_work"/a/build/packages/*.deb "$readme_work"/a/build-windows/packages/*.zip; do
    [ -e "$artefact" ] && artefacts+=("${artefact#"$readme_work"/a/}")
  done
  for artefact in "${artefacts[@]}"; do
    if cmp "$readme_work/a/$artefact" "$readme_work/c/$artefact"; then
      echo "$artefact: the same in both copies, sha256 $(sha256sum <"$readme_work/c/$artefact" | cut -c1-16)"
    else
      status=1
    fi
  done
  return "$status"
}
