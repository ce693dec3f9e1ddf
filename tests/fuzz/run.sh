#!/usr/bin/env bash
# Builds the libFuzzer targets with clang in build/fuzz and runs each from the committed
# corpus, sharing a time budget (SHAPEPLAY_FUZZ_SECONDS in all, default 120). New inputs
# stay in build/fuzz/corpus; a crash, hang or leak leaves its input in build/fuzz/artifacts
# and fails the run: commit that input with its fix to tests/fuzz/regressions/<target>/,
# which every test run replays.
# Usage: tests/fuzz/run.sh [build|fuzz]   (default: both, one after the other)
set -euo pipefail
cd "$(dirname "$0")/../.."
total=${SHAPEPLAY_FUZZ_SECONDS:-120}
build=${SHAPEPLAY_FUZZ_BUILD:-build/fuzz}
step=${1:-all}

if [ "$step" != fuzz ]; then
  cmake -S . -B "$build" -G Ninja -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DSHAPEPLAY_FUZZ=ON -DSHAPEPLAY_TESTS=OFF -DSHAPEPLAY_BENCH=OFF -DSHAPEPLAY_ASSETS=OFF >/dev/null
  cmake --build "$build" --target shapeplay_fuzzers
fi
[ "$step" = build ] && exit 0

export ASAN_OPTIONS=${FUZZ_ASAN_OPTIONS:-detect_leaks=1}
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
export LSAN_OPTIONS=suppressions=$PWD/tests/lsan.supp:print_suppressions=0
export SDL_AUDIODRIVER=dummy
mkdir -p "$build/artifacts"
# Inputs large enough for deep nesting and big files: a scene of 2,000 nested objects is
# about 50 KB.
targets=(scene_loader:262144 script_runner:16384 manifest:65536 media:65536)
seconds=$(( total / ${#targets[@]} ))
[ "$seconds" -lt 1 ] && seconds=1
status=0
for entry in "${targets[@]}"; do
  target=${entry%%:*}
  max_len=${entry##*:}
  work="$build/corpus/$target"
  mkdir -p "$work"
  seeds=("tests/fuzz/corpus/$target")
  [ -d "tests/fuzz/regressions/$target" ] && seeds+=("tests/fuzz/regressions/$target")
  echo "fuzz: $target for ${seconds}s (inputs up to $max_len bytes)"
  if ! "$build/tests/fuzz/fuzz_$target" "$work" "${seeds[@]}" \
      -dict="tests/fuzz/$target.dict" -max_total_time="$seconds" -max_len="$max_len" -timeout=20 \
      -rss_limit_mb=2048 -print_final_stats=1 -artifact_prefix="$build/artifacts/${target}-" \
      >"$build/$target.log" 2>&1; then
    echo "fuzz: $target FAILED; input and log:"
    ls "$build/artifacts/${target}-"* 2>/dev/null || true
    tail -60 "$build/$target.log"
    status=1
  else
    grep -E "^stat::number_of_executed_units|^stat::peak_rss_mb|cov:" "$build/$target.log" | tail -3
  fi
done
exit $status
