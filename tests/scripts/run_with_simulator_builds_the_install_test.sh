#!/usr/bin/env bash
# The README's order: scripts/run-with-simulator, then `cmake --install build`.
# Runs the script (without a display it stops right after its build step; a
# stand-in ninja records what it was asked to build and builds nothing), then
# asks ninja's own graph whether building that makes every file the install
# takes from the build folder: each such file's commands must be among the
# commands of what the script builds. A file that no build step makes is
# written when the build is configured or installed.
#   run_with_simulator_builds_the_install_test.sh SOURCE_DIR BUILD_DIR
set -uo pipefail
source_dir=$(realpath "$1")
build_dir=$(realpath "$2")
ninja=$(command -v ninja) || { echo "FAILED: no ninja"; exit 1; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

mkdir "$work/bin"
cat >"$work/bin/ninja" <<SHIM
#!/bin/sh
printf '%s\n' "\$@" >"$work/ninja-arguments"
SHIM
chmod +x "$work/bin/ninja"
env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM PATH="$work/bin:$PATH" BUILD_DIR="$build_dir" \
    "$source_dir/scripts/run-with-simulator" >"$work/script-output" 2>&1
[ -s "$work/ninja-arguments" ] || { cat "$work/script-output"; echo "FAILED: the script built nothing"; exit 1; }
# Its targets: what follows -C FOLDER and the -j option.
mapfile -t targets < <(sed -e '1,2d' -e '/^-j/d' "$work/ninja-arguments")
echo "the script builds: ${targets[*]}"
"$ninja" -C "$build_dir" -t commands "${targets[@]}" | sort -u >"$work/built-commands" ||
    { echo "FAILED: ninja knows no target among ${targets[*]}"; exit 1; }

failures=0
checked=0
while IFS= read -r file; do
    relative=${file#"$build_dir"/}
    [[ $relative == */cmake_install.cmake || $relative == *'${'* ]] && continue
    "$ninja" -C "$build_dir" -t query "$relative" >/dev/null 2>&1 || continue
    checked=$((checked + 1))
    missing=$("$ninja" -C "$build_dir" -t commands "$relative" | sort -u | comm -23 - "$work/built-commands")
    if [ -n "$missing" ]; then
        echo "FAILED: cmake --install takes $relative, which the script does not build"
        failures=$((failures + 1))
    fi
done < <(grep -rhoE "\"$build_dir/[^\"]*\"" --include=cmake_install.cmake "$build_dir" | tr -d '"' | sort -u)
[ "$checked" -ge 5 ] || { echo "FAILED: only $checked built files in the install rules (the programs and the libraries)"; exit 1; }
[ "$failures" -eq 0 ] || exit 1
echo "$checked files the install takes from the build, all built by the script"
