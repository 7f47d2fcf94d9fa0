#!/usr/bin/env bash
# The Linux build and the Windows build (under Wine) on one client link, each way round: a Linux server
# serves a Windows client, and a Windows server serves a Linux client.
set -euo pipefail
linux_peer="$BUILD_DIR/tests/connection/InteropPeer"
windows_peer="${MINGW_BUILD_DIR:-build/mingw}/tests/connection/InteropPeer.exe"
if [ ! -x "$linux_peer" ]; then echo "missing $linux_peer"; exit 1; fi
if [ ! -f "$windows_peer" ] || ! command -v wine >/dev/null; then
    echo "no Windows build or no Wine: the Linux/Windows link is not checked"
    exit 0
fi

# A port pair (P, P + 10) that nothing listens on.
free_port() {
    local port
    for _ in $(seq 50); do
        port=$((30000 + RANDOM % 20000))
        if ! command -v ss >/dev/null ||
            ! ss -ltn | awk '{print $4}' | grep -qE ":($port|$((port + 10)))\$"; then
            echo "$port"
            return
        fi
    done
    echo 39517
}

# run_pair SERVER_COMMAND... -- CLIENT_COMMAND...: both must succeed. On a busy machine another program may
# take the chosen port between the check and the listen, so a failed pair is tried twice more on new ports.
run_pair() {
    local attempt
    for attempt in 1 2 3; do
        run_pair_once "$@" && return 0
        echo "attempt $attempt failed"
    done
    return 1
}

run_pair_once() {
    local port server=() client=()
    port="$(free_port)"
    while [ "$1" != "--" ]; do server+=("$1"); shift; done
    shift
    client=("$@")
    timeout 120 "${server[@]}" serve "$port" & local server_pid=$!
    sleep 0.2
    local client_status=0
    timeout 120 "${client[@]}" connect "$port" || client_status=$?
    local server_status=0
    wait "$server_pid" || server_status=$?
    echo "server exit $server_status, client exit $client_status"
    [ "$server_status" -eq 0 ] && [ "$client_status" -eq 0 ]
}

echo "Linux server, Windows client"
run_pair "$linux_peer" -- wine "$windows_peer"
echo "Windows server, Linux client"
run_pair wine "$windows_peer" -- "$linux_peer"
