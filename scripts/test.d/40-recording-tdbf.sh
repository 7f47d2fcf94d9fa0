#!/usr/bin/env bash
# Cross-check of the contents table: Contents.dbf written by the library is read by Free Pascal's TDbf, an
# independent dBASE level 7 reader, and every field name, type and value must come back as written.
set -euo pipefail
BUILD_DIR="${BUILD_DIR:-build/default}"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

units="$(dirname "$(find /usr/lib -name dbf.ppu -path '*fcl-db*' | head -n 1)")"
if ! fpc -O1 -FE"$work" -Fu"$units" tests/recording/tdbf/Readcontents.pas > "$work/fpc.log" 2>&1; then
    cat "$work/fpc.log"
    exit 1
fi
mkdir "$work/archive"
"$BUILD_DIR/tests/recording/recording_sample_archive" "$work/archive"
"$work/Readcontents" "$work/archive/Contents.dbf" > "$work/read.txt"

# Everything but the day and the time of day, byte for byte.
grep -Ev '\|(DATESTART|TIMESTART|TIMESTOP|IMDIRDATA)\|' "$work/read.txt" | diff -u tests/recording/tdbf/expected.txt -

# The day and time of day by their form; texts are printed as hex bytes.
text() { printf "$(grep "^1|$1|" "$work/read.txt" | cut -d'|' -f4 | sed 's/../\\x&/g')"; }
value() { grep "^1|$1|" "$work/read.txt" | cut -d'|' -f3-; }
fail() { echo "TDbf read $1"; exit 1; }
[[ "$(value DATESTART)" =~ ^Date\|[0-9]{4}-[0-9]{2}-[0-9]{2}$ ]] || fail "DateStart as $(value DATESTART)"
for field in TIMESTART TIMESTOP; do
    [[ "$(text $field)" =~ ^(1?[0-9]|2[0-3]):[0-5][0-9]:[0-5][0-9]$ ]] || fail "$field as $(text $field)"
done
[[ "$(text IMDIRDATA)" =~ ^[A-Z]{3}-[0-9]{2}\\D[0-9]{2}\\Experiment\.001$ ]] || fail "ImDirData as $(text IMDIRDATA)"
day="$(value DATESTART | cut -d'|' -f2)"
[[ "$(text IMDIRDATA)" == *"\\D${day:8:2}\\"* ]] || fail "DateStart $day and ImDirData $(text IMDIRDATA) apart"
echo "TDbf reads Contents.dbf as written"
