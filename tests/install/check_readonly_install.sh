#!/usr/bin/env bash
# `cmake --install` from a build folder that the installing user may read but
# not write, in a throw-away copy of this machine (an overlay over / in a
# mount namespace of its own, so the machine itself is never touched):
# root installs into /usr and /opt/mirevo while every change to the build
# folder is caught in a layer of its own (which must stay empty), then the
# build folder is made read-only and an ordinary user installs into
# ~/.local. Each install ends with status 0, puts the whole usual set of
# files under its prefix (the same in all three), and pkg-config, asked with
# PKG_CONFIG_PATH naming that prefix, answers with that prefix's folders.
# Then the ordinary user follows the README with nothing it does not say:
# builds a small program with its pkg-config lines against ~/.local and runs
# it, and removes the install with its lines, leaving nothing of it but the
# user's own data folders, which the README's line for them removes too.
#   check_readonly_install.sh SOURCE_DIR BUILD_DIR VERSION BUILT_FILE...   (as root: a mount namespace)
# BUILT_FILEs are the programs and libraries the install takes: a build folder
# that did not make them (a sanitizer build of the test programs) skips this.
set -euo pipefail

USER_NAME=mirevo-installer

fail() { echo "check_readonly_install: $*" >&2; exit 1; }

# The README's fenced code block that holds PATTERN, as it stands.
readme_block() {  # README PATTERN
    awk -v want="$2" '
        /^```/ { if (inside && block ~ want) printf "%s", block; inside = !inside; block = ""; next }
        inside { block = block $0 "\n" }' "$1"
}

# Runs inside "unshare --mount": the overlay, the three installs and their
# checks.
#   check_readonly_install.sh --in-namespace WORK SOURCE_DIR BUILD_DIR LIBDIR VERSION
in_namespace() {
    local work=$1 source=$2 build=$3 libdir=$4 version=$5
    local layer=$work/overlay
    mkdir -p "$layer"
    mount -t tmpfs tmpfs "$layer"
    mkdir "$layer/upper" "$layer/work" "$layer/root" "$layer/build-upper" "$layer/build-work"
    mount -t overlay overlay -o "lowerdir=/,upperdir=$layer/upper,workdir=$layer/work" "$layer/root"
    local root=$layer/root upper=$layer/upper
    mount -t proc proc "$root/proc"
    mount --rbind /dev "$root/dev"
    mount -t tmpfs tmpfs "$root/tmp"
    # The sources read-only; the build folder over a layer of its own that
    # catches every change root's installs make to it.
    mkdir -p "$root$source" "$root$build"
    mount --bind -o ro "$source" "$root$source"
    mount -t overlay overlay -o "lowerdir=$build,upperdir=$layer/build-upper,workdir=$layer/build-work" "$root$build"
    in_root() { chroot "$root" /usr/bin/env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin LANG=C.UTF-8 "$@"; }

    local prefixes=(/usr /opt/mirevo "/home/$USER_NAME/.local")
    local prefix
    for prefix in /usr /opt/mirevo; do
        echo "== as root: cmake --install into $prefix"
        in_root cmake --install "$build" --prefix "$prefix" >"$work/install-${prefix//\//_}.log" 2>&1 ||
            { cat "$work/install-${prefix//\//_}.log"; fail "root's install into $prefix failed"; }
    done
    if (cd "$layer/build-upper" && find . -mindepth 1 | grep .); then
        fail "root's installs wrote the files above into the build folder"
    fi

    echo "== as $USER_NAME: cmake --install into ~/.local from a read-only build folder"
    mount -o remount,ro "$root$build"
    in_root useradd --create-home --shell /bin/sh "$USER_NAME"
    # The folders above the trees may be traversed, as on a shared machine.
    local dir
    for dir in "$source" "$build"; do
        while [ "$dir" != / ]; do
            dir=$(dirname "$dir")
            [[ $(stat -c %a "$root$dir") =~ [1357]$ ]] || chmod o+x "$root$dir"
        done
    done
    in_root runuser -u "$USER_NAME" -- test -r "$build/cmake_install.cmake" ||
        fail "$USER_NAME may not read $build (the build's files are not readable by other users)"
    in_root runuser -u "$USER_NAME" -- touch "$build/probe" 2>/dev/null && fail "$USER_NAME may write the build folder"
    # shellcheck disable=SC2016
    in_root runuser -u "$USER_NAME" -- sh -c 'cd && cmake --install "$0" --prefix "$HOME/.local"' "$build" \
        >"$work/install-user.log" 2>&1 || { cat "$work/install-user.log"; fail "$USER_NAME's install failed"; }
    local uid
    uid=$(in_root id -u "$USER_NAME")
    if (cd "$root${prefixes[2]}" && find . ! -uid "$uid" | grep .); then
        fail "these installed files do not belong to $USER_NAME"
    fi

    # --- The files: the usual ones, the same under every prefix -------------
    local must=(bin/Mirevo bin/mirevo-sensor-sim share/applications/mirevo.desktop
        share/icons/hicolor/128x128/apps/mirevo.png share/man/man1/Mirevo.1.gz share/man/man1/mirevo-sensor-sim.1.gz
        "$libdir/cmake/Mirevo/MirevoConfig.cmake" "$libdir/cmake/Mirevo/MirevoConfigVersion.cmake"
        "$libdir/cmake/Mirevo/MirevoTargets.cmake"
        include/mirevo/sensor_interface/registry/hvq5_api.h include/mirevo/views/height/cloud/kx_common.h
        include/mirevo/gradient_filter/parvex.h)
    local packages=(mirevo mirevo-dev libmirevo-sensor1 libmirevo-cloud1 libparvex1)
    local package library
    for package in "${packages[@]}"; do
        must+=("share/doc/$package/copyright" "share/doc/$package/changelog.gz")
    done
    for library in mirevo_sensor mirevo_cloud Parvex; do
        must+=("$libdir/lib$library.so" "$libdir/lib$library.so.1" "$libdir/lib$library.so.$version")
    done
    for library in sensor cloud parvex; do must+=("$libdir/pkgconfig/mirevo-$library.pc"); done
    local file
    # What root put under /usr is what the overlay's changes hold there.
    (cd "$upper/usr" && find . ! -type d | sed 's|^\./||' | sort) >"$work/files-usr"
    (cd "$root/opt/mirevo" && find . ! -type d | sed 's|^\./||' | sort) >"$work/files-opt"
    (cd "$root${prefixes[2]}" && find . ! -type d | sed 's|^\./||' | sort) >"$work/files-user"
    for file in "${must[@]}"; do
        grep -q -x -F "$file" "$work/files-user" || fail "$file is not installed under ~/.local"
    done
    diff -u "$work/files-opt" "$work/files-usr" || fail "the files under /opt/mirevo (-) and /usr (+) differ"
    diff -u "$work/files-opt" "$work/files-user" || fail "the files under /opt/mirevo (-) and ~/.local (+) differ"
    echo "$(wc -l <"$work/files-user") files under each prefix"

    # --- pkg-config, as the owner of each prefix asks it --------------------
    # /usr's folders are the system's own, which pkg-config leaves out.
    local expected=(
        "-I/usr/include/mirevo -lmirevo_sensor"
        "-I/opt/mirevo/include -I/opt/mirevo/include/mirevo -L/opt/mirevo/$libdir -lmirevo_sensor"
        "-I${prefixes[2]}/include -I${prefixes[2]}/include/mirevo -L${prefixes[2]}/$libdir -lmirevo_sensor")
    local k flags as words
    for k in 0 1 2; do
        prefix=${prefixes[$k]}
        as=()
        [ "$k" = 2 ] && as=(runuser -u "$USER_NAME" --)
        flags=$(in_root "${as[@]}" env PKG_CONFIG_PATH="$prefix/$libdir/pkgconfig" \
            pkg-config --cflags --libs mirevo-sensor) || fail "pkg-config knows no mirevo-sensor under $prefix"
        read -r -a words <<<"$flags"
        flags="${words[*]}"  # one space between flags, none at the end
        [ "$flags" = "${expected[$k]}" ] || fail "pkg-config for $prefix: '$flags', not '${expected[$k]}'"
        echo "$prefix: $flags"
        for library in sensor cloud parvex; do
            [ "$(in_root "${as[@]}" env PKG_CONFIG_PATH="$prefix/$libdir/pkgconfig" \
                pkg-config --variable=pcfiledir "mirevo-$library")" = "$prefix/$libdir/pkgconfig" ] ||
                fail "pkg-config takes mirevo-$library from elsewhere than $prefix"
        done
    done

    # --- The README's program, built by the ordinary user -------------------
    # As on the user's own machine, Mirevo is under ~/.local only: root's
    # files under /usr (in the overlay) go, so that neither the build nor the
    # program can take them from there.
    (cd "$root/usr" && xargs -d '\n' rm -f <"$work/files-usr")
    local home=/home/$USER_NAME lines
    as_user() { in_root runuser -u "$USER_NAME" -- "$@"; }
    lines=$(readme_block "$source/README.md" 'pkg-config --cflags --libs')
    [[ $lines == *"-o myprogram myprogram.cpp "* ]] || fail "the README builds no myprogram from myprogram.cpp: $lines"
    echo "== as $USER_NAME, the README's lines:"
    echo "$lines"
    # shellcheck disable=SC2016
    as_user sh -c 'cat >"$HOME/myprogram.cpp"' <<'PROGRAM'
#include <mirevo/sensor_interface/registry/hvq5_api.h>

#include <cstdio>

int main() { std::printf("invalid height %.1f mm\n", HVQ5_GetZNullDataMM()); }
PROGRAM
    as_user sh -e -c "cd; $lines" >"$work/myprogram-build.log" 2>&1 ||
        { cat "$work/myprogram-build.log"; fail "the README's pkg-config lines did not build the program"; }
    local output
    output=$(as_user sh -c 'cd && ./myprogram' 2>&1) || fail "the README's program does not start: $output"
    [ "$output" = "invalid height -9999.0 mm" ] || fail "the README's program said: $output"
    local found
    found=$(as_user ldd "$home/myprogram" | sed -n 's/^\s*libmirevo_sensor\.so\.1 => \(\S*\).*/\1/p')
    [ "$found" = "$home/.local/$libdir/libmirevo_sensor.so.1" ] || fail "the program takes libmirevo_sensor.so.1 from '$found'"
    echo "./myprogram: $output (libmirevo_sensor.so.1 from $found)"

    # --- The README's removal ----------------------------------------------
    local packages_line
    # shellcheck disable=SC2016
    packages_line=$(grep -o '`sudo apt remove [^`]*`' "$source/README.md" | tr -d '`')
    [ "$packages_line" = "sudo apt remove ${packages[*]}" ] || fail "the README removes other packages: $packages_line"
    lines=$(readme_block "$source/README.md" 'DESTDIR=')
    [[ $lines == *"mktemp -d"* && $lines == *"DESTDIR="*" cmake --install build --prefix ~/.local"* ]] ||
        fail "the README's removal does not list the install into ~/.local in a scratch folder of its own: $lines"
    echo "== as $USER_NAME, from a folder that holds build, the README's lines:"
    echo "$lines"
    # shellcheck disable=SC2016
    as_user sh -c 'mkdir "$HOME/src" && ln -s "$0" "$HOME/src/build"' "$build"
    # Another user's leftover where a fixed scratch name would go: a scratch
    # folder of its own is not disturbed by it.
    mkdir -m 700 "$root/tmp/mirevo-files"
    local scratch_before
    scratch_before=$(ls -A "$root/tmp")
    as_user sh -e -c "cd ~/src; $lines" >"$work/remove.log" 2>&1 ||
        { cat "$work/remove.log"; fail "the README's removal failed"; }
    [ "$(ls -A "$root/tmp")" = "$scratch_before" ] || fail "the README's removal leaves its scratch folder: $(ls -A "$root/tmp")"
    # What the program may have logged stays, in the user's own data folders.
    local left
    left=$(cd "$root$home/.local" && find . -mindepth 1 ! -path ./state ! -path ./state/mirevo ! -path './state/mirevo/*' \
        ! -path ./share ! -path ./share/mirevo ! -path './share/mirevo/*') || fail "$home/.local is gone"
    [ -z "$left" ] || fail "left in ~/.local after the README's removal: $left"
    # Those the README names, with the line that removes them.
    local data_line
    # shellcheck disable=SC2016
    data_line=$(grep -o '`rm -rf ~/.local/state/mirevo ~/.local/share/mirevo`' "$source/README.md" | tr -d '`')
    [ -n "$data_line" ] || fail "the README names no line that removes the user's data folders"
    as_user sh -e -c "cd; $data_line" || fail "the README's removal of the user's data failed"
    left=$(cd "$root$home/.local" && find . ! -type d -o -name '*mirevo*') || fail "$home/.local is gone"
    [ -z "$left" ] || fail "left in ~/.local after removing the user's data too: $left"
    echo "removed: nothing of the install left in ~/.local, the user's data only when asked"
}

if [ "${1:-}" = --in-namespace ]; then
    shift
    in_namespace "$@"
    exit 0
fi

SOURCE_DIR=$(realpath "$1")
BUILD_DIR=$(realpath "$2")
VERSION=$3
shift 3
for built in "$@"; do
    [ -e "$built" ] || fail "$built is not built"
done
LIBDIR=$(sed -n 's/^CMAKE_INSTALL_LIBDIR:[A-Z]*=//p' "$BUILD_DIR/CMakeCache.txt")
[ -n "$LIBDIR" ] || fail "the build names no library folder"
WORK=$(mktemp -d "${TMPDIR:-/tmp}/mirevo-readonly-install.XXXXXX")
if [ "${KEEP_WORK_DIR:-}" = 1 ]; then echo "working folder kept: $WORK"; else trap 'rm -rf "$WORK"' EXIT; fi

unshare --mount --propagation private -- "$0" --in-namespace "$WORK" "$SOURCE_DIR" "$BUILD_DIR" "$LIBDIR" "$VERSION"
echo "check_readonly_install: passed"
