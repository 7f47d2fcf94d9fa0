#!/usr/bin/env bash
# The Windows zip as a host programmer of the suite gets it: built by CPack from the mingw build, its
# files listed, the DLL needing only system DLLs, and two of the host guide's examples built against the
# unpacked zip (one through the import library, one looking up the decorated names) and run under Wine.
set -euo pipefail
MINGW="${MINGW_BUILD_DIR:-$(pwd)/build/mingw}"
ROOT="$(pwd)"
export WINEPREFIX="${WINEPREFIX:-$ROOT/build/wineprefix}" WINEDEBUG="${WINEDEBUG:--all}"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
fail() { echo "windows zip: $*" >&2; exit 1; }

[ -f "$MINGW/CPackConfig.cmake" ] || fail "no mingw build in $MINGW"
cpack --config "$MINGW/CPackConfig.cmake" -G ZIP -B "$work/out" >"$work/cpack.log" 2>&1 ||
    { cat "$work/cpack.log"; fail "cpack failed"; }
zip="$(ls "$work"/out/*.zip)"
mkdir "$work/kit"
(cd "$work/kit" && cmake -E tar xf "$zip")
for file in bin/Nexolink.dll bin/Filbind.exe include/nexolink.h lib/libNexolink.dll.a lib/Nexolink.def; do
    [ -f "$work/kit/$file" ] || fail "the zip lacks $file"
done
cmp -s "$work/kit/include/nexolink.h" "$ROOT/include/nexolink.h" || fail "nexolink.h is not the interface header"

# imported_dlls FILE: the DLLs that FILE loads, in lower case.
imported_dlls() { i686-w64-mingw32-objdump -p "$1" | sed -n 's/^\s*DLL Name: //p' | tr '[:upper:]' '[:lower:]' | sort -u; }
system_dlls='^(kernel32|user32|advapi32|ws2_32|msvcrt|ntdll|shell32|ole32|bcrypt)\.dll$'
for binary in bin/Nexolink.dll bin/Filbind.exe; do
    extra="$(imported_dlls "$work/kit/$binary" | grep -Ev "$system_dlls" || true)"
    [ -z "$extra" ] || fail "$binary needs DLLs beside the system's: $extra"
done

# Hosts built against the kit: through the import library, and by name with the decorated names.
cc=i686-w64-mingw32-gcc-posix
mkdir "$work/host"
cp "$work/kit/bin/Nexolink.dll" "$work/host/"
$cc -std=c11 -Wall -Werror -I"$work/kit/include" -o "$work/host/lq_queue.exe" "$ROOT/docs/examples/lq_queue.c" \
    "$work/kit/lib/libNexolink.dll.a" -static -pthread || fail "lq_queue does not build against the import library"
imported_dlls "$work/host/lq_queue.exe" | grep -qx nexolink.dll || fail "lq_queue.exe does not load Nexolink.dll"
$cc -std=c11 -Wall -Werror -I"$work/kit/include" -o "$work/host/load_by_name.exe" \
    "$ROOT/docs/examples/load_by_name.c" -static || fail "load_by_name does not build for Windows"
(cd "$work/host" && wine lq_queue.exe) || fail "lq_queue.exe failed under Wine"
(cd "$work/host" && wine load_by_name.exe Nexolink.dll) || fail "load_by_name.exe failed under Wine"

echo "windows zip: ok ($(basename "$zip"))"
