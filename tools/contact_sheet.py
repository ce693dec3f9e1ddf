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

A picture also lies as its shape lies: its aspect (width over height of what it
covers) within x1.4 of its shape's, and on the same side of square when the shape is
plainly wide or tall; a crescent opens the way the crescent shape opens (from the
picture's centre of mass towards the hollow between its horns). Each sort-it-out box
(outlines/) wears its shape's colour (hue within 20 degrees) and stands out from the
background; the diamond is at most 0.8 as wide as it is tall, so it is never a
turned square; each puzzle's silhouette reads as its own shape.

The sheet shows one row per shape: the shape with its box, then its pictures, each
captioned with its own score and the nearest other shape, its aspect and, for
crescents, which way it opens. --check exits 1 when any of this fails.
"""
import argparse
import colorsys
import concurrent.futures
import json
import math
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
MAX_ASPECT_RATIO = 1.4     # a picture's aspect against its shape's, either way
SQUARE_BAND = 1.2          # aspects within this of 1 count as square
MAX_OPENING_OFF = 45.0     # degrees between a crescent's opening and the shape's
MAX_DIAMOND_WIDTH = 0.8    # of its height
MAX_BOX_HUE_OFF = 20.0     # degrees between a box's colour and its shape's
PUZZLES = ["circle", "crescent", "diamond", "heart", "hexagon", "oval", "rectangle",
           "square", "star"]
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


def alpha_grid(path, size):
    raw = magick(path, "-alpha", "extract", "-resize", f"{size}x{size}!", "-depth", "8", "gray:-")
    if len(raw) != size * size:
        sys.exit(f"contact_sheet: {path}: unexpected mask size")
    return [[raw[y * size + x] > 127 for x in range(size)] for y in range(size)]


def aspect(path):
    """Width over height of the box around what the picture covers."""
    g = alpha_grid(path, SOURCE)
    xs = [x for row in g for x, v in enumerate(row) if v]
    ys = [y for y, row in enumerate(g) if any(row)]
    if not xs:
        sys.exit(f"contact_sheet: {path}: the picture is empty")
    return (max(xs) - min(xs) + 1) / (max(ys) - min(ys) + 1)


def side(a):
    return 0 if 1 / SQUARE_BAND <= a <= SQUARE_BAND else (1 if a > 1 else -1)


def lies_like(a, shape_a):
    ratio = max(a / shape_a, shape_a / a)
    return ratio <= MAX_ASPECT_RATIO and (side(shape_a) == 0 or side(a) == side(shape_a))


def _hull(points):
    """Convex hull (monotone chain), counter-clockwise in x right / y down terms."""
    pts = sorted(set(points))

    def cross(o, a, b):
        return (a[0] - o[0]) * (b[1] - o[1]) - (a[1] - o[1]) * (b[0] - o[0])
    lower, upper = [], []
    for p in pts:
        while len(lower) >= 2 and cross(lower[-2], lower[-1], p) <= 0:
            lower.pop()
        lower.append(p)
    for p in reversed(pts):
        while len(upper) >= 2 and cross(upper[-2], upper[-1], p) <= 0:
            upper.pop()
        upper.append(p)
    return lower[:-1] + upper[:-1]


def opening(path, size=96):
    """Which way the picture opens, in degrees (0 right, 90 up): from its centre of
    mass to the centre of the hollow that its convex hull holds but it does not.
    None when it has no hollow to speak of."""
    g = alpha_grid(path, size)
    solid = [(x, y) for y, row in enumerate(g) for x, v in enumerate(row) if v]
    edge = []
    for y, row in enumerate(g):
        xs = [x for x, v in enumerate(row) if v]
        if xs:
            edge += [(xs[0], y), (xs[-1] + 1, y), (xs[0], y + 1), (xs[-1] + 1, y + 1)]
    hull = _hull(edge)
    n = len(hull)
    hollow = []
    for y in range(size):
        for x in range(size):
            if g[y][x]:
                continue
            px, py = x + 0.5, y + 0.5
            if all((hull[(i + 1) % n][0] - hull[i][0]) * (py - hull[i][1])
                   - (hull[(i + 1) % n][1] - hull[i][1]) * (px - hull[i][0]) >= 0 for i in range(n)):
                hollow.append((px, py))
    # A rounded or convex picture leaves only slivers between its edge and its hull.
    if not solid or len(hollow) < 0.05 * len(solid):
        return None
    mx = sum(x + 0.5 for x, _ in solid) / len(solid)
    my = sum(y + 0.5 for _, y in solid) / len(solid)
    hx = sum(x for x, _ in hollow) / len(hollow)
    hy = sum(y for _, y in hollow) / len(hollow)
    return math.degrees(math.atan2(my - hy, hx - mx)) % 360


def angle_off(a, b):
    d = abs(a - b) % 360
    return min(d, 360 - d)


def main_colour(path, opaque=200):
    """Hue (degrees) and mean colour of the picture's most common bright hue: the
    fill of a shape, the stroke of a box. Dark outline and near-white are left out."""
    raw = magick(path, "-resize", "96x96!", "-depth", "8", "rgba:-")
    bins = {}
    for i in range(0, len(raw), 4):
        r, g, b, a = (v / 255 for v in raw[i:i + 4])
        if a * 255 < opaque:
            continue
        h, sat, val = colorsys.rgb_to_hsv(r, g, b)
        if val < 0.3 or sat < 0.25:
            continue
        bins.setdefault(int(h * 36) % 36, []).append((r, g, b))
    if not bins:
        return None, None
    best = max(bins.values(), key=len)
    rgb = [sum(c[k] for c in best) / len(best) for k in range(3)]
    return colorsys.rgb_to_hsv(*rgb)[0] * 360, rgb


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
        aspects = list(pool.map(lambda sw: aspect(file_of(f"objects/{sw[1]}")), words))
        openings = list(pool.map(lambda sw: opening(file_of(f"objects/{sw[1]}"))
                                 if sw[0] == "crescent" else None, words))
        shape_aspects = dict(zip(SHAPES, pool.map(lambda s: aspect(file_of(f"shapes/{s}")), SHAPES)))
        crescent_opens = opening(file_of("shapes/crescent"))
        shape_colours = dict(zip(SHAPES, pool.map(lambda s: main_colour(file_of(f"shapes/{s}")), SHAPES)))
        box_colours = dict(zip(SHAPES, pool.map(lambda s: main_colour(file_of(f"outlines/{s}")), SHAPES)))
        puzzles = [p for p in PUZZLES if f"puzzles/{p}_shadow" in sprites]
        puzzle_masks = list(pool.map(lambda p: bits(mask(file_of(f"puzzles/{p}_shadow"))), puzzles))
        diamond_widths = {a: aspect(file_of(a)) for a in ("shapes/diamond", "outlines/diamond",
                                                          "puzzles/diamond_shadow") if a in sprites}
        backgrounds = [mean_luminance(file_of(b)) for b in BACKGROUNDS if b in sprites]
        sort_bg = lightest_luminance(file_of("bg/sort")) if "bg/sort" in sprites else None

    def scored(m, shape):
        scores = {s: max(iou(m, v) for v in shape_masks[s]) for s in SHAPES}
        others = sorted(((v, s) for s, v in scores.items() if s != shape), reverse=True)
        return {"shape": shape, "own": scores[shape], "nearest": others[0][1],
                "nearest_score": others[0][0], "scores": scores}

    results = {}
    for (shape, word), m, edge, a, opens in zip(words, masks, edges, aspects, openings):
        r = scored(m, shape)
        r.update(edge_contrast=min((contrast(edge, b) for b in backgrounds), default=0.0),
                 aspect=a, shape_aspect=shape_aspects[shape], lies=lies_like(a, shape_aspects[shape]))
        if shape == "crescent":
            r.update(opens=opens, shape_opens=crescent_opens,
                     opens_right_way=opens is not None and crescent_opens is not None
                     and angle_off(opens, crescent_opens) <= MAX_OPENING_OFF)
        results[word] = r
    boxes = {}
    for shape in SHAPES:
        (hue, _), (box_hue, box_rgb) = shape_colours[shape], box_colours[shape]
        boxes[shape] = {
            "shape_hue": hue, "box_hue": box_hue,
            "hue_off": angle_off(hue, box_hue) if hue is not None and box_hue is not None else 180.0,
            "contrast": contrast(luminance(box_rgb), sort_bg) if box_rgb and sort_bg is not None else 0.0}
    extra = {"shape_aspects": shape_aspects, "crescent_opens": crescent_opens, "boxes": boxes,
             "diamond_widths": diamond_widths,
             "puzzles": {p: scored(m, p) for p, m in zip(puzzles, puzzle_masks)}}
    return objects, results, extra


def lightest_luminance(path):
    raw = magick(path, "-resize", "32x24!", "-depth", "8", "rgb:-")
    return max(luminance([v / 255 for v in raw[i:i + 3]]) for i in range(0, len(raw), 3))


def picture_ok(r):
    return (r["own"] - r["nearest_score"] >= MIN_MARGIN and r["edge_contrast"] >= MIN_EDGE_CONTRAST
            and r["lies"] and r.get("opens_right_way", True))


def problems(objects, results, extra):
    out = []
    for shape in SHAPES:
        if len(objects.get(shape, [])) < MIN_PICTURES:
            out.append(f"{shape}: {len(objects.get(shape, []))} pictures, need {MIN_PICTURES}")
    seen = {}
    for shape in SHAPES:
        for word in objects.get(shape, []):
            if word in seen and seen[word] != shape:
                out.append(f"{word}: taught as both {seen[word]} and {shape}")
            seen[word] = shape
    for word, r in results.items():
        if r["own"] - r["nearest_score"] < MIN_MARGIN:
            out.append(f"{word}: {r['shape']} {r['own']:.2f}, but {r['nearest']} "
                       f"{r['nearest_score']:.2f}")
        if r["edge_contrast"] < MIN_EDGE_CONTRAST:
            out.append(f"{word}: edge contrast {r['edge_contrast']:.1f}:1 against the "
                       f"backgrounds, need {MIN_EDGE_CONTRAST}:1")
        if not r["lies"]:
            out.append(f"{word}: aspect {r['aspect']:.2f}, but {r['shape']} lies at "
                       f"{r['shape_aspect']:.2f} (need within x{MAX_ASPECT_RATIO}, same side of square)")
        if not r.get("opens_right_way", True):
            opens = "nowhere" if r["opens"] is None else f"{r['opens']:.0f} degrees"
            out.append(f"{word}: opens {opens}, the crescent {r['shape_opens']:.0f} degrees")
    for shape, b in extra["boxes"].items():
        if b["hue_off"] > MAX_BOX_HUE_OFF:
            out.append(f"{shape}: its box's hue is {b['hue_off']:.0f} degrees off the shape's")
        if b["contrast"] < MIN_EDGE_CONTRAST:
            out.append(f"{shape}: its box stands out {b['contrast']:.1f}:1 from the sort "
                       f"background, need {MIN_EDGE_CONTRAST}:1")
    for asset_id, width in extra["diamond_widths"].items():
        if width > MAX_DIAMOND_WIDTH:
            out.append(f"{asset_id}: {width:.2f} as wide as tall, need at most {MAX_DIAMOND_WIDTH}")
    for puzzle, r in extra["puzzles"].items():
        if r["own"] - r["nearest_score"] < MIN_MARGIN:
            out.append(f"puzzle {puzzle}: its silhouette is {puzzle} {r['own']:.2f}, but "
                       f"{r['nearest']} {r['nearest_score']:.2f}")
    return out


def sheet(asset_dir, objects, results, extra, out):
    with open(os.path.join(asset_dir, "manifest.json"), encoding="utf-8") as f:
        sprites = json.load(f)["sprites"]
    widest = max(len(objects[s]) for s in SHAPES)
    with tempfile.TemporaryDirectory(prefix="shapeplay-sheet-") as work:
        rows = []
        font = ["-font", FONT] if os.path.exists(FONT) else []
        for shape in SHAPES:
            b = extra["boxes"][shape]
            box_ok = b["hue_off"] <= MAX_BOX_HUE_OFF and b["contrast"] >= MIN_EDGE_CONTRAST
            tiles = [("shapes/" + shape, f"{shape.upper()}\\naspect {extra['shape_aspects'][shape]:.2f}"
                      + (f", opens {extra['crescent_opens']:.0f}" if shape == "crescent" else ""),
                      "#3a2c4f", None),
                     ("outlines/" + shape, f"its box\\nhue {b['hue_off']:.0f} off, {b['contrast']:.1f}:1",
                      "#1b7a3a" if box_ok else "#c0182b", None)]
            for word in objects[shape]:
                r = results[word]
                shape_line = f"aspect {r['aspect']:.2f}" + (
                    f", opens {r['opens']:.0f}" if r.get("opens") is not None else "")
                tiles.append((f"objects/{word}",
                              f"{word}  {r['own']:.2f}\\nnext {r['nearest']} "
                              f"{r['nearest_score']:.2f}\\n{shape_line}\\nedge {r['edge_contrast']:.1f}:1",
                              "#1b7a3a" if picture_ok(r) else "#c0182b", None))
            while len(tiles) < widest + 2:
                tiles.append((None, "-", "#fff6e8", None))
            row = os.path.join(work, f"{shape}.png")
            args = []
            for asset_id, label, colour, _ in tiles:
                src = (os.path.join(asset_dir, sprites[asset_id]["file"]) if asset_id
                       else "xc:#fff6e8")
                # Boxes are drawn on the game's own background, as the child sees them.
                ground = "xc:#fff6e8"
                if asset_id and asset_id.startswith("outlines/") and "bg/sort" in sprites:
                    ground = os.path.join(asset_dir, sprites["bg/sort"]["file"]) + "[0]"
                args += ["(", "(", ground, "-resize", f"{TILE}x{TILE}^", "-gravity", "center",
                         "-extent", f"{TILE}x{TILE}", ")", "(", src, "-resize",
                         f"{TILE - 24}x{TILE - 24}", ")", "-gravity", "center", "-composite",
                         "-background", "#fff6e8", "-fill", colour, *font, "-pointsize", "15",
                         f"label:{label}", "-append", ")"]
            magick(*args, "-gravity", "north", "-background", "#fff6e8", "+append", row)
            rows.append(row)
        puzzle_tiles = []
        for puzzle, r in extra["puzzles"].items():
            ok = r["own"] - r["nearest_score"] >= MIN_MARGIN
            half = TILE // 2 - 4
            puzzle_tiles += ["(", "(", os.path.join(asset_dir, sprites[f"puzzles/{puzzle}"]["file"]),
                             os.path.join(asset_dir, sprites[f"puzzles/{puzzle}_shadow"]["file"]),
                             "-resize", f"{half}x{half}", "-background", "#fff6e8", "-gravity", "center",
                             "-extent", f"{half + 4}x{half + 4}", "+append", ")",
                             "-fill", "#1b7a3a" if ok else "#c0182b", *font, "-pointsize", "15",
                             f"label:puzzle {puzzle} {r['own']:.2f}\\nnext {r['nearest']} "
                             f"{r['nearest_score']:.2f}", "-gravity", "center", "-append",
                             "-extent", f"{TILE}x{half + 48}", ")"]
        if puzzle_tiles:
            row = os.path.join(work, "puzzles.png")
            magick(*puzzle_tiles, "-gravity", "north", "-background", "#fff6e8", "+append", row)
            rows.append(row)
        magick(*rows, "-background", "#fff6e8", "-gravity", "west", "-append", "-bordercolor",
               "#fff6e8", "-border", "12", out)


def main():
    ap = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    ap.add_argument("asset_dir")
    ap.add_argument("--out", help="where the sheet goes (PNG)")
    ap.add_argument("--json", help="write the scores to this file")
    ap.add_argument("--check", action="store_true", help="exit 1 when a picture misses")
    args = ap.parse_args()
    objects, results, extra = measure(args.asset_dir)
    for shape in SHAPES:
        words = objects.get(shape, [])
        b = extra["boxes"][shape]
        print(f"{shape:10} aspect {extra['shape_aspects'][shape]:.2f}, box hue "
              f"{b['hue_off']:.0f} off at {b['contrast']:.1f}:1: " + ", ".join(
                  f"{w} {results[w]['own']:.2f} (next {results[w]['nearest']} "
                  f"{results[w]['nearest_score']:.2f}, aspect {results[w]['aspect']:.2f}"
                  + (f", opens {results[w]['opens']:.0f}" if results[w].get("opens") is not None else "")
                  + f", edge {results[w]['edge_contrast']:.1f}:1)" for w in words))
    print(f"crescent opens {extra['crescent_opens']:.0f} degrees; diamond width/height "
          + ", ".join(f"{k} {v:.2f}" for k, v in extra["diamond_widths"].items()))
    print("puzzles " + ", ".join(f"{p} {r['own']:.2f} (next {r['nearest']} {r['nearest_score']:.2f})"
                                 for p, r in extra["puzzles"].items()))
    if args.out:
        sheet(args.asset_dir, objects, results, extra, args.out)
    if args.json:
        with open(args.json, "w", encoding="utf-8") as f:
            json.dump({"pictures": results, **extra}, f, indent=1, sort_keys=True)
    if args.check:
        found = problems(objects, results, extra)
        for p in found:
            print("FAIL: " + p)
        sys.exit(1 if found else 0)


if __name__ == "__main__":
    main()
