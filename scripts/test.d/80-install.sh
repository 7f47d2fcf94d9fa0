#!/usr/bin/env bash
# The installed tree as host programmers and users get it: `cmake --install` into a temporary prefix,
# which is then moved (the CMake package and the pkg-config file must find their files wherever the tree
# lies), the host guide's examples built against it with find_package and again with pkg-config, and run;
# the viewer's desktop entry checked.
set -euo pipefail
BUILD="${BUILD_DIR:?}"
ROOT="$(pwd)"
work="$(mktemp -d)"
trap 'kill $(jobs -p) 2>/dev/null || true; rm -rf "$work"' EXIT
fail() { echo "install: $*" >&2; exit 1; }

cmake --install "$BUILD" --prefix "$work/stage" >"$work/install.log"
mv "$work/stage" "$work/prefix"
prefix="$work/prefix"

# ---- the installed files ------------------------------------------------------------------------
pc="$(find "$prefix" -name nexolink.pc)"
[ -n "$pc" ] || fail "no nexolink.pc"
libdir="$(dirname "$(dirname "$pc")")"
[ -f "$libdir/libNexolink.so.1.0.0" ] || fail "no libNexolink.so.1.0.0 in $libdir"
[ "$(readlink "$libdir/libNexolink.so.1")" = libNexolink.so.1.0.0 ] || fail "libNexolink.so.1 is no link to the library"
[ "$(readlink "$libdir/libNexolink.so")" = libNexolink.so.1 ] || fail "libNexolink.so is no link to the soname"
readelf -d "$libdir/libNexolink.so.1.0.0" | grep -q 'Library soname: \[libNexolink.so.1\]' || fail "wrong soname"
cmp -s "$prefix/include/nexolink.h" "$ROOT/include/nexolink.h" || fail "nexolink.h is not the interface header"
for file in NexolinkConfig.cmake NexolinkConfigVersion.cmake NexolinkTargets.cmake; do
    [ -f "$libdir/cmake/Nexolink/$file" ] || fail "no $file"
done
[ -x "$prefix/bin/Filbind" ] || fail "no bin/Filbind"
if [ -x "$BUILD/zeridodo/Zeridodo" ]; then
    [ -x "$prefix/bin/Zeridodo" ] || fail "no bin/Zeridodo"
    desktop="$prefix/share/applications/arventa-zeridodo.desktop"
    desktop-file-validate "$desktop" || fail "the desktop entry does not validate"
    # The menu shows the entry only if its program and its icon are where the entry says.
    exec_name="$(sed -n 's/^Exec=\([^ ]*\).*/\1/p' "$desktop")"
    [ -x "$prefix/bin/$exec_name" ] || fail "the entry starts $exec_name, which is not installed"
    icon_name="$(sed -n 's/^Icon=//p' "$desktop")"
    icon="$prefix/share/icons/hicolor/scalable/apps/$icon_name.svg"
    [ -f "$icon" ] || fail "no icon $icon_name.svg"
    xmllint --noout "$icon" || fail "the icon is no well-formed SVG"
fi

# ---- the examples, as a host builds them -------------------------------------------------------
port_base=$((32000 + ($$ % 100) * 40))

# run_examples DIR PORT: runs every example of DIR; the server and the client talk on PORT.
run_examples() {
    local bin="$1" port="$2" archive
    "$bin/lq_queue" || fail "lq_queue failed ($bin)"
    "$bin/load_by_name" "$libdir/libNexolink.so.1" || fail "load_by_name failed ($bin)"

    archive="$(mktemp -d "$work/archive.XXXX")"
    "$bin/ds_record" "$archive" || fail "ds_record failed ($bin)"
    local folder
    folder="$(find "$archive" -mindepth 3 -maxdepth 3 -type d -name 'Experiment.*')"
    [ "$(basename "$folder")" = Experiment.001 ] || fail "ds_record made the folders '$folder'"
    [ -f "$archive/Contents.dbf" ] || fail "ds_record wrote no Contents.dbf"
    [ "$(wc -l <"$folder/DataChannel1.txt")" -eq 2000 ] || fail "ds_record: DataChannel1.txt lacks rows"
    printf '1-Start (0.0000)\r\n2-Click (1.0000)\r\n3-End (1.9990)\r\n' >"$work/events"
    cmp "$work/events" "$folder/DataSob1.txt" || fail "ds_record: wrong event list"

    "$bin/sc_server" "$port" >"$work/server.log" 2>&1 &
    local server=$!
    # Polled until it listens; the ceiling only catches a server that never comes up.
    for _ in $(seq 600); do
        grep -q listening "$work/server.log" && break
        sleep 0.1
    done
    local client_status=0 server_status=0
    "$bin/cc_client" 127.0.0.1 "$port" >"$work/client.log" 2>&1 || client_status=$?
    wait "$server" || server_status=$?
    cat "$work/server.log" "$work/client.log"
    [ "$client_status" -eq 0 ] || fail "cc_client ended with $client_status ($bin)"
    [ "$server_status" -eq 0 ] || fail "sc_server ended with $server_status ($bin)"
    grep -q 'reached the main thread' "$work/client.log" || fail "CC_Synchronize did not reach the main thread"
    grep -q 'client started, 1 so far' "$work/server.log" || fail "SC_SynchronizeR did not reach the main thread"
}

# With the CMake package: find_package(Nexolink) and the imported target Nexolink::Nexolink.
cmake -S "$ROOT/docs/examples" -B "$work/with-cmake" -G Ninja -DCMAKE_PREFIX_PATH="$prefix" >"$work/cmake.log" ||
    { cat "$work/cmake.log"; fail "find_package(Nexolink) failed"; }
cmake --build "$work/with-cmake" >"$work/build.log" || { cat "$work/build.log"; fail "the examples do not build"; }
run_examples "$work/with-cmake" "$port_base"

# With pkg-config, as a plain makefile would.
export PKG_CONFIG_PATH="$libdir/pkgconfig"
mkdir "$work/with-pkg-config"
read -r -a cflags <<<"$(pkg-config --cflags nexolink)"
read -r -a libs <<<"$(pkg-config --libs nexolink)"
rpath="-Wl,-rpath,$(pkg-config --variable=libdir nexolink)"
for example in lq_queue sc_server cc_client ds_record; do
    cc -std=c11 -Wall -Werror "${cflags[@]}" -o "$work/with-pkg-config/$example" "$ROOT/docs/examples/$example.c" \
        "${libs[@]}" -pthread "$rpath" || fail "$example does not build with pkg-config"
done
cc -std=c11 -Wall -Werror "${cflags[@]}" -o "$work/with-pkg-config/load_by_name" "$ROOT/docs/examples/load_by_name.c" -ldl ||
    fail "load_by_name does not build with pkg-config"
run_examples "$work/with-pkg-config" $((port_base + 20))

echo "install: ok"
