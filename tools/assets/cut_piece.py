#!/usr/bin/env python3
"""Puzzle pieces and silhouettes, cut from a finished puzzle picture.

usage: cut_piece.py piece   PICTURE.png N OUT.png   (N = 1 top-left .. 4 bottom-right)
       cut_piece.py shadow  IN.png OUT.png           (alpha kept, filled grey-blue)
"""
import os
import shutil
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from assetlib import AtomicOutput, fail, png_size, run  # noqa: E402

# IM6's binary name first: on some machines `convert` on PATH is something else.
CONVERT = (os.environ.get("IM_CONVERT") or shutil.which("convert-im6.q16")
           or shutil.which("convert") or "convert")
SHADOW_RGB = "#6f7f9f"   # soft grey-blue, calm against every background
SHADOW_ALPHA = 0.55


def main():
    if len(sys.argv) == 5 and sys.argv[1] == "piece":
        _, _, src, n, out = sys.argv
        asset = os.path.basename(out)
        size = png_size(src)
        if size is None or size[0] % 2 or size[1] % 2:
            fail(asset, f"{src} is not an even-sized PNG")
        n = int(n)
        if n not in (1, 2, 3, 4):
            fail(asset, "piece number must be 1-4")
        w, h = size[0] // 2, size[1] // 2
        x, y = (n - 1) % 2 * w, (n - 1) // 2 * h
        with AtomicOutput(out) as tmp:
            run(asset, [CONVERT, src, "-crop", f"{w}x{h}+{x}+{y}", "+repage",
                        "-define", "png:color-type=6", "PNG32:" + tmp])
            if png_size(tmp) != (w, h):
                fail(asset, "cut piece has the wrong size")
    elif len(sys.argv) == 4 and sys.argv[1] == "shadow":
        _, _, src, out = sys.argv
        asset = os.path.basename(out)
        if png_size(src) is None:
            fail(asset, f"{src} is not a PNG")
        with AtomicOutput(out) as tmp:
            run(asset, [CONVERT, src, "-alpha", "on", "-fill", SHADOW_RGB, "-colorize", "100",
                        "-channel", "A", "-evaluate", "multiply", str(SHADOW_ALPHA),
                        "+channel", "PNG32:" + tmp])
    else:
        sys.stderr.write(__doc__)
        sys.exit(2)


if __name__ == "__main__":
    main()
