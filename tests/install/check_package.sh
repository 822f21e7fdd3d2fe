#!/usr/bin/env bash
# Builds the Debian packages of the build (cpack -G DEB, into a temporary
# folder) and inspects them as a Debian maintainer would: contents (programs,
# manual pages, a desktop entry that desktop-file-validate passes, icon, each
# library in a package named after its SONAME in the multiarch folder,
# headers, CMake and pkg-config files in -dev, every package's copyright and
# changelog), control data (dependencies from the linked libraries, shlibs, an
# ldconfig trigger and no maintainer scripts), lintian (any error fails), and
# that apt resolves them. Then it
# installs them with apt into a throw-away copy of this machine (an overlay
# over / in a mount namespace of its own, so the machine itself is never
# touched), starts Mirevo from PATH as an ordinary user (offscreen, in a
# network namespace of its own: its connection dialog searches), checks that
# its logs landed in that user's state folder and nothing under /usr, removes
# the packages with apt and checks that nothing of them is left. Last, Mirevo
# extracted from its package (dpkg-deb -x) shows its main window on a virtual
# X server.
#   check_package.sh BUILD_DIR BUILT_FILE...   (as root: mount and network namespaces)
# BUILT_FILEs are the programs and libraries the packages take: a build folder
# that did not make them (a sanitizer build of the test programs) skips this.
set -euo pipefail

fail() { echo "check_package: $*" >&2; exit 1; }

PACKAGES=(mirevo mirevo-dev libmirevo-sensor1 libmirevo-cloud1 libparvex1)
USER_NAME=mirevo-user

# Runs inside "xvfb-run -a unshare -n": starts Mirevo and waits for its main
# window (title in either language) with a deadline.
#   check_package.sh --show-window ROOT WORK
if [ "${1:-}" = --show-window ]; then
    root=$2 work=$3
    mkdir -p "$work/run"
    cd "$work/run"
    HOME="$work/run" PUBLIC="$work/run/public" XDG_CONFIG_HOME="$work/run/config" XDG_DATA_HOME="$work/run/data" \
        QT_QPA_PLATFORM=xcb "$root/usr/bin/Mirevo" >"$work/mirevo.log" 2>&1 &
    mirevo=$!
    shown=0
    for _ in $(seq 600); do
        if xwininfo -root -tree 2>/dev/null | grep -q -E '"(3D Profile Sensor Software|3D轮廓测量传感器软件)": \("Mirevo" "Mirevo"\)'; then
            shown=1
            break
        fi
        kill -0 "$mirevo" 2>/dev/null || break
        sleep 0.1
    done
    kill "$mirevo" 2>/dev/null || true
    wait "$mirevo" 2>/dev/null || true
    if [ "$shown" != 1 ]; then
        tail -n 30 "$work/mirevo.log" >&2
        fail "Mirevo from the extracted package showed no main window"
    fi
    echo "Mirevo from $root showed its main window"
    exit 0
fi

