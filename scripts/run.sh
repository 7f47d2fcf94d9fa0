#!/usr/bin/env bash
# The main job: installs what is needed, builds, records a demo experiment of four channels with the
# acquisition simulator (watched live by the live client) into demo-archive/, points the settings
# store's ARXDIR at it, and opens the viewer on it. Without a display it stops after recording.
#
# Environment: NX_DEMO_PORT (request port of the simulator's live server, default 7300; data port +10),
# NX_DEMO_SECONDS (length of the demo recording, default 20).
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"
cd "$ROOT"
install_packages

BIN="$ROOT/build/default"
DEMO="$ROOT/demo-archive"
PORT="${NX_DEMO_PORT:-7300}"
SECONDS_TO_RECORD="${NX_DEMO_SECONDS:-20}"

step() { echo; echo "== $*"; }

step "build"
cmake --preset default >/dev/null
targets=(Nexolink acqsim liveclient setarxdir)
if cmake --build --preset default --target help | grep -q '^Zeridodo:'; then
    targets+=(Zeridodo)
fi
cmake --build --preset default --target "${targets[@]}"

step "record a demo experiment into $DEMO"
# The simulator waits for the live client to start its stream, so the client sees every sample.
"$BIN/examples/acqsim" --archive "$DEMO" --duration "$SECONDS_TO_RECORD" --rate 5000 --averaging 5 \
    --channels 4 --port "$PORT" --wait-clients 1 --wait-timeout 20 --linger 5 \
    --comment "Демонстрация: разгон двигателя со ступенями нагрузки, циклы нагружения" &
simulator=$!
client_log="$BIN/demo-liveclient.log"
"$BIN/examples/liveclient" --port "$PORT" --connect-timeout 20 >"$client_log" 2>&1 &
client=$!
simulator_status=0
wait "$simulator" || simulator_status=$?
client_status=0
wait "$client" || client_status=$?
echo "live client: $(grep -E '^Received' "$client_log" || echo "no summary, see $client_log")"
if [ "$simulator_status" -ne 0 ]; then
    echo "The recording failed (acqsim exit code $simulator_status)." >&2
    exit 1
fi
[ "$client_status" -eq 0 ] || echo "The live client reported a problem (exit code $client_status), see $client_log." >&2

step "point the viewer at the demo archive"
# Only the value ARXDIR under HKEY_CURRENT_USER\Software\Arventa\Dynavel\Config\Global changes; every
# other setting in the store stays as it was.
"$BIN/examples/setarxdir" "$DEMO"
echo "Only ARXDIR was changed in the settings store (${XDG_CONFIG_HOME:-$HOME/.config}/arventa-registry/);"
echo "your other settings are untouched."

if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
    step "no display"
    echo "There is no display (DISPLAY and WAYLAND_DISPLAY are unset), so the viewer is not started."
    echo "The demo experiment is recorded in $DEMO; on a machine with a display run"
    echo "  $BIN/zeridodo/Zeridodo"
    exit 0
fi
step "start the viewer"
echo "Pick the newest experiment in the list; every channel opens in its own window."
exec "$BIN/zeridodo/Zeridodo"
