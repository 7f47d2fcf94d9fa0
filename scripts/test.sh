#!/usr/bin/env bash
# Runs every test: the normal build with ctest, the library's tests under ThreadSanitizer, the rest under
# AddressSanitizer + UndefinedBehaviorSanitizer, the Windows build's tests under Wine, then the extra
# checks in scripts/test.d/. Installs what it needs first.
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"
cd "$ROOT"
install_packages

JOBS="$(nproc)"
export CTEST_PARALLEL_LEVEL="$JOBS"
export WINEPREFIX="$ROOT/build/wineprefix" WINEDEBUG=-all WINEARCH=win32

step() { echo; echo "== $*"; }

step "build and test (default)"
cmake --preset default
cmake --build --preset default
ctest --preset default

step "library tests under ThreadSanitizer"
cmake --preset tsan
cmake --build --preset tsan
TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1" ctest --preset tsan -L library

step "tests under AddressSanitizer + UndefinedBehaviorSanitizer"
cmake --preset asan
cmake --build --preset asan
ASAN_OPTIONS="detect_leaks=1" UBSAN_OPTIONS="print_stacktrace=1" ctest --preset asan

step "Windows build under Wine"
if [ ! -f "$WINEPREFIX/system.reg" ]; then
    wineboot --init >/dev/null 2>&1 || true
    wineserver -w || true
fi
cmake --preset mingw
cmake --build --preset mingw
# Wine cannot run many processes in one prefix in parallel reliably; keep it modest.
CTEST_PARALLEL_LEVEL=2 ctest --preset mingw
step "only the exports are visible"
# Every exported name must belong to the interface; the DLL also exports each one with a leading "_".
hidden_check() {
    local so_names dll_names extra name
    so_names="$(nm -D --defined-only "$ROOT/build/default/nexolink/libNexolink.so" | awk '{print $3}')"
    dll_names="$(i686-w64-mingw32-objdump -p "$ROOT/build/mingw/nexolink/Nexolink.dll" |
        awk '/\[Ordinal\/Name Pointer\] Table/{on=1;next} on&&NF==0{on=0} on{print $NF}')"
    extra="$(grep -Ev '^(SC|CC|DS|LQ|NX)_' <<<"$so_names" || true)"
    if [ -n "$extra" ]; then echo "libNexolink.so exports more than its interface:"; echo "$extra"; return 1; fi
    extra="$(grep -Ev '^_?(SC|CC|DS|LQ|NX)_' <<<"$dll_names" || true)"
    if [ -n "$extra" ]; then echo "Nexolink.dll exports more than its interface:"; echo "$extra"; return 1; fi
    for name in $so_names; do
        grep -qx "$name" <<<"$dll_names" || { echo "Nexolink.dll lacks $name"; return 1; }
        grep -qx "_$name" <<<"$dll_names" || { echo "Nexolink.dll lacks _$name"; return 1; }
    done
    echo "$(wc -l <<<"$so_names") exports, in the DLL also with a leading underscore"
}
hidden_check

export BUILD_DIR="$ROOT/build/default" MINGW_BUILD_DIR="$ROOT/build/mingw"
for script in "$ROOT"/scripts/test.d/*.sh; do
    [ -x "$script" ] || continue
    step "$(basename "$script")"
    "$script"
done

echo
echo "== all tests passed"
