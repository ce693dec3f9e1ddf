#!/usr/bin/env bash
# Measures the real window under Xvfb: time to the first painted frame, peak memory
# 10 s after start, CPU of the idle menu, frame rate and frame cost of a busy fixture
# scene (100 animated sprites, 10 outlined texts, one particle effect), and of a
# puzzle while the pointer drags.
#
#   tools/measure_window.sh [BUILD_DIR]     (default: build/release)
#
# Needs xvfb-run, xauth and /usr/bin/time (apt-get install xvfb xauth time), and
# xdotool for the drag. Run it on a quiet machine: every figure is CPU time or wall
# time. The game logs its own timings with SHAPEPLAY_TIMING=1 (the renderer and why
# it was chosen, first present, then every 5 s: fps, frames drawn, CPU per frame of
# the process and of its main thread, share of the screen redrawn). Xvfb has no GPU,
# so the game draws with its own rasteriser; SDL_RENDER_DRIVER=opengl in the
# environment measures OpenGL.
set -euo pipefail

here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${1:-$here/build/release}"
game="$build/shapeplay"
fixtures="$here/tests/fixtures/sdl"

if [[ "${MEASURE_INSIDE_XVFB:-}" != 1 ]]; then
    [[ -x "$game" ]] || { echo "no game at $game (build it first)" >&2; exit 1; }
    command -v xvfb-run >/dev/null || { echo "xvfb-run missing: apt-get install xvfb xauth" >&2; exit 1; }
    MEASURE_INSIDE_XVFB=1 exec xvfb-run -a -s '-screen 0 1280x800x24' "$0" "$build"
fi

export SHAPEPLAY_TIMING=1
log="$(mktemp -d)"
trap 'rm -rf "$log"' EXIT

cpu_ticks() { awk '{print $14 + $15}' "/proc/$1/stat"; }

echo "== first painted frame (5 starts of the menu)"
for i in 1 2 3 4 5; do
    timeout 2 "$game" --mute 2>"$log/start$i" >/dev/null || true
    grep -o 'first frame presented at [0-9.]* ms' "$log/start$i" || echo "(no frame)"
done

echo "== peak memory, 10 s of the menu"
/usr/bin/time -v timeout -s INT 10 "$game" --mute 2>"$log/mem" >/dev/null || true
grep 'Maximum resident set size' "$log/mem"

echo "== idle menu: CPU over 10 s, after 8 s for its start animations"
"$game" --mute 2>"$log/idle" >/dev/null &
pid=$!
sleep 8
t0=$(cpu_ticks $pid)
sleep 10
t1=$(cpu_ticks $pid)
kill -TERM $pid  # a background job ignores SIGINT
wait $pid || true
hz=$(getconf CLK_TCK)
awk -v a="$t0" -v b="$t1" -v hz="$hz" 'BEGIN {printf "idle menu: %.1f%% of a core\n", (b - a) / hz / 10 * 100}'
grep 'timing: [0-9.]* fps' "$log/idle" | tail -2

echo "== busy scene: 100 sprites, 10 texts, one particle effect, 15 s"
# The fixtures hold a missing and a corrupt picture on purpose (for the error tests); a
# window refuses to start with files missing, so the bench runs on a copy without them.
bench_assets="$log/fixtures"
cp -r "$fixtures" "$bench_assets"
grep -v -e '"test/missing"' -e '"test/corrupt"' "$fixtures/manifest.json" | sed -z 's/,\n  }/\n  }/' \
    >"$bench_assets/manifest.json"
timeout -s INT 16 "$game" --mute --assets "$bench_assets" --scene-dir "$bench_assets/scenes" --scene sdl_bench \
    2>"$log/bench" >/dev/null || true
grep 'timing: [0-9.]* fps' "$log/bench" | tail -2

echo "== Puzzle_Heart, the pointer dragged about for 10 s"
if command -v xdotool >/dev/null; then
    "$game" --mute --scene Puzzle_Heart 2>"$log/drag" >/dev/null &
    pid=$!
    sleep 4
    # The window is centred on the 1280 x 800 screen: its top-left piece sits near
    # (290, 280). Each pass drags it a little way, away from its place in the picture,
    # and lets go; it springs back.
    for i in $(seq 1 10); do
        xdotool mousemove 290 280 mousedown 1
        for step in $(seq 0 20); do xdotool mousemove $((290 + step * 5)) $((280 + step * 6)); sleep 0.04; done
        xdotool mouseup 1
        sleep 0.2
    done
    kill -TERM $pid
    wait $pid || true
    grep 'timing: [0-9.]* fps' "$log/drag"  # the first 5 s include the start
else
    echo "(xdotool missing: apt-get install xdotool)"
fi
