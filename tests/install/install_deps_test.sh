#!/usr/bin/env bash
# Not root and no sudo: tools/install-deps names what is missing and the exact apt-get
# line to run as root, runs nothing itself and fails. When npm cannot reach its
# registry, it says what npm was to fetch, from where, and that nothing else needs it.
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
bin=$(mktemp -d /tmp/shapeplay-deps-XXXXXX)
trap 'rm -rf "$bin"' EXIT
fail() { echo "install-deps test: $*" >&2; exit 1; }

# A PATH with no sudo, a user who is not root, and two packages missing.
for tool in bash cat sed tr sort grep dirname; do ln -s "$(command -v "$tool")" "$bin/$tool"; done
printf '#!/bin/sh\necho 1000\n' >"$bin/id"
printf '#!/bin/sh\ncase "$3" in libsdl2-dev|sox) exit 1 ;; esac\nprintf "install ok installed"\n' >"$bin/dpkg-query"
printf '#!/bin/sh\necho "apt-get was run" >&2\nexit 99\n' >"$bin/apt-get"
chmod +x "$bin/id" "$bin/dpkg-query" "$bin/apt-get"

rc=0
out=$(PATH=$bin "$root/tools/install-deps" build 2>&1) || rc=$?
[ "$rc" -eq 1 ] || fail "exit status $rc, not 1: $out"
grep -qF 'apt-get update && apt-get install -y --no-install-recommends libsdl2-dev sox' <<<"$out" ||
  fail "no apt-get line naming the missing packages: $out"
grep -q 'sudo is not installed' <<<"$out" || fail "does not say why: $out"
if grep -q 'apt-get was run' <<<"$out"; then fail "ran apt-get without root: $out"; fi
echo "install-deps test: without sudo it says: $(grep -F 'apt-get install' <<<"$out" | sed 's/^ *//')"

# Every Debian package present, no node_modules, and npm's registry out of reach.
tree=$bin/tree
mkdir -p "$tree/tools" "$bin/npm-bin"
cp -r "$root/tools/install-deps" "$root/tools/deps" "$tree/tools/"
cp "$root/package.json" "$root/package-lock.json" "$tree/"
for tool in bash cat sed tr sort grep dirname id; do ln -s "$(command -v "$tool")" "$bin/npm-bin/$tool"; done
printf '#!/bin/sh\nprintf "install ok installed"\n' >"$bin/npm-bin/dpkg-query"
printf '#!/bin/sh\ncase "$*" in "config get registry") echo http://npm.mirror.test/ ;;\n  ci*) echo "npm ERR! network request failed" >&2; exit 1 ;; esac\n' >"$bin/npm-bin/npm"
chmod +x "$bin/npm-bin/dpkg-query" "$bin/npm-bin/npm"
rc=0
out=$(PATH=$bin/npm-bin "$tree/tools/install-deps" test 2>&1) || rc=$?
[ "$rc" -eq 1 ] || fail "a failed npm ci gave exit status $rc, not 1: $out"
for says in 'npm could not install the packages pinned in package-lock.json' puppeteer-core \
            'http://npm.mirror.test/' 'the game itself need neither npm nor any network'; do
  grep -qF "$says" <<<"$out" || fail "a failed npm ci does not say '$says': $out"
done
echo "install-deps test: a failed npm ci says: $(grep -F 'could not install' <<<"$out")"
