#!/usr/bin/env bash
# ./run.sh demo  - install what is missing, build, and identify a simulated scanner
# ./run.sh test  - install what is missing, build, and run every test
# ./run.sh asan  - build with AddressSanitizer/UBSan and run the tests there
# ./run.sh tsan  - build with ThreadSanitizer and run the tests labelled threaded
# ./run.sh fuzz [seconds] - build the libFuzzer targets (clang) and share the
#                 seconds (default 600) among them
# ./run.sh bench - build, run every benchmark and print one table of figures
#                 against their anchors (for 2 cores: taskset -c 2,3 ./run.sh bench)
set -euo pipefail
cd "$(dirname "$0")"
what=${1:-demo}
jobs=$(nproc)
bench_dir=build/bench  # where the benchmark programs (bench_*) are built

scripts/install-deps.sh

build() {  # build <dir> [cmake args...]; $target, when set, limits the build
  local dir=$1; shift
  cmake -S . -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo "$@" >/dev/null
  cmake --build "$dir" -j "$jobs" ${target:+--target "$target"}
}

# Runs the tests of a build folder. When some fail, each failed test's own
# output follows CTest's summary once more, so the end of the log names the
# check that failed and why. A hung QtTest function is stopped by QtTest's
# watchdog half a minute before CTest's time-out would end its program
# unnamed.
run_ctest() {  # run_ctest <dir> <time-out s> [ctest args...]
  local dir=$1 timeout=$2
  shift 2
  QTEST_FUNCTION_TIMEOUT=$(( (timeout - 30) * 1000 )) scripts/with-runtime-folder.sh \
    ctest --test-dir "$dir" --output-on-failure -j "$jobs" --timeout "$timeout" "$@" \
    || { scripts/failed-tests.sh "$dir"; return 1; }
}

case "$what" in
  demo)
    build build
    scripts/demo.sh build
    ;;
  test)
    build build
    run_ctest build 300
    ;;
  asan)
    build build-asan -DKV_SANITIZE=ON -DKV_BENCH=OFF
    ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 run_ctest build-asan 600 -LE nosan
    ;;
  tsan)
    # Only the programs behind the threaded tests (cmake/test_labels.cmake).
    target=tests_threaded build build-tsan -DKV_TSAN=ON -DKV_BENCH=OFF
    TSAN_OPTIONS="second_deadlock_stack=1 suppressions=$PWD/scripts/tsan.supp" run_ctest build-tsan 900 -L threaded
    ;;
  fuzz)
    CC=clang-14 CXX=clang++-14 target=fuzz_all build build-fuzz -DKV_FUZZ=ON
    scripts/with-runtime-folder.sh scripts/fuzz.sh build-fuzz "${2:-600}"
    ;;
  bench)
    build build
    scripts/with-runtime-folder.sh scripts/bench.sh "$bench_dir"
    ;;
  *)
    echo "usage: $0 demo|test|asan|tsan|fuzz [seconds]|bench" >&2
    exit 2
    ;;
esac
