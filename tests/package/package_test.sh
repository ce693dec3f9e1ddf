#!/usr/bin/env bash
# Builds the Debian packages from a copy of the source tree with no network, as
# Debian's builders do, and checks them: lintian finds no errors, the files sit in
# Debian's games layout, the menu entry and the metainfo validate, and the game that
# the menu entry starts plays from the unpacked packages.
# Usage: tests/package/package_test.sh [WORK_DIR]   (default: build/package)
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
work=${1:-$root/build/package}
fail() { echo "package test: $*" >&2; exit 1; }
start=$(date +%s)

rm -rf "$work"
mkdir -p "$work/src" "$work/root"
# What a clean clone holds: no build folders, no node_modules.
if git -C "$root" rev-parse --git-dir >/dev/null 2>&1; then
  git -C "$root" ls-files -z --cached --others --exclude-standard |
    tar -C "$root" --null -T - --ignore-failed-read -cf - 2>/dev/null | tar -C "$work/src" -xf -
else
  tar -C "$root" --exclude=./build --exclude=./node_modules -cf - . | tar -C "$work/src" -xf -
fi

offline=() network="offline"
if unshare -n true 2>/dev/null; then offline=(unshare -n); else network="with the network (unshare -n is not allowed here)"; fi
jobs=$(nproc)
[ "$jobs" -gt 6 ] && jobs=6
# No debug-symbol package: this build is checked, not shipped.
(cd "$work/src" && DEB_BUILD_OPTIONS="noddebs parallel=$jobs" "${offline[@]}" dpkg-buildpackage -us -uc -b \
  >"$work/build.log" 2>&1) || { tail -30 "$work/build.log" >&2; fail "dpkg-buildpackage failed (log: $work/build.log)"; }
game_deb=$(ls "$work"/shapeplay_*_*.deb)
data_deb=$(ls "$work"/shapeplay-data_*_all.deb)

lintian --fail-on error "$work"/*.changes >"$work/lintian.txt" 2>&1 || { cat "$work/lintian.txt" >&2; fail "lintian reports errors"; }
grep -v '^running with root privileges' "$work/lintian.txt" || true

# Debian's games layout: the program in /usr/games, its data in /usr/share/games.
listing() { dpkg-deb -c "$1" | awk '{print $6}' | sed 's|^\./|/|'; }
game_files=$(listing "$game_deb")
data_files=$(listing "$data_deb")
for f in /usr/games/shapeplay /usr/share/applications/org.shapeplay.ShapePlay.desktop \
         /usr/share/metainfo/org.shapeplay.ShapePlay.metainfo.xml /usr/share/man/man6/shapeplay.6.gz \
         /usr/share/icons/hicolor/scalable/apps/org.shapeplay.ShapePlay.svg \
         /usr/share/icons/hicolor/48x48/apps/org.shapeplay.ShapePlay.png; do
  grep -qx "$f" <<<"$game_files" || fail "$(basename "$game_deb") lacks $f"
done
grep -qx /usr/share/games/shapeplay/assets/manifest.json <<<"$data_files" || fail "the data package lacks the manifest"
# The man page sends readers to the README (compressed when large, as Debian does).
grep -qx '/usr/share/doc/shapeplay/README.md\(.gz\)\?' <<<"$game_files" || fail "$(basename "$game_deb") lacks the README"
if grep -q '^/usr/share/games/' <<<"$game_files"; then fail "the game package carries data"; fi
if grep -q '^/usr/games/' <<<"$data_files"; then fail "the data package carries the program"; fi

# Unpacked side by side, as installing would place them (the system's fonts beside).
dpkg-deb -x "$game_deb" "$work/root"
dpkg-deb -x "$data_deb" "$work/root"
ln -s /usr/share/fonts "$work/root/usr/share/fonts"
desktop="$work/root/usr/share/applications/org.shapeplay.ShapePlay.desktop"
complaints=$(desktop-file-validate "$desktop" 2>&1) && [ -z "$complaints" ] || fail "desktop entry: $complaints"
appstreamcli validate --no-net "$work/root/usr/share/metainfo/org.shapeplay.ShapePlay.metainfo.xml" >/dev/null ||
  fail "metainfo: $(appstreamcli validate --no-net "$work/root/usr/share/metainfo/org.shapeplay.ShapePlay.metainfo.xml")"

# The menu entry's command, found on the PATH the way a desktop finds it.
exec_line=$(sed -n 's/^Exec=//p' "$desktop")
out=$(cd / && printf 'wait 0.5\nload SortItOut\nwait 1\n' |
      PATH="$work/root/usr/games:$PATH" SDL_AUDIODRIVER=dummy $exec_line --headless --script -) ||
  fail "'$exec_line' from the unpacked packages exited with $?"
grep -q '"event":"scene","name":"SortItOut"' <<<"$out" || fail "the packaged game did not play: $out"
if grep -q '"event":"\(error\|warning\)"' <<<"$out"; then fail "errors or warnings: $out"; fi
# One version everywhere: the package, the program and the newest release listed.
version=$(dpkg-deb -f "$game_deb" Version)
[ "$("$work/root/usr/games/shapeplay" --version)" = "shapeplay $version" ] ||
  fail "the program says '$("$work/root/usr/games/shapeplay" --version)', the package is $version"
newest=$(grep -o -m1 '<release version="[^"]*"' "$work/root/usr/share/metainfo/org.shapeplay.ShapePlay.metainfo.xml")
[ "$newest" = "<release version=\"$version\"" ] || fail "the metainfo's newest release is not $version: $newest"
title=$(zcat "$work/root/usr/share/man/man6/shapeplay.6.gz" | sed -n '/^\.TH /p')
grep -qF "\"ShapePlay $version\"" <<<"$title" || fail "the man page is not for $version: $title"
echo "package test: $(basename "$game_deb") ($(du -k "$game_deb" | cut -f1) KB) and $(basename "$data_deb")" \
     "($(du -k "$data_deb" | cut -f1) KB) built $network in $(( $(date +%s) - start )) s; lintian: no errors"
