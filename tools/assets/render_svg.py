#!/usr/bin/env python3
"""Rasterise one SVG to PNG with rsvg-convert.

usage: render_svg.py IN.svg OUT.png [--size WxH] [--var NAME=VALUE ...]

Without --size the SVG's own width/height is used. --var replaces @NAME@ in the
source first, so one drawing can serve several coloured sprites (balloons).
"""
import argparse
import os
import shutil
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from assetlib import AtomicOutput, fail, png_size, run, temp_path_for  # noqa: E402

RSVG = os.environ.get("RSVG_CONVERT") or shutil.which("rsvg-convert") or "rsvg-convert"


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("src")
    ap.add_argument("out")
    ap.add_argument("--size")
    ap.add_argument("--var", action="append", default=[])
    args = ap.parse_args()
    asset = os.path.basename(args.out)

    try:
        with open(args.src, encoding="utf-8") as f:
            text = f.read()
    except OSError as e:
        fail(asset, f"cannot read source {args.src}: {e.strerror}")
    for item in args.var:
        key, _, value = item.partition("=")
        if f"@{key}@" not in text:
            fail(asset, f"{args.src} has no @{key}@ to fill in")
        text = text.replace(f"@{key}@", value)
    if "@" in text and any(f"@{w}@" in text for w in ("COLOR", "DARK", "LIGHT")):
        fail(asset, f"{args.src} still has unfilled @...@ values")

    want = None
    argv = [RSVG, "-a", "-f", "png"]
    if args.size:
        w, _, h = args.size.partition("x")
        want = (int(w), int(h))
        argv += ["-w", w, "-h", h]

    src_tmp = temp_path_for(args.out + ".svg")
    try:
        with open(src_tmp, "w", encoding="utf-8") as f:
            f.write(text)
        with AtomicOutput(args.out) as tmp:
            run(asset, argv + ["-o", tmp, src_tmp])
            got = png_size(tmp)
            if got is None:
                fail(asset, "rsvg-convert wrote no PNG")
            if want and got != want:
                fail(asset, f"rendered {got[0]}x{got[1]}, wanted {want[0]}x{want[1]}")
    finally:
        os.remove(src_tmp)


if __name__ == "__main__":
    main()
