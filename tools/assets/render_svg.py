#!/usr/bin/env python3
"""Rasterise one SVG to PNG with rsvg-convert.

usage: render_svg.py IN.svg OUT.png [--size WxH] [--var NAME=VALUE ...] [--outline COLOUR]
                     [--turn DEGREES]

Without --size the SVG's own width/height is used. --var replaces @NAME@ in the
source first, so one drawing can serve several coloured sprites (balloons).
--outline draws the picture a little smaller and puts a dark rim around its
silhouette, so emoji art gets the same outline as our own drawings: the outline
is what the game teaches, and it must stand out from every background.
--turn turns the drawing about the middle of its view box (clockwise on screen), so a
picture lies as its shape lies: an egg on its side for the wide oval.
"""
import re
import argparse
import os
import shutil
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from assetlib import AtomicOutput, fail, png_size, run, temp_path_for  # noqa: E402

RSVG = os.environ.get("RSVG_CONVERT") or shutil.which("rsvg-convert") or "rsvg-convert"
CONVERT = (os.environ.get("IM_CONVERT") or shutil.which("convert-im6.q16")
           or shutil.which("convert") or "convert")
OUTLINE_SHARE = 0.022   # rim width as a share of the picture's side (11 px at 512)


def turned(asset, src, text, degrees):
    """The drawing inside a group turned about its view box's middle."""
    root = re.search(r"<svg\b[^>]*>", text)
    box = root and re.search(r'viewBox="\s*([-\d.]+)[\s,]+([-\d.]+)[\s,]+([\d.]+)[\s,]+([\d.]+)\s*"',
                             root.group(0))
    end = text.rfind("</svg>")
    if not box or end < 0:
        fail(asset, f"{src}: --turn needs an <svg> with a viewBox")
    x, y, w, h = (float(v) for v in box.groups())
    group = f'<g transform="rotate({degrees:g} {x + w / 2:g} {y + h / 2:g})">'
    return text[:root.end()] + group + text[root.end():end] + "</g>" + text[end:]


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("src")
    ap.add_argument("out")
    ap.add_argument("--size")
    ap.add_argument("--var", action="append", default=[])
    ap.add_argument("--outline", metavar="COLOUR")
    ap.add_argument("--turn", type=float, default=0.0, metavar="DEGREES")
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
    if args.turn % 360:
        text = turned(asset, args.src, text, args.turn)

    want = None
    argv = [RSVG, "-a", "-f", "png"]
    if args.size:
        w, _, h = args.size.partition("x")
        want = (int(w), int(h))
    if args.outline and not want:
        fail(asset, "--outline needs --size")
    rim = round(OUTLINE_SHARE * min(want)) if args.outline else 0
    if want:
        argv += ["-w", str(want[0] - 4 * rim), "-h", str(want[1] - 4 * rim)]

    src_tmp = temp_path_for(args.out + ".svg")
    try:
        with open(src_tmp, "w", encoding="utf-8") as f:
            f.write(text)
        with AtomicOutput(args.out) as tmp:
            run(asset, argv + ["-o", tmp, src_tmp])
            if rim:
                # Grow the solid part of the silhouette by the rim, fill it dark and
                # lay the picture on top; soft shadows (faint alpha) get no rim.
                run(asset, [CONVERT, tmp, "-background", "none", "-gravity", "center",
                            "-extent", f"{want[0]}x{want[1]}",
                            "(", "+clone", "-alpha", "extract", "-threshold", "40%",
                            "-morphology", "Dilate", f"Disk:{rim}", "-blur", "0x1",
                            "-background", args.outline, "-alpha", "shape", ")",
                            "+swap", "-compose", "over", "-composite",
                            "-define", "png:color-type=6", "PNG32:" + tmp])
            got = png_size(tmp)
            if got is None:
                fail(asset, "rsvg-convert wrote no PNG")
            if want and got != want:
                fail(asset, f"rendered {got[0]}x{got[1]}, wanted {want[0]}x{want[1]}")
    finally:
        os.remove(src_tmp)


if __name__ == "__main__":
    main()
