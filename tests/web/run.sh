#!/usr/bin/env bash
# The browser test: the site built by tools/web/build, played in headless Chromium,
# with the menu compared against native headless screenshots of the same size.
# Usage: tests/web/run.sh SITE_DIR SHAPEPLAY_BINARY ASSET_DIR
set -euo pipefail
site=$1 shapeplay=$2 assets=$3
cd "$(dirname "$0")/../.."
if [ ! -f "$site/index.html" ]; then
  echo "no browser version in $site: run tools/web/build first (./test does)" >&2
  exit 1
fi
exec node tests/web/browser_test.mjs --site "$site" --native "$shapeplay" --assets "$assets"
