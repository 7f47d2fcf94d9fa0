#!/usr/bin/env bash
# The .deb as a Debian system takes it: built by CPack, its files and run-time dependencies listed,
# lintian without errors, then installed into an empty root of its own with dpkg --root, a host built
# against what it installed, and removed again without leaving a file behind.
set -euo pipefail
BUILD="${BUILD_DIR:?}"
ROOT="$(pwd)"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
fail() { echo "debian package: $*" >&2; exit 1; }

cpack --config "$BUILD/CPackConfig.cmake" -G DEB -B "$work/out" >"$work/cpack.log" 2>&1 ||
    { cat "$work/cpack.log"; fail "cpack failed"; }
deb="$(ls "$work"/out/*.deb)"
package="$(dpkg-deb -f "$deb" Package)"
viewer=0
[ -x "$BUILD/zeridodo/Zeridodo" ] && viewer=1

# ---- contents and dependencies ------------------------------------------------------------------
dpkg-deb --contents "$deb" | awk '{print $6}' | sed 's|^\./|/|' >"$work/contents"
expect_file() { grep -Eqx "$1" "$work/contents" || fail "the package lacks $1"; }
lib='/usr/lib(/[^/]+)?'
expect_file "$lib/libNexolink\.so\.1\.0\.0"
expect_file "$lib/libNexolink\.so\.1"
expect_file "$lib/libNexolink\.so"
expect_file "$lib/cmake/Nexolink/NexolinkConfig\.cmake"
expect_file "$lib/cmake/Nexolink/NexolinkConfigVersion\.cmake"
expect_file "$lib/pkgconfig/nexolink\.pc"
expect_file "/usr/include/nexolink\.h"
expect_file "/usr/bin/Filbind"
expect_file "/usr/share/doc/$package/copyright"
expect_file "/usr/share/doc/$package/changelog\.gz"
if [ "$viewer" -eq 1 ]; then
    expect_file "/usr/bin/Zeridodo"
    expect_file "/usr/share/applications/arventa-zeridodo\.desktop"
    expect_file "/usr/share/icons/hicolor/scalable/apps/arventa-zeridodo\.svg"
fi
if grep -Eq '^/usr/local|_CPack_Packages|/build/' "$work/contents"; then
    fail "files outside the package's own paths"
fi

depends="$(dpkg-deb -f "$deb" Depends)"
echo "Depends: $depends"
wanted=(libc6 libstdc++6)
[ "$viewer" -eq 1 ] && wanted+=(libqt6core6 libqt6widgets6 libqcustomplot2.1-qt6 libqt6svg6)
tr ',' '\n' <<<"$depends" | sed 's/^ *//; s/ .*//' >"$work/depends"
for dependency in "${wanted[@]}"; do
    grep -qxF "$dependency" "$work/depends" || fail "Depends lacks $dependency"
done
dpkg-deb --ctrl-tarfile "$deb" | tar -xO ./shlibs | grep -qx "libNexolink 1 $package (>= .*)" ||
    fail "no shlibs entry for libNexolink.so.1"

# ---- lintian ------------------------------------------------------------------------------------
lintian_options=(--fail-on error)
[ "$(id -u)" -eq 0 ] && lintian_options+=(--allow-root)
lintian "${lintian_options[@]}" "$deb" || fail "lintian reports errors"

# ---- install into an empty root, use, remove ------------------------------------------------------
root="$work/root"
mkdir -p "$root/var/lib/dpkg/info" "$root/var/lib/dpkg/updates" "$root/var/lib/dpkg/triggers"
touch "$root/var/lib/dpkg/status"
# The root has no shell or ldconfig of its own: the maintainer scripts run outside it, and the ldconfig
# they call is a stand-in, so that the host's linker cache stays as it is.
mkdir "$work/stand-in"
printf '#!/bin/sh\nexit 0\n' >"$work/stand-in/ldconfig"
chmod +x "$work/stand-in/ldconfig"
in_root() {
    PATH="$work/stand-in:$PATH" dpkg --root="$root" --force-not-root --force-script-chrootless --force-depends "$@"
}
in_root -i "$deb" >"$work/dpkg.log" 2>&1 || { cat "$work/dpkg.log"; fail "dpkg could not install the package"; }
dpkg-query --admindir="$root/var/lib/dpkg" -W -f='${Status}' "$package" | grep -q "install ok installed" ||
    fail "the package is not installed"
while read -r path; do
    [ -e "$root$path" ] || [ -L "$root$path" ] || fail "$path was not installed"
done < <(grep -v '/$' "$work/contents")

# The packaged library and its pkg-config file serve a host as they are.
pc="$(find "$root/usr/lib" -name nexolink.pc)"
PKG_CONFIG_PATH="$(dirname "$pc")"
export PKG_CONFIG_PATH
read -r -a flags <<<"$(pkg-config --cflags --libs nexolink)"
cc -std=c11 -o "$work/lq_queue" "$ROOT/docs/examples/lq_queue.c" "${flags[@]}" -pthread \
    -Wl,-rpath,"$(pkg-config --variable=libdir nexolink)" || fail "a host does not build against the package"
"$work/lq_queue" || fail "a host does not run against the package"

in_root --purge "$package" >"$work/dpkg.log" 2>&1 || { cat "$work/dpkg.log"; fail "dpkg could not remove the package"; }
left="$(find "$root" -path "$root/var/lib/dpkg" -prune -o \( -type f -o -type l \) -print)"
[ -z "$left" ] || fail "files left after removal: $left"

echo "debian package: ok ($(basename "$deb"))"
