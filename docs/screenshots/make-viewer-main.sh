#!/usr/bin/env bash
# Takes the pictures of the viewer's main window: with the selection dialog open, and with the newest
# experiment opened. Records four experiments with the acquisition simulator into a scratch archive,
# points a scratch settings store at it and runs Zeridodo under Xvfb.
# Needs: a default build (Zeridodo, acqsim, Nexolink), xvfb, imagemagick (import), xdotool.
# Usage: docs/screenshots/make-viewer-main.sh [build dir]
set -euo pipefail
ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
BIN="${1:-$ROOT/build/default}"
OUT="$ROOT/docs/screenshots"
SCRATCH="$(mktemp -d)"
trap 'rm -rf "$SCRATCH"' EXIT

export XDG_CONFIG_HOME="$SCRATCH/config"
record() { "$BIN/examples/acqsim" --archive "$SCRATCH/archive" --port 0 --speed 0 --quiet "$@" >/dev/null; }
record --duration 20 --rate 5000 --averaging 5 --channels 4 --comment "Обкатка редуктора, холостой ход"
record --duration 30 --rate 1000 --averaging 10 --channels torque,force,-,- --comment "Нагружение муфты ступенями"
record --duration 15 --rate 2000 --averaging 2 --channels torque,-,force,- --comment "Проверка датчика силы"
record --duration 40 --rate 5000 --averaging 5 --channels torque,torque,-,force \
    --comment "Демонстрация: разгон двигателя со ступенями нагрузки"

mkdir -p "$XDG_CONFIG_HOME/arventa-registry"
printf 'Windows Registry Editor Version 5.00\r\n\r\n[HKEY_CURRENT_USER\\Software\\Arventa\\Dynavel\\Config\\Global]\r\n"ARXDIR"="%s"\r\n' \
    "$SCRATCH/archive" >"$XDG_CONFIG_HOME/arventa-registry/HKEY_CURRENT_USER.reg"

xvfb-run -a -s "-screen 0 1100x760x24" bash -c '
    "$0/zeridodo/Zeridodo" & viewer=$!
    sleep 4
    import -window root -crop 838x655+0+0 +repage "$1/viewer-main-dialog.png"
    xdotool search --name "Выбор эксперимента" windowfocus --sync key Return
    sleep 6
    import -window root -crop 838x655+0+0 +repage "$1/viewer-main-experiment.png"
    kill "$viewer"
' "$BIN" "$OUT"
echo "written: $OUT/viewer-main-dialog.png $OUT/viewer-main-experiment.png"
