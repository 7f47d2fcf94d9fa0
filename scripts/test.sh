#!/usr/bin/env bash
# Runs every test: the normal build with ctest, the library's and the analysis tests under
# ThreadSanitizer, the rest under AddressSanitizer + UndefinedBehaviorSanitizer, the Windows build's tests
# under Wine, then the extra checks in scripts/test.d/. Installs what it needs first.
#
# The heaviest load tests run at full size once, in the normal build; the sanitizer and Wine runs take
# them at a tenth of that size (NX_TEST_SIZE=small), which walks the same paths at a fraction of the time.
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"
cd "$ROOT"
install_packages

JOBS="$(nproc)"
# Most tests spend their time waiting on sockets and time-outs, so twice the cores keeps the machine busy.
TEST_JOBS=$((JOBS < 2 ? 4 : JOBS * 2))
# A test that hangs fails after this long instead of holding the whole run; long tests set their own.
CTEST_ARGS=(--output-on-failure --timeout 900 -j "$TEST_JOBS")
export WINEPREFIX="$ROOT/build/wineprefix" WINEDEBUG=-all WINEARCH=win32

started=$SECONDS
step_name="" step_started=$SECONDS
timings=()
finish_step() {
    [ -n "$step_name" ] && timings+=("$(printf '%5d s  %s' $((SECONDS - step_started)) "$step_name")")
    return 0
}
step() {
    finish_step
    step_name="$*" step_started=$SECONDS
    echo
    echo "== $*"
}

step "build and test (default)"
cmake --preset default
cmake --build --preset default
ctest --preset default "${CTEST_ARGS[@]}"

step "library and analysis tests under ThreadSanitizer"
cmake --preset tsan
cmake --build --preset tsan --target tests_library analysis_test
export TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1"
NX_TEST_SIZE=small ctest --preset tsan -L library "${CTEST_ARGS[@]}"
# The analysis library reads a channel's rows on several threads.
ctest --preset tsan -R '^analysis_test$' "${CTEST_ARGS[@]}"
unset TSAN_OPTIONS

step "tests under AddressSanitizer + UndefinedBehaviorSanitizer"
cmake --preset asan
cmake --build --preset asan
ASAN_OPTIONS="detect_leaks=1" UBSAN_OPTIONS="print_stacktrace=1" NX_TEST_SIZE=small \
    ctest --preset asan "${CTEST_ARGS[@]}"

step "Windows build under Wine"
cmake --preset mingw
cmake --build --preset mingw
if [ ! -f "$WINEPREFIX/system.reg" ]; then
    wineboot --init >/dev/null 2>&1 || true
    wineserver -w || true
fi
# One persistent wine server with the prefix's services already running, started here with its output
# going nowhere. Otherwise the first test starts them, they inherit that test's output pipe, and ctest
# waits for them (until the last Wine process ends) before it counts that test as done.
wineserver -p || true # a server of this prefix may be running already; it serves as well
trap 'wineserver -k 2>/dev/null || true' EXIT
wine cmd /c exit </dev/null >/dev/null 2>&1 || true
NX_TEST_SIZE=small ctest --preset mingw "${CTEST_ARGS[@]}"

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
finish_step

echo
echo "== time per step, on $JOBS cores"
printf '%s\n' "${timings[@]}"
printf '%5d s  in all\n' $((SECONDS - started))
echo "== all tests passed"
