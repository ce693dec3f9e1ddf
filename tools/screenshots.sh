#!/usr/bin/env bash
# Remakes the README's pictures (docs/screenshots/*.png) with the game's own headless
# screenshot command, one per activity, at 1280x800.
#   tools/screenshots.sh [BUILD_DIR]   (default: build/release, built as ./play builds it)
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build/release}
if [ ! -x "$build/shapeplay" ]; then
  cmake --preset release >/dev/null
  cmake --build --preset release
fi
out=docs/screenshots
mkdir -p "$out"
# Each scene is given time for its opening animation; the menu comes first so that
# the game's catalogue is filled, as when a child starts the game. The last one is a
# hint: a level left untouched, its first hint's hand half-way to the row.
"$build/shapeplay" --headless --seed 3 --screen 1280x800 --script - >/dev/null <<SCRIPT
wait 3
screenshot $out/menu.png
load LearnShapes
wait 4
screenshot $out/learn_shapes.png
load SortItOut
wait 4.5
screenshot $out/sort_it_out.png
load Triva
wait 5
screenshot $out/trivia.png
load Puzzle_Star
wait 3
screenshot $out/puzzles.png
load SortItOut
wait 16.6
screenshot $out/hint.png
SCRIPT
ls -l "$out"/*.png
