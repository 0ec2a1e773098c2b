#!/usr/bin/env bash
# Runs one fuzz target under libFuzzer with AddressSanitizer and UBSan.
#   tools/fuzz.sh TARGET [SECONDS]     (default 60 s; targets: ls fuzz/corpus)
# RUNS=N stops after N executions instead, if that comes first.
# Builds into build-fuzz with clang. New inputs go to build-fuzz/corpus/TARGET,
# findings to build-fuzz/findings/TARGET. With MERGE=1 the committed corpus
# fuzz/corpus/TARGET is replaced by the minimised union of both afterwards.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
target="${1:?usage: tools/fuzz.sh TARGET [SECONDS]}"
seconds="${2:-60}"
seeds="$root/fuzz/corpus/$target"
[ -d "$seeds" ] || { echo "fuzz: no target '$target' (see fuzz/corpus/)" >&2; exit 2; }
build="$root/build-fuzz"
if [ ! -f "$build/CMakeCache.txt" ]; then
  CC=clang CXX=clang++ cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DSOBREL_FUZZ=ON -DSOBREL_SANITIZE=address,undefined >/dev/null
fi
cmake --build "$build" -j"$(nproc)" --target "fuzz_$target"
work="$build/corpus/$target"
findings="$build/findings/$target"
mkdir -p "$work" "$findings"
dict=()
[ -f "$root/fuzz/dict/$target.dict" ] && dict=(-dict="$root/fuzz/dict/$target.dict")
export ASAN_OPTIONS="detect_leaks=1:allocator_may_return_null=1${ASAN_OPTIONS:+:$ASAN_OPTIONS}"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1${UBSAN_OPTIONS:+:$UBSAN_OPTIONS}"
export SDL_AUDIODRIVER=dummy SDL_VIDEODRIVER=dummy
# Each input goes through a scratch file (the readers take paths) and some
# writers sync what they write: in memory that costs nothing, on a disk it
# costs most of the run.
if [ -z "${TMPDIR:-}" ] && [ -d /dev/shm ] && [ -w /dev/shm ]; then export TMPDIR=/dev/shm; fi
runs=()
[ -n "${RUNS:-}" ] && runs=(-runs="$RUNS")
"$build/fuzz/fuzz_$target" "$work" "$seeds" "${dict[@]}" "${runs[@]}" -max_total_time="$seconds" -rss_limit_mb=2560 \
  -timeout=20 -max_len=262144 -artifact_prefix="$findings/" -print_final_stats=1
if [ "${MERGE:-0}" = 1 ]; then
  merged="$build/merged/$target"
  rm -rf "$merged" && mkdir -p "$merged"
  "$build/fuzz/fuzz_$target" -merge=1 "$merged" "$seeds" "$work" "${dict[@]}"
  # Inputs kept for fixed findings stay whatever the merge thinks of them.
  cp "$seeds"/crash-* "$seeds"/leak-* "$seeds"/timeout-* "$merged"/ 2>/dev/null || true
  rm -rf "$seeds" && cp -r "$merged" "$seeds"
fi
