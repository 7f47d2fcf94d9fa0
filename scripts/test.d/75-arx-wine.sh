#!/usr/bin/env bash
# The Windows arx.exe under Wine on the known experiment, recorded by the Windows library: each command's
# exit code, the CSV export's rows, and the errors of a missing archive, a bad number and the HDF5 export
# that the Windows build does not have.
set -euo pipefail
ARX="${MINGW_BUILD_DIR:?}/tools/arx/arx.exe"
RECORD="${MINGW_BUILD_DIR:?}/tests/analysis/analysis_record_known.exe"
: "${WINEPREFIX:?}"
export WINEDEBUG=-all
fail() { echo "arx-wine: $*" >&2; exit 1; }
[ -f "$ARX" ] && [ -f "$RECORD" ] || fail "no $ARX or $RECORD; build the mingw preset first"

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
root="$(winepath -w "$work/archive")"
mkdir "$work/archive"
wine "$RECORD" "$root" >/dev/null 2>&1 || fail "the known experiment was not recorded"

arx() { local status=0; wine "$ARX" "$@" >"$work/out" 2>"$work/err" </dev/null || status=$?; echo "$status"; }
expect() {
    local want="$1"; shift
    local got; got="$(arx "$@")"
    [ "$got" = "$want" ] || fail "arx $* ended with $got, expected $want: $(cat "$work/err")"
}

expect 0 list "$root"
grep -q "Known values" "$work/out" || fail "list does not show the experiment"
expect 0 stats "$root" 1 --segments --json
grep -q '"energy"' "$work/out" || fail "stats --segments --json has no energy"
expect 0 check "$root"
expect 0 export "$root" 1 --channel 1 -o "$(winepath -w "$work/torque.csv")"
[ "$(wc -l < "$work/torque.csv")" = 301 ] || fail "the CSV export does not hold a header and 300 rows"
expect 3 list "$root\\missing"
grep -q "missing" "$work/err" || fail "the error does not name the missing archive"
expect 2 show "$root" 9
expect 2 export "$root" 1 --format hdf5 -o "$(winepath -w "$work/x.h5")"
[ ! -e "$work/x.h5" ] || fail "a refused export left a file"
echo "arx-wine: ok"
