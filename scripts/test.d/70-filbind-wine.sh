#!/usr/bin/env bash
# The Windows Filbind.exe under Wine against the real registry: register, check the four values with
# reg query, remove, and check that they are gone.
set -euo pipefail
EXE="${MINGW_BUILD_DIR:?}/filbind/Filbind.exe"
: "${WINEPREFIX:?}"
export WINEDEBUG=-all
fail() { echo "filbind-wine: $*" >&2; exit 1; }
[ -f "$EXE" ] || fail "no $EXE; build the mingw preset first"

SUITE='HKCU\Software\Arventa\Dynavel'
work="$(mktemp -d)"
# The suite's settings in this prefix are put back as they were at the end.
had_suite=0
wine reg export "$SUITE" "$work/suite.reg" /y >/dev/null 2>&1 && had_suite=1
cleanup() {
    wine reg delete 'HKCR\.kfx' /f >/dev/null 2>&1 || true
    wine reg delete 'HKCR\kfxfile' /f >/dev/null 2>&1 || true
    wine reg delete "$SUITE" /f >/dev/null 2>&1 || true
    [ "$had_suite" -eq 0 ] || wine reg import "$work/suite.reg" >/dev/null 2>&1 || true
}
trap 'cleanup; rm -rf "$work"' EXIT

filbind() { local status=0; wine "$EXE" "$@" >/dev/null 2>&1 || status=$?; echo "$status"; }
# The default value of a key as reg query prints it ("(Default)    REG_SZ    data"), or nothing.
default_of() { wine reg query "$1" /ve 2>/dev/null | tr -d '\r' | sed -n 's/^ *([^)]*) *REG_SZ *//p'; }
expect_value() {
    local got
    got="$(default_of "$1")"
    [ "$got" = "$2" ] || fail "$1 holds '$got', expected '$2'"
}
expect_gone() { ! wine reg query "$1" >/dev/null 2>&1 || fail "$1 is still there"; }

cleanup
[ "$(filbind)" = 1 ] || fail "no argument must end with 1"
expect_gone 'HKCR\.kfx'

# Without the suite's settings the folder is empty and the values begin with the backslash.
[ "$(filbind 12)" = 0 ] || fail "12 must register with exit code 0"
expect_value 'HKCR\.kfx' 'kfxfile'
expect_value 'HKCR\kfxfile\DefaultIcon' '\Setvane.exe,0'
expect_value 'HKCR\kfxfile\shell\open\command' '\Setvane .exe "%1"'

wine reg add "$SUITE" /v SourcePath /t REG_SZ /d 'C:\Arventa' /f >/dev/null 2>&1
[ "$(filbind 1)" = 0 ] || fail "1 must register with exit code 0"
expect_value 'HKCR\.kfx' 'kfxfile'
# reg query prints through the console's code page; reg export keeps the text (UTF-16) as it is.
wine reg export 'HKCR\kfxfile' "$work/kfxfile.reg" /y >/dev/null 2>&1 || fail "reg export of kfxfile failed"
iconv -f UTF-16LE -t UTF-8 "$work/kfxfile.reg" | tr -d '\r' | grep -qx '@="Файлы конфигурации Dynavel"' ||
    fail "kfxfile does not hold the file type's description"
expect_value 'HKCR\kfxfile\DefaultIcon' 'C:\Arventa\SYSTEM\Setvane.exe,0'
expect_value 'HKCR\kfxfile\shell\open\command' 'C:\Arventa\SYSTEM\Setvane .exe "%1"'

for round in 1 2; do
    [ "$(filbind 0)" = 0 ] || fail "0 must remove with exit code 0 (round $round)"
    expect_gone 'HKCR\.kfx'
    expect_gone 'HKCR\kfxfile'
done
echo "filbind-wine: registration and removal in the registry as expected"
