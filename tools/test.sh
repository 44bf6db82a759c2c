#!/usr/bin/env bash
# test.sh - builds everything and runs every test:
#   1. the tests (unit, whole program on the headless backend, the real
#      program under Xvfb, the deck tool) in build/
#   2. every target built Release (warnings are errors), in build-release/
#   3. the headless tests, the soak's default run and the real program under
#      Xvfb again with AddressSanitizer and UBSan, in build-asan/
#   4. the Windows build against the real Windows API (mingw-w64), in build-win/
#   5. the fuzz targets for a short fixed time (clang, libFuzzer), in build-fuzz/
#   6. valgrind's memcheck on the title slide and a walk through the talk
#   7. marvido.exe under Wine, compared pixel by pixel with our own GDI
# The builds are the presets of CMakePresets.json.
set -euo pipefail
usage="usage: tools/test.sh [quick|all]   (quick: step 1 only; all, the default: every step)"
case "${1:-all}" in
    -h|--help) echo "$usage"; exit 0 ;;
    quick|all) mode=${1:-all} ;;
    *) echo "tools/test.sh: unknown mode \"$1\"" >&2; echo "$usage" >&2; exit 2 ;;
esac
[ $# -le 1 ] || { echo "tools/test.sh: one mode at most" >&2; echo "$usage" >&2; exit 2; }
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
source "$root/tools/deps.sh"
need_packages "${TEST_PACKAGES[@]}"
need_locale de_DE.UTF-8
jobs=$(nproc)

# step TITLE: says how long the step before took, then starts the next.
started=$SECONDS
step_started=$SECONDS
step_done() { [ -z "${step_name:-}" ] || printf '==== %s: %d s\n' "$step_name" $((SECONDS - step_started)); }
step() {
    step_done
    step_name=$1
    step_started=$SECONDS
    printf '\n==== %s\n' "$*"
}

step "Build and test (build/)"
cmake --preset default >/dev/null
cmake --build --preset default -j "$jobs"
ctest --preset default -j "$jobs"
[ "$mode" = quick ] && exit 0

step "Every target built Release (build-release/)"
cmake --preset release >/dev/null
cmake --build --preset release -j "$jobs"

step "Sanitizers: AddressSanitizer and UndefinedBehaviorSanitizer (build-asan/)"
cmake --preset asan >/dev/null
cmake --build --preset asan -j "$jobs"
ctest --preset asan -j "$jobs"

step "Windows build against the real Windows API (build-win/)"
cmake --preset windows >/dev/null
cmake --build --preset windows -j "$jobs"
x86_64-w64-mingw32-objdump -p "$root/build-win/marvido.exe" | grep "(Windows GUI)" >/dev/null
echo "build-win/marvido.exe: a Windows GUI program"

step "Fuzzing, ${MARVIDO_FUZZ_SECONDS:-20} s a target (build-fuzz/)"
fuzz=$root/build-fuzz/tests/fuzz
cmake --preset fuzz >/dev/null
cmake --build --preset fuzz -j "$jobs" --target make_bmp_seeds make_picture_seeds recording_fuzz bmp_fuzz talk_fuzz \
    gaze_datagram_fuzz opengaze_fuzz tracker_export_fuzz picture_fuzz cmdline_fuzz keys_fuzz
mkdir -p "$fuzz/seeds-bmp" "$fuzz/seeds-picture"
"$fuzz/make_bmp_seeds" "$fuzz/seeds-bmp"
"$fuzz/make_picture_seeds" "$fuzz/seeds-picture"
# fuzz_run TARGET SEEDS: a corpus of its own in build-fuzz/, grown from SEEDS,
# the run's output in build-fuzz/tests/fuzz/TARGET.log.
fuzz_run() {
    mkdir -p "$fuzz/corpus-$1"
    "$fuzz/$1_fuzz" -max_total_time="${MARVIDO_FUZZ_SECONDS:-20}" -rss_limit_mb=2048 -timeout=10 \
        -print_final_stats=1 "$fuzz/corpus-$1" "$2" >"$fuzz/$1.log" 2>&1
}
# The targets run side by side, as many at a time as there are processors;
# each one's summary is printed in this order, a failing one's log whole.
fuzz_targets=(recording bmp talk gaze_datagram opengaze tracker_export picture cmdline keys)
fuzz_seeds=("$root/tests/fuzz/seeds/recording" "$fuzz/seeds-bmp" "$root/tests/fuzz/seeds/talk"
    "$root/tests/fuzz/seeds/gaze-datagram" "$root/tests/fuzz/seeds/opengaze" "$root/tests/fuzz/seeds/tracker-export"
    "$fuzz/seeds-picture" "$root/tests/fuzz/seeds/cmdline" "$root/tests/fuzz/seeds/keys")
fuzz_pids=()
for i in "${!fuzz_targets[@]}"; do
    while [ "$(jobs -rp | wc -l)" -ge "$jobs" ]; do wait -n || true; done
    fuzz_run "${fuzz_targets[$i]}" "${fuzz_seeds[$i]}" &
    fuzz_pids[$i]=$!
done
fuzz_failed=0
for i in "${!fuzz_targets[@]}"; do
    target=${fuzz_targets[$i]}
    if wait "${fuzz_pids[$i]}"; then
        echo "$target:"
        tail -n 3 "$fuzz/$target.log"
    else
        echo "FAIL: fuzz target $target:"
        cat "$fuzz/$target.log"
        fuzz_failed=1
    fi
done
[ "$fuzz_failed" = 0 ]

step "valgrind's memcheck on the title slide and a walk through the talk"
valgrind -q --error-exitcode=1 --leak-check=full --errors-for-leak-kinds=definite,indirect "$root/build/tests/walk"

step "marvido.exe under Wine against our software GDI (build-win/, build/)"
"$root/tools/wine_check.sh" | grep -E "^(FAIL|note)|wine_check:|passed|failed"

step_done
echo
echo "All tests passed, in $((SECONDS - started)) s."
