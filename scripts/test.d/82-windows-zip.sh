#!/usr/bin/env bash
# The Windows zip as a host programmer of the suite gets it: built by CPack from the mingw build, its
# files listed, the DLL and the programs needing only system DLLs, arx.exe running from the unpacked zip,
# and the host guide's examples built against the unpacked zip with its CMake package and run under Wine.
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
for file in bin/Nexolink.dll bin/Filbind.exe bin/arx.exe include/nexolink.h lib/libNexolink.dll.a lib/Nexolink.def; do
    [ -f "$work/kit/$file" ] || fail "the zip lacks $file"
done
cmp -s "$work/kit/include/nexolink.h" "$ROOT/include/nexolink.h" || fail "nexolink.h is not the interface header"

# imported_dlls FILE: the DLLs that FILE loads, in lower case.
imported_dlls() { i686-w64-mingw32-objdump -p "$1" | sed -n 's/^\s*DLL Name: //p' | tr '[:upper:]' '[:lower:]' | sort -u; }
system_dlls='^(kernel32|user32|advapi32|ws2_32|msvcrt|ntdll|shell32|ole32|bcrypt)\.dll$'
for binary in bin/Nexolink.dll bin/Filbind.exe bin/arx.exe; do
    extra="$(imported_dlls "$work/kit/$binary" | grep -Ev "$system_dlls" || true)"
    [ -z "$extra" ] || fail "$binary needs DLLs beside the system's: $extra"
done

# The guide's examples built against the kit as a Windows host programmer with CMake would
# (find_package, the import library), and run under Wine beside the kit's DLL; linked statically, like
# the suite's own programs, so that they need no mingw run-time DLLs.
host="$work/host"
cmake -S "$ROOT/docs/examples" -B "$host" -G Ninja -DCMAKE_TOOLCHAIN_FILE="$ROOT/cmake/mingw-i686.cmake" \
    -DCMAKE_PREFIX_PATH="$work/kit" -DCMAKE_EXE_LINKER_FLAGS=-static >"$work/cmake.log" 2>&1 ||
    { cat "$work/cmake.log"; fail "find_package(Nexolink) failed for Windows"; }
cmake --build "$host" >"$work/build.log" 2>&1 || { cat "$work/build.log"; fail "the examples do not build for Windows"; }
cp "$work/kit/bin/Nexolink.dll" "$host/"
imported_dlls "$host/lq_queue.exe" | grep -qx nexolink.dll || fail "lq_queue.exe does not load Nexolink.dll"
version="$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$MINGW/CMakeCache.txt")"
[ "$(wine "$work/kit/bin/arx.exe" --version </dev/null | tr -d '\r')" = "arx $version" ] ||
    fail "arx.exe from the zip does not run"
cd "$host"

wine lq_queue.exe || fail "lq_queue.exe failed"
# By name, with the decorated names that the suite's Windows hosts bind to.
wine load_by_name.exe Nexolink.dll || fail "load_by_name.exe failed"

mkdir "$work/archive"
wine ds_record.exe "$(winepath -w "$work/archive")" || fail "ds_record.exe failed"
events="$(find "$work/archive" -name DataSob1.txt)"
[ -n "$events" ] || fail "ds_record.exe wrote no event list"
printf '1-Start (0.0000)\r\n2-Click (1.0000)\r\n3-End (1.9990)\r\n' >"$work/events"
cmp "$work/events" "$events" || fail "ds_record.exe wrote a wrong event list"

port=$((36000 + ($$ % 100) * 20))
wine sc_server.exe "$port" >"$work/server.log" 2>&1 &
server=$!
# Polled until it listens; the ceiling only catches a server that never comes up.
for _ in $(seq 600); do
    grep -q listening "$work/server.log" && break
    sleep 0.1
done
client_status=0 server_status=0
wine cc_client.exe 127.0.0.1 "$port" >"$work/client.log" 2>&1 || client_status=$?
wait "$server" || server_status=$?
cat "$work/server.log" "$work/client.log"
[ "$client_status" -eq 0 ] || fail "cc_client.exe ended with $client_status"
[ "$server_status" -eq 0 ] || fail "sc_server.exe ended with $server_status"
cd "$ROOT"

echo "windows zip: ok ($(basename "$zip"))"
