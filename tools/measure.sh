#!/usr/bin/env bash
# Measures ShapePlay on this machine and prints every figure beside its goal:
#   first presented frame under Xvfb, peak memory after 10 s of the menu (window),
#   headless frame cost per scene while played (median, 99th percentile), scene
#   switch (median), and the installed size of binary and assets.
#
#   tools/measure.sh [seconds of play per scene, default 60]
#
# tools/measure/start_and_memory.py times the window's start and its answer to a tap
# against a bare SDL program, and measures its memory in every scene.
#
# Builds the release configuration (build/release, as ./play does) and a timer against
# it (build/measure). SHAPEPLAY_RELEASE_BUILD / SHAPEPLAY_MEASURE_BUILD choose other
# folders. Run it on a quiet machine: the figures are wall and CPU times.
set -euo pipefail
cd "$(dirname "$0")/.."
here=$PWD
seconds=${1:-60}
release=${SHAPEPLAY_RELEASE_BUILD:-$here/build/release}
measure=${SHAPEPLAY_MEASURE_BUILD:-$here/build/measure}

echo "== building (release: $release)"
cmake -S . -B "$release" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DSHAPEPLAY_TESTS=OFF >/dev/null
cmake --build "$release" >/dev/null
cmake -S tools/measure -B "$measure" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DSHAPEPLAY_ASSETS=OFF \
  -DSHAPEPLAY_ASSET_DIR="$release/assets" >/dev/null
cmake --build "$measure" --target frame_cost >/dev/null

out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT

# The window's own timing line (SHAPEPLAY_TIMING=1, as tools/measure_window.sh reads
# it) and its peak memory, under Xvfb at a tablet's size. tools/measure_window.sh has
# more about the window (idle CPU, a busy scene).
echo "== window under Xvfb: first presented frame (5 starts), peak memory after 10 s of the menu"
cat >"$out/window.sh" <<'WINDOW'
#!/usr/bin/env bash
game=$1
for i in 1 2 3 4 5; do
  SHAPEPLAY_TIMING=1 timeout -s INT 3 "$game" --mute 2>&1 >/dev/null | grep -o 'first frame presented at [0-9.]* ms' || echo "no frame"
done
/usr/bin/time -v timeout -s INT 10 "$game" --mute 2>&1 >/dev/null | grep 'Maximum resident set size'
WINDOW
chmod +x "$out/window.sh"
xvfb-run -a -s '-screen 0 1280x800x24' "$out/window.sh" "$release/shapeplay" | tee "$out/window"
first=$(grep -o 'first frame presented at [0-9.]*' "$out/window" | awk '{print $NF}' | sort -n |
        awk '{v[NR]=$1} END {if (NR) print v[int((NR+1)/2)]}')
rss_mb=$(grep 'Maximum resident set size' "$out/window" | awk '{printf "%.1f", $NF / 1024}')
echo "== headless frames, $seconds s of play per scene (release build)"
"$measure/frame_cost" "$seconds" | tee "$out/frames"

echo "== installed size"
prefix="$out/prefix"
cmake --install "$release" --prefix "$prefix" >/dev/null
installed=$(du -sb "$prefix" | cut -f1)
binary=$(stat -c %s "$prefix/bin/shapeplay")
binary_built=$(stat -c %s "$release/shapeplay")
assets=$(du -sb "$prefix/share/shapeplay/assets" | cut -f1)
mb() { awk -v b="$1" 'BEGIN {printf "%.1f MB", b / 1e6}'; }
verdict() { awk -v v="$1" -v g="$2" 'BEGIN {print (v != "" && v + 0 < g + 0) ? "met" : "MISSED"}'; }
worst_p99=$(awk 'NR > 1 {if ($3 > m) m = $3} END {print m}' "$out/frames")
worst_median=$(awk 'NR > 1 {if ($2 > m) m = $2} END {print m}' "$out/frames")
worst_switch=$(awk 'NR > 1 {if ($5 > m) m = $5} END {print m}' "$out/frames")

echo
echo "== summary ($(nproc) cores, $(uname -m))"
printf '%-44s %-22s %-10s %s\n' "measure" "value" "goal" "verdict"
printf '%-44s %-22s %-10s %s\n' "first presented frame (median of 5)" "${first:-none} ms" "< 300 ms" "$(verdict "$first" 300)"
printf '%-44s %-22s %-10s %s\n' "peak memory, 10 s of the menu" "${rss_mb:-none} MB" "< 100 MB" "$(verdict "$rss_mb" 100)"
printf '%-44s %-22s %-10s %s\n' "headless frame, worst scene median" "$worst_median us" "< 200 us" "$(verdict "$worst_median" 200)"
printf '%-44s %-22s %-10s %s\n' "headless frame, worst scene 99th pct." "$worst_p99 us" "< 200 us" "$(verdict "$worst_p99" 200)"
printf '%-44s %-22s %-10s %s\n' "scene switch, worst scene median" "$worst_switch ms" "< 30 ms" "$(verdict "$worst_switch" 30)"
printf '%-44s %-22s %-10s %s\n' "installed (binary + assets)" "$(mb "$installed")" "< 40 MB" "$(verdict "$(awk -v b="$installed" 'BEGIN {print b / 1e6}')" 40)"
printf '%-44s %-22s\n' "  binary (installed, stripped)" "$(mb "$binary")"
printf '%-44s %-22s\n' "  assets" "$(mb "$assets")"
printf '%-44s %-22s\n' "  binary as built (with debug information)" "$(mb "$binary_built")"