# Runs inside "unshare --mount --net": the packages installed, used and
# removed in an overlay over / whose changes go to a tmpfs and vanish with the
# namespace; no network (apt finds every dependency installed, and Mirevo's
# connection dialog searches).
#   check_package.sh --installed WORK PACKAGE_DIR
if [ "${1:-}" = --installed ]; then
    work=$2 debs=$3
    layer=$work/overlay
    mkdir -p "$layer"
    mount -t tmpfs tmpfs "$layer"
    mkdir "$layer/upper" "$layer/work" "$layer/root"
    mount -t overlay overlay -o "lowerdir=/,upperdir=$layer/upper,workdir=$layer/work" "$layer/root"
    root=$layer/root upper=$layer/upper
    mount -t proc proc "$root/proc"
    mount --rbind /dev "$root/dev"
    mount -t tmpfs tmpfs "$root/tmp"
    mkdir "$root/tmp/debs"
    cp "$debs"/*.deb "$root/tmp/debs/"
    in_root() { chroot "$root" /usr/bin/env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin LANG=C.UTF-8 \
        DEBIAN_FRONTEND=noninteractive "$@"; }

    echo "== apt install (in the overlay)"
    in_root sh -c 'apt-get install -y /tmp/debs/*.deb' >"$work/apt-install.log" 2>&1 ||
        { cat "$work/apt-install.log"; fail "apt could not install the packages"; }
    for package in "${PACKAGES[@]}"; do
        [ "$(in_root dpkg-query -W -f='${db:Status-Abbrev}' "$package")" = "ii " ] || fail "$package is not installed"
    done
    [[ $(in_root ldconfig -p) == *"libmirevo_sensor.so.1 "* ]] || fail "the ldconfig trigger did not run"

    echo "== Mirevo from PATH as $USER_NAME (offscreen)"
    in_root useradd --create-home --shell /bin/sh "$USER_NAME"
    home=$root/home/$USER_NAME
    state=$home/.local/state/mirevo
    # As a desktop starts it: in the home folder, by name from PATH.
    in_root runuser -u "$USER_NAME" -- \
        sh -c 'echo $$ >/tmp/mirevo.pid; cd && QT_QPA_PLATFORM=offscreen exec Mirevo' >"$work/installed-mirevo.log" 2>&1 &
    runner=$!
    logged=0
    for _ in $(seq 600); do
        if compgen -G "$state/logs/*.log" >/dev/null; then
            logged=1
            break
        fi
        kill -0 "$runner" 2>/dev/null || break
        sleep 0.1
    done
    [ -s "$root/tmp/mirevo.pid" ] && kill "$(cat "$root/tmp/mirevo.pid")" 2>/dev/null || true
    wait "$runner" 2>/dev/null || true
    if [ "$logged" != 1 ]; then
        cat "$work/installed-mirevo.log" >&2
        find "$upper" -path "$upper/var" -prune -o \( -name logs -o -name zpsdk \) -print >&2
        fail "the installed Mirevo kept no log in $USER_NAME's state folder"
    fi
    grep -q "ChangeChinese\|ChangeEnglish" "$state"/logs/*.log || fail "the GUI log lacks the start-up lines"
    [ "$(in_root stat -c %U "/home/$USER_NAME/.local/state/mirevo/logs")" = "$USER_NAME" ] || fail "the log folder does not belong to $USER_NAME"
    if grep -i "cannot" "$work/installed-mirevo.log"; then fail "Mirevo could not write a log"; fi

    # The interface's run log, from a program of another party built against
    # the installed libmirevo_sensor (through its pkg-config file): a connect
    # where no sensor listens is logged.
    cat >"$root/tmp/probe.cpp" <<'PROBE'
#include <mirevo/sensor_interface/registry/hvq5_api.h>

#include <cstdint>

int main() {
    if (HVQ5_Initialize() != 0) return 1;
    uint8_t loopback[4] = {127, 0, 0, 1};
    return HVQ5_2_EthernetOpen(0, loopback) == 0 ? 1 : 0;
}
PROBE
    in_root sh -c 'c++ -std=c++17 -o /tmp/probe /tmp/probe.cpp $(pkg-config --cflags --libs mirevo-sensor)' ||
        fail "a program cannot be built against the installed mirevo-dev"
    ip link set lo up
    in_root runuser -u "$USER_NAME" -- sh -c 'cd && /tmp/probe' >"$work/probe.log" 2>&1 ||
        { cat "$work/probe.log"; fail "the probe of the installed interface failed"; }
    grep -q -F 'connect[0] to 127.0.0.1:7 failed' "$state"/zpsdk/runlog/*_runlog.txt ||
        fail "the installed interface kept no run log in $USER_NAME's state folder"
    if grep -i "cannot" "$work/probe.log"; then fail "the interface could not write its run log"; fi
    if find "$upper" -path "$upper/var" -prune -o -path "$upper/home" -prune -o \( -name logs -o -name zpsdk \) -print | grep .; then
        fail "logs written outside the user's state folder"
    fi
    echo "logged to $(find "$state" -type f | sed "s|^$root||" | tr '\n' ' ')"

    echo "== apt remove (in the overlay)"
    in_root apt-get remove -y "${PACKAGES[@]}" >"$work/apt-remove.log" 2>&1 ||
        { cat "$work/apt-remove.log"; fail "apt could not remove the packages"; }
    if in_root dpkg-query -W -f='${db:Status-Abbrev} ${Package}\n' "${PACKAGES[@]}" 2>/dev/null | grep .; then
        fail "apt remove left these packages known to dpkg"
    fi
    # What is left of them in the overlay's changes: nothing but dpkg's and
    # apt's records, the caches that other packages' triggers wrote again
    # (without Mirevo in them), the new user and that user's own files. The
    # caches: ldconfig's, mailcap's (update-mime reads the desktop entries),
    # the icon theme's (gtk-update-icon-cache) and the desktop entries' MIME
    # types (update-desktop-database, of desktop-file-utils); each is written
    # only where its package is installed.
    caches=(./etc/ld.so.cache ./etc/mailcap ./usr/share/icons/hicolor/icon-theme.cache
        ./usr/share/applications/mimeinfo.cache)
    left=$(cd "$upper" && find . ! -type d \
        ! -path './var/lib/dpkg/*' ! -path './var/lib/apt/*' ! -path './var/cache/*' ! -path './var/log/*' \
        ! -path "./home/$USER_NAME/*" ! -path './etc/*passwd*' ! -path './etc/*group*' ! -path './etc/*shadow*' \
        ! -path './etc/subuid*' ! -path './etc/subgid*' ! -path './etc/.pwd.lock' ! -path './tmp/*' ! -path './root/*' |
        grep -v -x -F "${caches[@]/#/-e}" || true)
    [ -z "$left" ] || fail "left behind after apt remove: $left"
    for cache in "${caches[@]}"; do
        if [ -e "$upper/$cache" ] && grep -a -q -i mirevo "$upper/$cache"; then fail "$cache still names Mirevo"; fi
    done
    if find "$upper" -path "$upper/var" -prune -o -path "$upper/home" -prune -o -iname '*mirevo*' -print | grep .; then
        fail "files named after Mirevo are left outside the home folder"
    fi
    echo "installed, used and removed: nothing left"
    exit 0
fi

BUILD_DIR=$(realpath "$1")
shift
for built in "$@"; do
    [ -e "$built" ] || fail "$built is not built"
done
WORK=$(mktemp -d "${TMPDIR:-/tmp}/mirevo-package.XXXXXX")
if [ "${KEEP_WORK_DIR:-}" = 1 ]; then echo "working folder kept: $WORK"; else trap 'rm -rf "$WORK"' EXIT; fi

echo "== cpack -G DEB"
cpack --config "$BUILD_DIR/CPackConfig.cmake" -G DEB -B "$WORK/packages" >"$WORK/cpack.log" 2>&1 ||
    { cat "$WORK/cpack.log"; fail "cpack failed"; }
for package in "${PACKAGES[@]}"; do
    found=("$WORK"/packages/"${package}"_*.deb)
    [ -e "${found[0]}" ] && [ ${#found[@]} -eq 1 ] || fail "expected one $package package: $(ls "$WORK/packages")"
done
[ "$(find "$WORK/packages" -maxdepth 1 -name '*.deb' | wc -l)" -eq ${#PACKAGES[@]} ] ||
    fail "packages beyond ${PACKAGES[*]}: $(ls "$WORK/packages")"
deb() { echo "$WORK"/packages/"$1"_*.deb; }
runtime=$(deb mirevo) dev=$(deb mirevo-dev)
version=$(dpkg-deb -f "$runtime" Version)
LIBDIR=usr/lib/$(dpkg-architecture -qDEB_HOST_MULTIARCH)
declare -A LIBRARY_PACKAGE=([mirevo_sensor]=libmirevo-sensor1 [mirevo_cloud]=libmirevo-cloud1 [Parvex]=libparvex1)

# --- Contents -------------------------------------------------------------------
for package in "${PACKAGES[@]}"; do
    dpkg-deb -c "$(deb "$package")" | awk '{ $1 = $2 = $3 = $4 = $5 = ""; sub(/^ +/, ""); print }' >"$WORK/$package.list"
done
has() {  # PACKAGE ENTRY
    grep -q -x -F -e "$2" "$WORK/$1.list" || { cat "$WORK/$1.list"; fail "$1 lacks $2"; }
}
for entry in ./usr/bin/Mirevo ./usr/bin/mirevo-sensor-sim ./usr/share/applications/mirevo.desktop \
    ./usr/share/icons/hicolor/128x128/apps/mirevo.png ./usr/share/man/man1/Mirevo.1.gz \
    ./usr/share/man/man1/mirevo-sensor-sim.1.gz; do
    has mirevo "$entry"
done
for library in "${!LIBRARY_PACKAGE[@]}"; do
    package=${LIBRARY_PACKAGE[$library]}
    has "$package" "./$LIBDIR/lib$library.so.$version"
    has "$package" "./$LIBDIR/lib$library.so.1 -> lib$library.so.$version"
    has mirevo-dev "./$LIBDIR/lib$library.so -> lib$library.so.1"
    if grep -v -e "^./$LIBDIR/lib$library.so" -e '^./usr/share/doc/' -e '/$' "$WORK/$package.list"; then
        fail "$package holds more than lib$library"
    fi
done
for entry in ./usr/include/mirevo/sensor_interface/registry/hvq5_api.h ./usr/include/mirevo/views/height/cloud/kx_common.h \
    ./usr/include/mirevo/gradient_filter/parvex.h "./$LIBDIR/cmake/Mirevo/MirevoConfig.cmake" \
    "./$LIBDIR/pkgconfig/mirevo-sensor.pc" "./$LIBDIR/pkgconfig/mirevo-cloud.pc" "./$LIBDIR/pkgconfig/mirevo-parvex.pc"; do
    has mirevo-dev "$entry"
done
if grep -E '/include/|\.pc$|/cmake/|\.so$|\.so\.' "$WORK/mirevo.list"; then fail "library or development files in mirevo"; fi
for package in "${PACKAGES[@]}"; do
    has "$package" "./usr/share/doc/$package/copyright"
    has "$package" "./usr/share/doc/$package/changelog.gz"
done

# --- Control data -----------------------------------------------------------------
for package in "${PACKAGES[@]}"; do dpkg-deb -I "$(deb "$package")" control; done
depends=$(dpkg-deb -f "$runtime" Depends)
for needed in 'libc6' 'libstdc\+\+6' 'libqt5widgets5' 'libqt5charts5' 'libqcustomplot[0-9.]+' 'libvtk9[0-9.]*-qt' \
    'libpcl-common[0-9.]+' 'libpcl-io[0-9.]+' 'libopencv-core[0-9]+' 'libopencv-imgproc[0-9]+' \
    'libopencv-imgcodecs[0-9]+'; do
    grep -q -E "(^|, )$needed( |,|$)" <<<"$depends" || fail "mirevo does not depend on $needed: $depends"
done
recommends=$(dpkg-deb -f "$runtime" Recommends)
for needed in "libmirevo-sensor1 \(= $version\)" "libmirevo-cloud1 \(= $version\)" "libparvex1 \(= $version\)" \
    'qttranslations5-l10n'; do
    grep -q -E "(^|, )$needed( |,|$)" <<<"$recommends" || fail "mirevo does not recommend $needed: $recommends"
done
grep -q -E '(^|, )libgomp1( |,|$)' <<<"$(dpkg-deb -f "$(deb libparvex1)" Depends)" || fail "libparvex1 does not depend on libgomp1"
dev_depends=$(dpkg-deb -f "$dev" Depends)
for library in "${!LIBRARY_PACKAGE[@]}"; do
    package=${LIBRARY_PACKAGE[$library]}
    [[ $dev_depends == *"$package (= $version)"* ]] || fail "mirevo-dev does not depend on $package $version"
    dpkg-deb -e "$(deb "$package")" "$WORK/control-$package"
    grep -q -x "lib$library 1 $package (= $version)" "$WORK/control-$package/shlibs" || fail "$package's shlibs lacks lib$library"
    grep -q -x 'activate-noawait ldconfig' "$WORK/control-$package/triggers" || fail "$package has no ldconfig trigger"
done
# No maintainer scripts: removing a package then leaves nothing for a purge.
for package in "${PACKAGES[@]}"; do
    dpkg-deb -e "$(deb "$package")" "$WORK/scripts-$package"
    for script in preinst postinst prerm postrm config; do
        [ ! -e "$WORK/scripts-$package/$script" ] || fail "$package has a $script script"
    done
done

# --- lintian ------------------------------------------------------------------------
echo "== lintian"
status=0
lintian --fail-on error --tag-display-limit 0 "$WORK"/packages/*.deb >"$WORK/lintian.log" 2>&1 || status=$?
grep -v 'running with root privileges' "$WORK/lintian.log" || echo "lintian: no errors, no warnings"
if [ "$status" -ne 0 ] || grep -q '^E: ' "$WORK/lintian.log"; then fail "lintian found errors"; fi

# --- apt resolves the dependencies (nothing installed) ----------------------------
apt-get install --simulate "$WORK"/packages/*.deb >"$WORK/apt.log" 2>&1 || { cat "$WORK/apt.log"; fail "apt cannot install the packages"; }
for package in "${PACKAGES[@]}"; do
    grep -q "^Inst $package " "$WORK/apt.log" || { cat "$WORK/apt.log"; fail "apt would not install $package"; }
done

# --- Installed, used as an ordinary user, removed -----------------------------------
unshare --mount --net --propagation private -- "$0" --installed "$WORK" "$WORK/packages"

# --- The extracted package ----------------------------------------------------------
ROOT=$WORK/root
dpkg-deb -x "$runtime" "$ROOT"
desktop=$ROOT/usr/share/applications/mirevo.desktop
# desktop-file-validate reports errors, warnings and hints alike: any of them fails.
command -v desktop-file-validate >/dev/null || fail "desktop-file-validate is missing (desktop-file-utils, scripts/install-deps)"
validation=$(desktop-file-validate "$desktop" 2>&1) || fail "the desktop entry is not valid: $validation"
[ -z "$validation" ] || fail "desktop-file-validate: $validation"
if ! grep -q -x 'Exec=Mirevo' "$desktop" || ! grep -q -x 'Icon=mirevo' "$desktop"; then
    fail "the desktop entry does not start Mirevo with its icon"
fi
categories=$(sed -n 's/^Categories=//p' "$desktop")
[[ ";$categories" == *";Science;"* && ";$categories" == *";Engineering;"* ]] || fail "desktop categories: $categories"
for library in "${!LIBRARY_PACKAGE[@]}"; do
    dpkg-deb -x "$(deb "${LIBRARY_PACKAGE[$library]}")" "$ROOT"
    soname=$(readelf -d "$ROOT/$LIBDIR/lib$library.so.$version" | sed -n 's/.*(SONAME).*\[\(.*\)\]/\1/p')
    [ "$soname" = "lib$library.so.1" ] || fail "lib$library has the SONAME '$soname'"
done
echo "== Mirevo from the extracted package"
xvfb-run -a unshare -n -- "$0" --show-window "$ROOT" "$WORK"
echo "check_package: passed"
