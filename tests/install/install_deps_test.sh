#!/usr/bin/env bash
# Not root and no sudo: tools/install-deps names what is missing and the exact apt-get
# line to run as root, runs nothing itself and fails.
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
