#!/usr/bin/env bash
# Installs the build into a temporary prefix and plays the installed game headless
# from another folder: it must find its own assets, and the desktop entry and icon must
# be where desktops look for them.
# Usage: install_test.sh BUILD_DIR
set -euo pipefail
build=$1
prefix=$(mktemp -d /tmp/shapeplay-install-XXXXXX)
trap 'rm -rf "$prefix"' EXIT
fail() { echo "install test: $*" >&2; exit 1; }

cmake --install "$build" --prefix "$prefix" >/dev/null

for f in bin/shapeplay share/shapeplay/assets/manifest.json share/shapeplay/assets/scenes/InitialisingScene.json \
         share/applications/org.shapeplay.ShapePlay.desktop \
         share/icons/hicolor/512x512/apps/org.shapeplay.ShapePlay.png; do
  [ -e "$prefix/$f" ] || fail "missing $f"
done
# Only what the game reads: not the asset build's work files.
for f in asset-work CMakeFiles cmake_install.cmake; do
  [ ! -e "$prefix/share/shapeplay/assets/$f" ] || fail "installed the build's $f"
done
# Every file the manifest names is installed.
python3 - "$prefix/share/shapeplay/assets" <<'PY' || fail "the manifest names files that were not installed"
import json, os, sys
root = sys.argv[1]
m = json.load(open(os.path.join(root, "manifest.json")))
files = [e["file"] for kind in ("sprites", "clips") for e in m.get(kind, {}).values()]
files += [f"prepared/{i}/{w}x{h}.png" for i, e in m.get("sprites", {}).items() for w, h in e.get("levels", [])]
missing = [f for f in files if not os.path.exists(os.path.join(root, f))]
if missing:
    print("not installed:", missing[:5], file=sys.stderr)
    sys.exit(1)
PY

desktop="$prefix/share/applications/org.shapeplay.ShapePlay.desktop"
grep -qx 'Type=Application' "$desktop" || fail "desktop entry has no Type=Application"
grep -qx 'Exec=shapeplay' "$desktop" || fail "desktop entry does not start shapeplay"
grep -qx 'Icon=org.shapeplay.ShapePlay' "$desktop" || fail "desktop entry names another icon"
if command -v desktop-file-validate >/dev/null; then desktop-file-validate "$desktop"; fi
file_type=$(head -c 8 "$prefix/share/icons/hicolor/512x512/apps/org.shapeplay.ShapePlay.png" | od -An -tx1 | tr -d ' \n')
[ "$file_type" = 89504e470d0a1a0a ] || fail "the icon is not a PNG"

# Played from / with no --assets: the game looks beside its binary, then in ../share.
out=$(cd / && printf 'wait 0.5\nload SortItOut\nwait 1\nget Controller_SortItOut.matchindex\n' |
      "$prefix/bin/shapeplay" --headless --script -) || fail "the installed game exited with $?"
grep -q '"event":"scene","name":"InitialisingScene"' <<<"$out" || fail "the menu did not load: $out"
grep -q '"event":"scene","name":"SortItOut"' <<<"$out" || fail "SortItOut did not load: $out"
grep -q '"event":"clip"' <<<"$out" || fail "no sound was played"
if grep -q '"event":"\(error\|warning\)"' <<<"$out"; then fail "errors or warnings: $out"; fi
echo "install test: $(du -sh "$prefix" | cut -f1) installed, game runs from $prefix"
