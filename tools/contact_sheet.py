#!/usr/bin/env python3
"""Every shape with its object pictures, and how plainly each picture is its shape.

usage: contact_sheet.py ASSET_DIR [--out docs/contact_sheet.png] [--json FILE] [--check]

ASSET_DIR is a built asset folder (build/dev/assets). For every object picture the
silhouette score is the overlap (intersection over union) of its outline with each
of the ten shape pictures: both alpha masks are centred on their centre of mass and
scaled to the same area; a shape may be turned by quarter turns or mirrored, since a
tall door is as much a rectangle as a wide one. A picture
should score highest against its own shape, by a clear margin.

The edge contrast is the contrast ratio (WCAG) between the picture's outermost
pixels and the light backgrounds it is shown on, so the outline reads at a glance.

The sheet shows one row per shape: the shape, then its pictures, each captioned with
its own score and the nearest other shape. --check exits 1 when a shape has fewer
than five pictures, or a picture is nearer another shape, or its edge is faint.
"""
import argparse
import concurrent.futures
import json
import os
import shutil
import subprocess
import sys
import tempfile

SHAPES = ["circle", "crescent", "diamond", "heart", "hexagon",
          "oval", "rectangle", "square", "star", "triangle"]
GRID = 64                  # mask resolution for the scores
SOURCE = 256               # the alpha is read at this size
FILL = 0.35                # share of the grid a normalised outline covers
MIN_PICTURES = 5
MIN_MARGIN = 0.02          # own score above the nearest other shape's
MIN_EDGE_CONTRAST = 3.0
BACKGROUNDS = ["bg/learn", "bg/sort", "bg/trivia"]
CONVERT = shutil.which("convert-im6.q16") or shutil.which("convert") or "convert"
MONTAGE = shutil.which("montage-im6.q16") or shutil.which("montage") or "montage"
TILE = 200
FONT = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf"


def magick(*args, binary=True):
    proc = subprocess.run([CONVERT, *args], capture_output=True)
    if proc.returncode != 0:
        sys.exit(f"contact_sheet: convert failed: {proc.stderr.decode().strip()[:300]}")
    return proc.stdout if binary else proc.stdout.decode()


