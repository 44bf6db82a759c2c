#!/usr/bin/env bash
# test.sh - builds everything and runs every test:
#   1. the tests (unit, whole program on the headless backend, the real
#      program under Xvfb, the deck tool) in build/
#   2. the headless tests and the soak's default run again under
#      AddressSanitizer and UBSan, in build-asan/
#   3. the Windows build against the real Windows API (mingw-w64), in build-win/
#   4. the fuzz targets for a short fixed time (clang, libFuzzer), in build-fuzz/
#   5. valgrind's memcheck on the title slide and a walk through the talk
#   6. marvido.exe under Wine, compared pixel by pixel with our own GDI
# tools/test.sh quick  runs step 1 only.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
source "$root/tools/deps.sh"
need_packages "${TEST_PACKAGES[@]}"
need_locale de_DE.UTF-8
jobs=$(nproc)
mode=${1:-all}

step() { printf '\n==== %s\n' "$*"; }

step "Build and test (build/)"
cmake -S "$root" -B "$root/build" -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$root/build" -j "$jobs"
(cd "$root/build" && ctest -j "$jobs" --output-on-failure)
[ "$mode" = quick ] && exit 0

step "Sanitizers: AddressSanitizer and UndefinedBehaviorSanitizer (build-asan/)"
cmake -S "$root" -B "$root/build-asan" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DMARVIDO_SANITIZE=address,undefined \
    -DMARVIDO_BENCH=OFF >/dev/null
cmake --build "$root/build-asan" -j "$jobs" --target marvido_tests soak walk
(cd "$root/build-asan" && ctest -j "$jobs" -L "unit|soak" --output-on-failure)

step "Windows build against the real Windows API (build-win/)"
cmake -S "$root" -B "$root/build-win" -DCMAKE_TOOLCHAIN_FILE="$root/cmake/mingw-w64.cmake" \
    -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$root/build-win" -j "$jobs"
x86_64-w64-mingw32-objdump -p "$root/build-win/marvido.exe" | grep "(Windows GUI)" >/dev/null
echo "build-win/marvido.exe: a Windows GUI program"

step "Fuzzing, ${MARVIDO_FUZZ_SECONDS:-20} s a target (build-fuzz/)"
fuzz=$root/build-fuzz/tests/fuzz
cmake -S "$root" -B "$root/build-fuzz" -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DMARVIDO_FUZZ=ON -DMARVIDO_SANITIZE=address,undefined -DMARVIDO_TESTS=OFF -DMARVIDO_BENCH=OFF >/dev/null
cmake --build "$root/build-fuzz" -j "$jobs" --target recording_fuzz bmp_fuzz make_bmp_seeds
mkdir -p "$fuzz/seeds-bmp" "$fuzz/corpus-bmp" "$fuzz/corpus-recording"
"$fuzz/make_bmp_seeds" "$fuzz/seeds-bmp"
"$fuzz/recording_fuzz" -max_total_time="${MARVIDO_FUZZ_SECONDS:-20}" -rss_limit_mb=2048 -timeout=10 \
    -print_final_stats=1 "$fuzz/corpus-recording" "$root/tests/fuzz/seeds/recording" 2>&1 | tail -n 3
"$fuzz/bmp_fuzz" -max_total_time="${MARVIDO_FUZZ_SECONDS:-20}" -rss_limit_mb=2048 -timeout=10 \
    -print_final_stats=1 "$fuzz/corpus-bmp" "$fuzz/seeds-bmp" 2>&1 | tail -n 3

step "valgrind's memcheck on the title slide and a walk through the talk"
valgrind -q --error-exitcode=1 --leak-check=full --errors-for-leak-kinds=definite,indirect "$root/build/tests/walk"

step "marvido.exe under Wine against our software GDI (build-wine/)"
"$root/tools/wine_check.sh" | grep -E "^(FAIL|note)|wine_check:|passed|failed"

echo
echo "All tests passed."
