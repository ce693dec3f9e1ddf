#!/usr/bin/env bash
# Installs the build into a temporary prefix and plays the installed game headless
# from another folder: it must find its own assets; the desktop entry, icons, metainfo
# and man page must be where desktops and software centres look, and be valid.
# Usage: install_test.sh BUILD_DIR
set -euo pipefail
build=$1
prefix=$(mktemp -d /tmp/shapeplay-install-XXXXXX)
trap 'rm -rf "$prefix"' EXIT
fail() { echo "install test: $*" >&2; exit 1; }

cmake --install "$build" --prefix "$prefix" >/dev/null

for f in bin/shapeplay share/shapeplay/assets/manifest.json share/shapeplay/assets/scenes/InitialisingScene.json \
         share/applications/org.shapeplay.ShapePlay.desktop share/metainfo/org.shapeplay.ShapePlay.metainfo.xml \
         share/icons/hicolor/scalable/apps/org.shapeplay.ShapePlay.svg share/man/man6/shapeplay.6 \
         share/doc/shapeplay/LICENSE share/doc/shapeplay/CREDITS.md share/doc/shapeplay/README.md; do
  [ -e "$prefix/$f" ] || fail "missing $f"
done
# Each hicolor PNG is a PNG of its folder's size.
for px in 48 64 128 256; do
  icon="$prefix/share/icons/hicolor/${px}x${px}/apps/org.shapeplay.ShapePlay.png"
  [ -e "$icon" ] || fail "missing the ${px}x${px} icon"
  size=$(python3 -c 'import struct,sys; d=open(sys.argv[1],"rb").read(24); print("%dx%d" % struct.unpack(">II", d[16:24]) if d[:8] == b"\x89PNG\r\n\x1a\n" else "not a PNG")' "$icon")
  [ "$size" = "${px}x${px}" ] || fail "the ${px}x${px} icon is $size"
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
# Hints count too: two main categories put the game twice in the menu.
if command -v desktop-file-validate >/dev/null; then
  complaints=$(desktop-file-validate "$desktop" 2>&1) || fail "desktop entry: $complaints"
  [ -z "$complaints" ] || fail "desktop entry: $complaints"
fi
if command -v appstreamcli >/dev/null; then
  appstreamcli validate --no-net "$prefix/share/metainfo/org.shapeplay.ShapePlay.metainfo.xml" >/dev/null ||
    fail "the metainfo does not validate: $(appstreamcli validate --no-net "$prefix/share/metainfo/org.shapeplay.ShapePlay.metainfo.xml")"
fi

# The man page documents every option --help lists, and no other.
options() { grep -o -- '--[a-z][a-z-]*' | sort -u; }
help=$("$prefix/bin/shapeplay" --help | options)
man=$(sed 's/\\-/-/g' "$prefix/share/man/man6/shapeplay.6" | options)
[ "$help" = "$man" ] || fail "man page and --help differ: $(diff <(echo "$help") <(echo "$man") | grep '^[<>]' | tr '\n' ' ')"

# Played from / with no --assets: the game looks beside its binary, then in ../share.
out=$(cd / && printf 'wait 0.5\nload SortItOut\nwait 1\nget Controller_SortItOut.matchindex\n' |
      "$prefix/bin/shapeplay" --headless --script -) || fail "the installed game exited with $?"
grep -q '"event":"scene","name":"InitialisingScene"' <<<"$out" || fail "the menu did not load: $out"
grep -q '"event":"scene","name":"SortItOut"' <<<"$out" || fail "SortItOut did not load: $out"
grep -q '"event":"clip"' <<<"$out" || fail "no sound was played"
if grep -q '"event":"\(error\|warning\)"' <<<"$out"; then fail "errors or warnings: $out"; fi
echo "install test: $(du -sh "$prefix" | cut -f1) installed, game runs from $prefix"