def mask(path):
    """The picture's outline as a GRID x GRID list of rows of 0/1: centred on its
    centre of mass and scaled to a fixed area, so that a thin string or stick
    changes the score by its own few pixels, not by stretching the whole frame."""
    raw = magick(path, "-alpha", "extract", "-resize", f"{SOURCE}x{SOURCE}!", "-depth", "8",
                 "gray:-")
    if len(raw) != SOURCE * SOURCE:
        sys.exit(f"contact_sheet: {path}: unexpected mask size")
    solid = [i for i, v in enumerate(raw) if v > 127]
    if not solid:
        sys.exit(f"contact_sheet: {path}: the picture is empty")
    cx = sum(i % SOURCE for i in solid) / len(solid)
    cy = sum(i // SOURCE for i in solid) / len(solid)
    step = (len(solid) / (FILL * GRID * GRID)) ** 0.5  # source pixels per grid cell
    rows = []
    for v in range(GRID):
        y = int(cy + (v + 0.5 - GRID / 2) * step)
        row = []
        for u in range(GRID):
            x = int(cx + (u + 0.5 - GRID / 2) * step)
            row.append(1 if 0 <= x < SOURCE and 0 <= y < SOURCE and raw[y * SOURCE + x] > 127 else 0)
        rows.append(row)
    return rows


def bits(rows):
    value = 0
    for row in rows:
        for v in row:
            value = (value << 1) | v
    return value


def symmetries(rows):
    """The eight quarter turns and mirror images, as bit sets."""
    out = []
    cur = rows
    for _ in range(4):
        cur = [list(r) for r in zip(*cur[::-1])]  # a quarter turn
        out.append(bits(cur))
        out.append(bits([r[::-1] for r in cur]))
    return out


def iou(a, b):
    union = (a | b).bit_count()
    return (a & b).bit_count() / union if union else 0.0


def luminance(rgb):
    def lin(c):
        return c / 12.92 if c <= 0.03928 else ((c + 0.055) / 1.055) ** 2.4
    r, g, b = (lin(c) for c in rgb)
    return 0.2126 * r + 0.7152 * g + 0.0722 * b


def edge_luminance(path):
    """Mean luminance of the outermost opaque pixels (a 2 px ring at 256 px)."""
    size = 256
    raw = magick(path, "-resize", f"{size}x{size}", "-depth", "8", "rgba:-")
    px = [raw[i:i + 4] for i in range(0, len(raw), 4)]
    opaque = [p[3] > 127 for p in px]
    lum = []
    for y in range(size):
        for x in range(size):
            i = y * size + x
            if not opaque[i]:
                continue
            near_clear = any(not opaque[(y + dy) * size + (x + dx)]
                             if 0 <= y + dy < size and 0 <= x + dx < size else True
                             for dy in (-2, 0, 2) for dx in (-2, 0, 2))
            if near_clear:
                lum.append(luminance([c / 255 for c in px[i][:3]]))
    return sum(lum) / len(lum) if lum else 1.0


def mean_luminance(path):
    out = magick(path, "-resize", "1x1!", "-depth", "8", "rgb:-")
    return luminance([c / 255 for c in out[:3]])


def contrast(a, b):
    hi, lo = max(a, b), min(a, b)
    return (hi + 0.05) / (lo + 0.05)


def measure(asset_dir):
    with open(os.path.join(asset_dir, "manifest.json"), encoding="utf-8") as f:
        manifest = json.load(f)
    sprites = manifest["sprites"]
    objects = manifest["objects"]

    def file_of(asset_id):
        if asset_id not in sprites:
            sys.exit(f"contact_sheet: the manifest has no sprite {asset_id}")
        return os.path.join(asset_dir, sprites[asset_id]["file"])

    with concurrent.futures.ThreadPoolExecutor(max_workers=6) as pool:
        shape_masks = dict(zip(SHAPES, pool.map(lambda s: symmetries(mask(file_of(f"shapes/{s}"))),
                                                SHAPES)))
        words = [(s, w) for s in SHAPES for w in objects.get(s, [])]
        masks = list(pool.map(lambda sw: bits(mask(file_of(f"objects/{sw[1]}"))), words))
        edges = list(pool.map(lambda sw: edge_luminance(file_of(f"objects/{sw[1]}")), words))
        backgrounds = [mean_luminance(file_of(b)) for b in BACKGROUNDS if b in sprites]
    results = {}
    for (shape, word), m, edge in zip(words, masks, edges):
        scores = {s: max(iou(m, v) for v in shape_masks[s]) for s in SHAPES}
        others = sorted(((v, s) for s, v in scores.items() if s != shape), reverse=True)
        results[word] = {
            "shape": shape, "own": scores[shape], "nearest": others[0][1],
            "nearest_score": others[0][0], "scores": scores,
            "edge_contrast": min((contrast(edge, b) for b in backgrounds), default=0.0),
        }
    return objects, results


def problems(objects, results):
    out = []
    for shape in SHAPES:
        if len(objects.get(shape, [])) < MIN_PICTURES:
            out.append(f"{shape}: {len(objects.get(shape, []))} pictures, need {MIN_PICTURES}")
    for word, r in results.items():
        if r["own"] - r["nearest_score"] < MIN_MARGIN:
            out.append(f"{word}: {r['shape']} {r['own']:.2f}, but {r['nearest']} "
                       f"{r['nearest_score']:.2f}")
        if r["edge_contrast"] < MIN_EDGE_CONTRAST:
            out.append(f"{word}: edge contrast {r['edge_contrast']:.1f}:1 against the "
                       f"backgrounds, need {MIN_EDGE_CONTRAST}:1")
    return out


def sheet(asset_dir, objects, results, out):
    with open(os.path.join(asset_dir, "manifest.json"), encoding="utf-8") as f:
        sprites = json.load(f)["sprites"]
    widest = max(len(objects[s]) for s in SHAPES)
    with tempfile.TemporaryDirectory(prefix="shapeplay-sheet-") as work:
        rows = []
        font = ["-font", FONT] if os.path.exists(FONT) else []
        for shape in SHAPES:
            tiles = [("shapes/" + shape, shape.upper(), "#3a2c4f")]
            for word in objects[shape]:
                r = results[word]
                ok = r["own"] - r["nearest_score"] >= MIN_MARGIN and \
                    r["edge_contrast"] >= MIN_EDGE_CONTRAST
                tiles.append((f"objects/{word}",
                              f"{word}  {r['own']:.2f}\\nnext {r['nearest']} "
                              f"{r['nearest_score']:.2f}\\nedge {r['edge_contrast']:.1f}:1",
                              "#1b7a3a" if ok else "#c0182b"))
            while len(tiles) < widest + 1:
                tiles.append((None, "-", "#fff6e8"))
            row = os.path.join(work, f"{shape}.png")
            args = []
            for asset_id, label, colour in tiles:
                src = (os.path.join(asset_dir, sprites[asset_id]["file"]) if asset_id
                       else "xc:#fff6e8")
                args += ["(", "-size", f"{TILE}x{TILE}", "xc:#fff6e8", "(", src, "-resize",
                         f"{TILE - 24}x{TILE - 24}", ")", "-gravity", "center", "-composite",
                         "-background", "#fff6e8", "-fill", colour, *font, "-pointsize", "15",
                         f"label:{label}", "-append", ")"]
            magick(*args, "-gravity", "north", "-background", "#fff6e8", "+append", row)
            rows.append(row)
        magick(*rows, "-background", "#fff6e8", "-append", "-bordercolor", "#fff6e8",
               "-border", "12", out)


def main():
    ap = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    ap.add_argument("asset_dir")
    ap.add_argument("--out", help="where the sheet goes (PNG)")
    ap.add_argument("--json", help="write the scores to this file")
    ap.add_argument("--check", action="store_true", help="exit 1 when a picture misses")
    args = ap.parse_args()
    objects, results = measure(args.asset_dir)
    for shape in SHAPES:
        words = objects.get(shape, [])
        print(f"{shape:10} " + ", ".join(
            f"{w} {results[w]['own']:.2f} (next {results[w]['nearest']} "
            f"{results[w]['nearest_score']:.2f}, edge {results[w]['edge_contrast']:.1f}:1)"
            for w in words))
    if args.out:
        sheet(args.asset_dir, objects, results, args.out)
    if args.json:
        with open(args.json, "w", encoding="utf-8") as f:
            json.dump(results, f, indent=1, sort_keys=True)
    if args.check:
        found = problems(objects, results)
        for p in found:
            print("FAIL: " + p)
        sys.exit(1 if found else 0)


if __name__ == "__main__":
    main()
