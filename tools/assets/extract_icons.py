#!/usr/bin/env python3
"""Cut the emoji pictures we use out of the icon set, in one pass over its JSON.

usage: extract_icons.py ICONS_JSON LIST_JSON OUT_DIR [--stamp FILE]

LIST_JSON maps an asset basename to an icon name ({"ball": "soccer-ball"}).
Every name is checked before anything is written. Each SVG is rewritten only
when its text changes, so a change to one entry re-rasterises only that one.
"""
import argparse
import json
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from assetlib import fail, write_if_changed  # noqa: E402


def resolve(icon_set, name):
    """Follow aliases to a body; returns (icon dict, hflip) or None."""
    icons = icon_set.get("icons", {})
    aliases = icon_set.get("aliases", {})
    hflip = False
    seen = set()
    extra = {}
    while name not in icons:
        alias = aliases.get(name)
        if alias is None or name in seen:
            return None
        seen.add(name)
        if alias.get("hFlip"):
            hflip = not hflip
        for key in ("width", "height", "left", "top"):
            extra.setdefault(key, alias.get(key))
        name = alias["parent"]
    icon = dict(icons[name])
    for key, value in extra.items():
        if value is not None and key not in icon:
            icon[key] = value
    return icon, hflip


def to_svg(icon_set, icon, hflip, px):
    left = icon.get("left", icon_set.get("left", 0))
    top = icon.get("top", icon_set.get("top", 0))
    width = icon.get("width", icon_set.get("width", 16))
    height = icon.get("height", icon_set.get("height", 16))
    body = icon["body"]
    if hflip:
        body = f'<g transform="translate({2 * left + width} 0) scale(-1 1)">{body}</g>'
    return (f'<svg xmlns="http://www.w3.org/2000/svg" width="{px}" height="{px}" '
            f'viewBox="{left} {top} {width} {height}">{body}</svg>\n')


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("icons_json")
    ap.add_argument("list_json")
    ap.add_argument("out_dir")
    ap.add_argument("--stamp")
    ap.add_argument("--pixels", type=int, default=512)
    args = ap.parse_args()

    try:
        with open(args.list_json, encoding="utf-8") as f:
            wanted = json.load(f)
    except (OSError, ValueError) as e:
        fail(args.list_json, f"cannot read icon list: {e}")
    if not isinstance(wanted, dict) or not all(isinstance(v, str) for v in wanted.values()):
        fail(args.list_json, "icon list must map asset names to icon names")

    try:
        with open(args.icons_json, encoding="utf-8") as f:
            icon_set = json.load(f)
    except (OSError, ValueError) as e:
        fail(args.icons_json, f"cannot read icon set: {e}")

    resolved = {}
    missing = []
    for asset, icon_name in wanted.items():
        found = resolve(icon_set, icon_name)
        if found is None:
            missing.append(f"'{asset}' names icon '{icon_name}'")
        else:
            resolved[asset] = found
    if missing:
        fail(", ".join(a.split("'")[1] for a in missing),
             "not in the icon set: " + "; ".join(missing))

    os.makedirs(args.out_dir, exist_ok=True)
    for asset, (icon, hflip) in resolved.items():
        write_if_changed(os.path.join(args.out_dir, asset + ".svg"),
                         to_svg(icon_set, icon, hflip, args.pixels))
    if args.stamp:
        with open(args.stamp, "w") as f:
            f.write("\n".join(sorted(resolved)) + "\n")


if __name__ == "__main__":
    main()
