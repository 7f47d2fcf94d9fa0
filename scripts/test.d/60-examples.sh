#!/usr/bin/env bash
# The example programs as a user runs them: the simulator records and serves, the live client watches,
# and setarxdir changes ARXDIR alone in a settings store that holds other values too.
set -euo pipefail
BIN="${BUILD_DIR:?}/examples"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
fail() { echo "examples: $*" >&2; exit 1; }

port=$((30000 + ($$ % 100) * 20))
"$BIN/acqsim" --quiet --archive "$work/archive" --duration 4 --rate 2000 --averaging 2 --channels torque,-,force \
    --events pause@1,resume@2,mark@3 --speed 2 --port "$port" --wait-clients 1 --wait-timeout 20 \
    >"$work/simulator.log" 2>&1 &
simulator=$!
client_status=0
"$BIN/liveclient" --quiet --port "$port" --connect-timeout 20 >"$work/client.log" 2>&1 || client_status=$?
simulator_status=0
wait "$simulator" || simulator_status=$?
cat "$work/simulator.log" "$work/client.log"
[ "$simulator_status" -eq 0 ] || fail "acqsim ended with $simulator_status"
[ "$client_status" -eq 0 ] || fail "liveclient ended with $client_status"
grep -q '^Every record arrived\.$' "$work/client.log" || fail "the client missed records"

folder="$(sed -n 's/^Experiment: //p' "$work/simulator.log")"
[ -d "$folder" ] || fail "acqsim named no experiment folder"
for file in DataChannel1.txt DataChannel1.sch DataSob1.txt DataChannel3.txt DataSob3.txt; do
    [ -f "$folder/$file" ] || fail "missing $file"
done
[ ! -e "$folder/DataChannel2.txt" ] || fail "a table for the empty slot 2"
[ -f "$work/archive/Contents.dbf" ] || fail "no Contents.dbf"
# 4 s at 1000 recorded samples per second, less the second of the pause.
rows=$(wc -l <"$folder/DataChannel1.txt")
[ "$rows" -eq 3000 ] || fail "DataChannel1.txt has $rows rows, not 3000"
printf '1-Start (0.0000)\r\n2-Pause (0.9990)\r\n3-Resume (2.0000)\r\n4-Click (2.9990)\r\n5-End (3.9990)\r\n' >"$work/events"
cmp "$work/events" "$folder/DataSob3.txt" || fail "DataSob3.txt differs from the events asked for"

# The store's file format is the registry editor's; a value beside ARXDIR must survive.
export XDG_CONFIG_HOME="$work/config"
mkdir -p "$XDG_CONFIG_HOME/arventa-registry"
printf 'Windows Registry Editor Version 5.00\n\n[HKEY_CURRENT_USER\\Software\\Arventa\\Dynavel\\Config\\Global]\n"ARXDIR"="C:\\\\Old"\n"Other"="kept"\n' \
    >"$XDG_CONFIG_HOME/arventa-registry/HKEY_CURRENT_USER.reg"
"$BIN/setarxdir" "$work/archive/" | tee "$work/setarxdir.log"
grep -qF '(was C:\Old)' "$work/setarxdir.log" || fail "setarxdir did not show the old value"
[ "$("$BIN/setarxdir" --show)" = "$work/archive" ] || fail "ARXDIR is not the archive folder"
grep -q '"Other"="kept"' "$XDG_CONFIG_HOME/arventa-registry/HKEY_CURRENT_USER.reg" || fail "another value was lost"
echo "examples: ok"
