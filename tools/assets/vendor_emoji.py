#!/usr/bin/env python3
"""Copy the emoji that assets/art/icons.json names out of the npm icon set into the
repository, so the asset build needs no npm and no network.

usage: vendor_emoji.py [--icon-set ICONS_JSON] [--list LIST_JSON] [--out DIR]

Run it after editing icons.json (and `npm ci`, which fetches the icon set):

    python3 tools/assets/vendor_emoji.py

DIR ends up holding exactly one NAME.svg per icon name the list uses, plus the
set's MIT notice in LICENSE; pictures no longer listed are removed. Every name is
checked before anything is written.
"""
import argparse
import json
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from assetlib import fail, write_if_changed  # noqa: E402
from extract_icons import resolve, to_svg  # noqa: E402

ROOT = os.path.normpath(os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", ".."))
DEFAULT_SET = os.path.join(ROOT, "node_modules", "@iconify-json", "fluent-emoji", "icons.json")

# The package states its licence in package.json and ships no LICENSE file.
NOTICE = """\
These pictures are Microsoft's Fluent Emoji ("color" style,
https://github.com/microsoft/fluentui-emoji), copied unchanged apart from the
SVG wrapper from the npm package {package} {version} by
tools/assets/vendor_emoji.py. Do not edit them here: change
assets/art/icons.json and run that tool again.

MIT License

Copyright (c) Microsoft Corporation.

Permission is hereby granted, free of charge, to any person obtaining a copy
of this software and associated documentation files (the "Software"), to deal
in the Software without restriction, including without limitation the rights
to use, copy, modify, merge, publish, distribute, sublicense, and/or sell
copies of the Software, and to permit persons to whom the Software is
furnished to do so, subject to the following conditions:

The above copyright notice and this permission notice shall be included in all
copies or substantial portions of the Software.

THE SOFTWARE IS PROVIDED "AS IS", WITHOUT WARRANTY OF ANY KIND, EXPRESS OR
IMPLIED, INCLUDING BUT NOT LIMITED TO THE WARRANTIES OF MERCHANTABILITY,
FITNESS FOR A PARTICULAR PURPOSE AND NONINFRINGEMENT. IN NO EVENT SHALL THE
AUTHORS OR COPYRIGHT HOLDERS BE LIABLE FOR ANY CLAIM, DAMAGES OR OTHER
LIABILITY, WHETHER IN AN ACTION OF CONTRACT, TORT OR OTHERWISE, ARISING FROM,
OUT OF OR IN CONNECTION WITH THE SOFTWARE OR THE USE OR OTHER DEALINGS IN THE
SOFTWARE
"""


def read_json(path, what):
    try:
        with open(path, encoding="utf-8") as f:
            return json.load(f)
    except FileNotFoundError:
        hint = "; run `npm ci` (or tools/install-deps vendor) first" if what == "icon set" else ""
        fail(path, f"no {what} here{hint}")
    except (OSError, ValueError) as e:
        fail(path, f"cannot read {what}: {e}")


def package_of(icon_set_path):
    """(name, version) from the package.json beside the icon set, when there is one."""
    try:
        with open(os.path.join(os.path.dirname(icon_set_path), "package.json"), encoding="utf-8") as f:
            meta = json.load(f)
        return meta.get("name", "?"), meta.get("version", "?")
    except (OSError, ValueError):
        return "@iconify-json/fluent-emoji", "(version unknown)"


def main():
    ap = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    ap.add_argument("--icon-set", default=DEFAULT_SET)
    ap.add_argument("--list", default=os.path.join(ROOT, "assets", "art", "icons.json"))
    ap.add_argument("--out", default=os.path.join(ROOT, "assets", "art", "emoji"))
    args = ap.parse_args()

    wanted = read_json(args.list, "icon list")
    if not isinstance(wanted, dict) or not all(isinstance(v, str) for v in wanted.values()):
        fail(args.list, "icon list must map asset names to icon names")
    icon_set = read_json(args.icon_set, "icon set")

    names = sorted({name for asset, name in wanted.items() if not asset.startswith("_")})
    bodies, missing = {}, []
    for name in names:
        found = resolve(icon_set, name)
        if found is None:
            missing.append(name)
        else:
            bodies[name] = found
    if missing:
        users = [a for a, n in wanted.items() if n in missing]
        fail(", ".join(users), "not in the icon set: " + ", ".join(missing))

    os.makedirs(args.out, exist_ok=True)
    changed = sum(write_if_changed(os.path.join(args.out, name + ".svg"), to_svg(icon_set, icon, hflip, 512))
                  for name, (icon, hflip) in bodies.items())
    stale = [f for f in os.listdir(args.out) if f.endswith(".svg") and f[:-4] not in bodies]
    for f in stale:
        os.remove(os.path.join(args.out, f))
    package, version = package_of(args.icon_set)
    write_if_changed(os.path.join(args.out, "LICENSE"), NOTICE.format(package=package, version=version))
    print(f"vendor_emoji: {len(bodies)} pictures in {os.path.relpath(args.out)} "
          f"({changed} written, {len(stale)} removed)")


if __name__ == "__main__":
    main()
