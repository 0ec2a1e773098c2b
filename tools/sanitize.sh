#!/usr/bin/env bash
# Sanitized test runs with GCC, each in its own build folder:
#   tools/sanitize.sh asan   the image and lyrics tests and every fuzz
#                            corpus replayed, under AddressSanitizer + UBSan
#                            with leak detection on
#   tools/sanitize.sh tsan   the audio, console and platform tests under
#                            ThreadSanitizer
# A report fails the test that made it. Library leaks outside the program
# are listed in tools/sanitize/lsan.supp, thread reports inside system
# libraries in tools/sanitize/tsan.supp.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
mode="${1:?usage: tools/sanitize.sh asan|tsan}"
jobs="$(nproc)"
export SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy
unset DISPLAY WAYLAND_DISPLAY
case "$mode" in
  asan)
    build="$root/build-asan"
    cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DSOBREL_SANITIZE=address,undefined >/dev/null
    cmake --build "$build" -j"$jobs" --target reader_tests
    export ASAN_OPTIONS="detect_leaks=1:halt_on_error=1:allocator_may_return_null=1"
    export LSAN_OPTIONS="suppressions=$root/tools/sanitize/lsan.supp:print_suppressions=0"
    export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
    ctest --test-dir "$build" --output-on-failure -j"$jobs" -L 'image|lyrics' --timeout 600
    ctest --test-dir "$build" --output-on-failure -j"$jobs" -R '^fuzz_replay_' --timeout 600
    ;;
  tsan)
    build="$root/build-tsan"
    cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DSOBREL_SANITIZE=thread >/dev/null
    cmake --build "$build" -j"$jobs" --target threaded_tests
    export TSAN_OPTIONS="halt_on_error=1:second_deadlock_stack=1:suppressions=$root/tools/sanitize/tsan.supp"
    ctest --test-dir "$build" --output-on-failure -j"$jobs" -L 'audio|console|platform' --timeout 600
    ;;
  *) echo "usage: tools/sanitize.sh asan|tsan" >&2; exit 2 ;;
esac
