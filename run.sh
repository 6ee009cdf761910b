#!/usr/bin/env bash
# ./run.sh demo  - install what is missing, build, and identify a simulated scanner
# ./run.sh test  - install what is missing, build, and run every test
# ./run.sh asan  - build with AddressSanitizer/UBSan and run the tests there
set -euo pipefail
cd "$(dirname "$0")"
what=${1:-demo}
jobs=$(nproc)

scripts/install-deps.sh

build() {  # build <dir> [cmake args...]
  local dir=$1; shift
  cmake -S . -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo "$@" >/dev/null
  cmake --build "$dir" -j "$jobs"
}

case "$what" in
  demo)
    build build
    scripts/demo.sh build/bin
    ;;
  test)
    build build
    ctest --test-dir build --output-on-failure -j "$jobs" --timeout 300
    ;;
  asan)
    build build-asan -DKV_SANITIZE=ON
    ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
      ctest --test-dir build-asan --output-on-failure -j "$jobs" --timeout 600 -LE nosan
    ;;
  *)
    echo "usage: $0 demo|test|asan" >&2
    exit 2
    ;;
esac
