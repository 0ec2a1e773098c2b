#!/usr/bin/env bash
# Sanitized test runs with GCC, each in its own build folder:
#   tools/sanitize.sh asan   every test (but the third-party suites, which
#                            play in real time) and every fuzz corpus
#                            replayed, under AddressSanitizer + UBSan with
#                            leak detection
#   tools/sanitize.sh tsan   the audio, console, platform and remote tests under
#                            ThreadSanitizer
# Only what the tests run is built, at -O1 with line tables (what the reports
# need) and with assertions on. A report fails the test that made it.
# tools/sanitize/*.supp list only reports from inside system libraries.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
mode="${1:?usage: tools/sanitize.sh asan|tsan}"
jobs="$(nproc)"
export SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy
unset DISPLAY WAYLAND_DISPLAY

configure() {  # build folder, sanitizers
  cmake -S "$root" -B "$1" -DCMAKE_BUILD_TYPE=Sanitize \
    -DCMAKE_CXX_FLAGS_SANITIZE="-O1 -g1" -DCMAKE_C_FLAGS_SANITIZE="-O1 -g1" \
    -DSOBREL_SANITIZE="$2" >/dev/null
}
timed() {  # label, command...
  local start=$SECONDS
  "${@:2}"
  echo "sanitize: $mode $1 took $((SECONDS - start)) s"
}

case "$mode" in
  asan)
    build="$root/build-asan"
    configure "$build" address,undefined
    timed build cmake --build "$build" -j"$jobs" --target all_tests
    export LSAN_OPTIONS="suppressions=$root/tools/sanitize/lsan.supp:print_suppressions=0"
    export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
    export ASAN_OPTIONS="detect_leaks=1:halt_on_error=1:allocator_may_return_null=1"
    timed tests ctest --test-dir "$build" --output-on-failure -j"$jobs" -LE suites --timeout 600
    ;;
  tsan)
    build="$root/build-tsan"
    configure "$build" thread
    timed build cmake --build "$build" -j"$jobs" --target threaded_tests
    export TSAN_OPTIONS="halt_on_error=1:second_deadlock_stack=1:suppressions=$root/tools/sanitize/tsan.supp"
    timed tests ctest --test-dir "$build" --output-on-failure -j"$jobs" -L 'audio|console|platform|remote' --timeout 600
    ;;
  *) echo "usage: tools/sanitize.sh asan|tsan" >&2; exit 2 ;;
esac
