#!/usr/bin/env python3
"""Puzzle pieces and silhouettes, cut from a finished puzzle picture.

usage: cut_piece.py piece  PICTURE.png KEY N OUT.png   (N = 1 top-left .. 4 bottom-right)
       cut_piece.py shadow IN.png OUT.png [--lines KEY]

A piece is the picture's part on its side of both cuts (puzzle_cuts.py), cut to the
piece's bounding box. Every pixel belongs to exactly one piece, so the four put back
at their boxes are the picture again. A shadow keeps the alpha, filled grey-blue;
--lines draws the cuts on it faintly, changing only its colour, so a child sees
where each piece goes. A piece's shadow is cut from the whole silhouette, lines
and all.
"""
import argparse
import os
import shutil
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import puzzle_cuts  # noqa: E402
from assetlib import AtomicOutput, fail, png_size, run  # noqa: E402

# IM6's binary name first: on some machines `convert` on PATH is something else.
CONVERT = (os.environ.get("IM_CONVERT") or shutil.which("convert-im6.q16")
           or shutil.which("convert") or "convert")
SHADOW_RGB = "#6f7f9f"   # soft grey-blue, calm against every background
SHADOW_ALPHA = 0.55
LINE_RGBA = "#ffffff8c"  # the cut lines: a light, see-through stroke
LINE_SHARE = 0.01        # their width as a share of the picture's side


def piece_mask(key, n, width, height, box):
    """The piece's pixels within its box, 255 inside and 0 outside, as raw bytes.
    A pixel is inside when its centre is on the piece's side of both cuts."""
    x0, y0, x1, y1 = box
    left_side = n in (1, 3)
    upper_side = n in (1, 2)
    cut_y = [puzzle_cuts.horizontal_y(key, (x + 0.5) / width) * height for x in range(x0, x1)]
    out = bytearray()
    for y in range(y0, y1):
        cut_x = puzzle_cuts.vertical_x(key, (y + 0.5) / height) * width
        yc = y + 0.5
        for i, x in enumerate(range(x0, x1)):
            inside = ((x + 0.5 < cut_x) == left_side) and ((yc < cut_y[i]) == upper_side)
            out.append(255 if inside else 0)
    return bytes(out)


def cut(src, key, n, out):
    asset = os.path.basename(out)
    size = png_size(src)
    if size is None:
        fail(asset, f"{src} is not a PNG")
    if key not in puzzle_cuts.CUTS:
        fail(asset, f"no cut for puzzle '{key}' in puzzle_cuts.py")
    if n not in puzzle_cuts.PIECES:
        fail(asset, "piece number must be 1-4")
    box = puzzle_cuts.piece_box(key, n, *size)
    w, h = box[2] - box[0], box[3] - box[1]
    mask = piece_mask(key, n, size[0], size[1], box)
    with AtomicOutput(out) as tmp:
        run(asset, [CONVERT, src, "-crop", f"{w}x{h}+{box[0]}+{box[1]}", "+repage",
                    "(", "+clone", "-alpha", "extract",
                    "(", "-size", f"{w}x{h}", "-depth", "8", "gray:-", ")",
                    "-compose", "multiply", "-composite", ")",
                    "-alpha", "off", "-compose", "copy_opacity", "-composite",
                    "-define", "png:color-type=6", "PNG32:" + tmp], input=mask)
        if png_size(tmp) != (w, h):
            fail(asset, "cut piece has the wrong size")


def lines_draw(key, width, height):
    """ImageMagick -draw text for the cut lines, in the picture's pixels."""
    # An open path: ImageMagick's polyline closes itself when stroked.
    return "path '" + " ".join("M " + " L ".join(f"{x * width:.1f},{y * height:.1f}" for x, y in line)
                               for line in puzzle_cuts.cut_lines(key)) + "'"


def shadow(src, out, key=None):
    asset = os.path.basename(out)
    size = png_size(src)
    if size is None:
        fail(asset, f"{src} is not a PNG")
    if key is not None and key not in puzzle_cuts.CUTS:
        fail(asset, f"no cut for puzzle '{key}' in puzzle_cuts.py")
    argv = [CONVERT, src, "-alpha", "on", "-fill", SHADOW_RGB, "-colorize", "100"]
    if key:
        stroke = max(2, round(LINE_SHARE * size[0]))
        argv += ["-alpha", "off", "-fill", "none", "-stroke", LINE_RGBA,
                 "-strokewidth", str(stroke), "-draw", lines_draw(key, *size)]
    # The alpha is the source's, scaled: the lines change only the colour.
    argv += ["(", src, "-alpha", "extract", "-evaluate", "multiply", str(SHADOW_ALPHA), ")",
             "-alpha", "off", "-compose", "copy_opacity", "-composite", "PNG32:"]
    with AtomicOutput(out) as tmp:
        argv[-1] += tmp
        run(asset, argv)


def main():
    if len(sys.argv) >= 2 and sys.argv[1] == "piece":
        if len(sys.argv) != 6:
            sys.stderr.write(__doc__)
            sys.exit(2)
        _, _, src, key, n, out = sys.argv
        try:
            n = int(n)
        except ValueError:
            fail(os.path.basename(out), "piece number must be 1-4")
        cut(src, key, n, out)
    elif len(sys.argv) >= 2 and sys.argv[1] == "shadow":
        ap = argparse.ArgumentParser(usage=__doc__)
        ap.add_argument("mode")
        ap.add_argument("src")
        ap.add_argument("out")
        ap.add_argument("--lines", metavar="KEY")
        args = ap.parse_args()
        shadow(args.src, args.out, args.lines)
    else:
        sys.stderr.write(__doc__)
        sys.exit(2)


if __name__ == "__main__":
    main()
