#!/usr/bin/env python3
"""Prepare every sprite for drawing: a chain of copies, each half the last, with the
edges of transparent areas coloured (bled) so that filtering blends towards the edge
colour. The game then reads only the copy that suits the size it draws a picture at,
instead of decoding the full picture and making the chain itself at start-up.

usage: prepare_pictures.py CATALOGUE.json ASSET_DIR INDEX.json

CATALOGUE lists the sprites the build made (id -> file under ASSET_DIR). Copies go to
ASSET_DIR/prepared/ID/WxH.png; INDEX gets, for each id, its copies largest first. A
sprite whose picture has not changed since the last run keeps its copies.

The arithmetic is the game's own (its picture loader does the same for a manifest
without copies): a copy's pixel is the alpha-weighted mean of a 2x2 block, and a
transparent pixel takes the mean colour of its coloured neighbours, two rings out.
"""
import json
import os
import struct
import sys
import zlib
from concurrent.futures import ProcessPoolExecutor

import numpy as np
from PIL import Image

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from assetlib import AtomicOutput, fail, write_if_changed  # noqa: E402

SMALLEST_SIDE = 16  # no copy is made of a picture whose larger side is 32 or less
VERSION = 2         # bump when the output changes for the same input


def bleed(rgba):
    """Colours transparent pixels next to coloured ones, in place (two passes)."""
    alpha = rgba[:, :, 3]
    filled = alpha != 0
    if filled.all():
        return
    h, w = filled.shape
    for _ in range(2):
        weight = filled.astype(np.int64)
        colour = rgba[:, :, :3].astype(np.int64) * weight[:, :, None]
        pad_w = np.pad(weight, 1)
        pad_c = np.pad(colour, ((1, 1), (1, 1), (0, 0)))
        n = sum(pad_w[dy:dy + h, dx:dx + w] for dy in range(3) for dx in range(3))
        total = sum(pad_c[dy:dy + h, dx:dx + w] for dy in range(3) for dx in range(3))
        grown = ~filled & (n > 0)
        if not grown.any():
            return
        rgba[grown, :3] = (total[grown] // n[grown][:, None]).astype(np.uint8)
        filled = filled | grown


def halve(rgba):
    """Half-size copy: each pixel the alpha-weighted mean of a 2x2 block."""
    h, w = rgba.shape[:2]
    oh, ow = max(1, h // 2), max(1, w // 2)
    ys = np.minimum(h - 1, np.arange(oh * 2))
    xs = np.minimum(w - 1, np.arange(ow * 2))
    block = rgba[ys][:, xs].astype(np.int64).reshape(oh, 2, ow, 2, 4)
    a = block[..., 3]
    weighted = (block[..., :3] * a[..., None]).sum(axis=(1, 3))
    plain = block[..., :3].sum(axis=(1, 3))
    a_sum = a.sum(axis=(1, 3))
    out = np.empty((oh, ow, 4), np.uint8)
    safe = np.maximum(a_sum, 1)[..., None]
    out[..., :3] = np.where(a_sum[..., None] > 0, weighted // safe, plain // 4).astype(np.uint8)
    out[..., 3] = ((a_sum + 2) // 4).astype(np.uint8)
    return out


def levels_of(rgba):
    """The picture and its halved copies, each bled."""
    bleed(rgba)
    out = [rgba]
    while max(rgba.shape[:2]) > SMALLEST_SIDE * 2 and min(rgba.shape[:2]) >= 2:
        rgba = halve(rgba)
        bleed(rgba)
        out.append(rgba)
    return out


def png_bytes(pixels):
    """A PNG of pixels (rows of RGB or RGBA bytes) whose rows are left unfiltered.

    Unfiltered rows decode fastest (libpng's prediction undoing is much of a decode,
    three times the rest for a smooth background), and this flat-coloured art
    compresses as well without.
    """
    h, w, channels = pixels.shape
    rows = np.concatenate([np.zeros((h, 1), np.uint8), pixels.reshape(h, w * channels)], axis=1)
    colour_type = 2 if channels == 3 else 6

    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))

    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", w, h, 8, colour_type, 0, 0, 0)) +
            chunk(b"IDAT", zlib.compress(rows.tobytes(), 9)) + chunk(b"IEND", b""))


def save(rgba, path):
    # A picture without transparency is smaller, and decodes faster, without alpha.
    opaque = bool((rgba[:, :, 3] == 255).all())
    with AtomicOutput(path) as tmp:
        with open(tmp, "wb") as f:
            f.write(png_bytes(np.ascontiguousarray(rgba[:, :, :3]) if opaque else rgba))


def prepare(job):
    asset_id, source, asset_dir = job
    try:
        with Image.open(source) as picture:
            rgba = np.array(picture.convert("RGBA"))
    except (OSError, ValueError) as e:
        return asset_id, None, f"cannot read {source}: {e}"
    entries = []
    for level in levels_of(rgba):
        h, w = level.shape[:2]
        rel = f"prepared/{asset_id}/{w}x{h}.png"
        save(level, os.path.join(asset_dir, rel))
        entries.append({"file": rel, "pixels": [w, h]})
    # Copies of an earlier, differently sized picture would be installed for nothing.
    folder = os.path.join(asset_dir, "prepared", asset_id)
    kept = {os.path.basename(e["file"]) for e in entries}
    for name in os.listdir(folder):
        if name.endswith(".png") and name not in kept:
            os.remove(os.path.join(folder, name))
    return asset_id, entries, None


def signature(path):
    st = os.stat(path)
    return [VERSION, st.st_size, st.st_mtime_ns]


def main():
    if len(sys.argv) != 4:
        sys.stderr.write(__doc__)
        sys.exit(2)
    catalogue_path, asset_dir, index_path = sys.argv[1:4]
    with open(catalogue_path, encoding="utf-8") as f:
        sprites = json.load(f)["sprites"]
    try:
        with open(index_path, encoding="utf-8") as f:
            old = json.load(f)
    except (OSError, ValueError):
        old = {}

    index = {"sprites": {}, "sources": {}}
    jobs = []
    for asset_id, entry in sprites.items():
        source = os.path.join(asset_dir, entry["file"])
        if not os.path.exists(source):
            fail(asset_id, f"{entry['file']} is missing")
        sig = signature(source)
        kept = old.get("sprites", {}).get(asset_id)
        if (old.get("sources", {}).get(asset_id) == sig and kept and
                all(os.path.exists(os.path.join(asset_dir, e["file"])) for e in kept)):
            index["sprites"][asset_id] = kept
        else:
            jobs.append((asset_id, source, asset_dir))
        index["sources"][asset_id] = sig

    if jobs:
        workers = max(1, min(len(jobs), (os.cpu_count() or 2), 8))
        with ProcessPoolExecutor(max_workers=workers) as pool:
            for asset_id, entries, error in pool.map(prepare, jobs):
                if error:
                    fail(asset_id, error)
                index["sprites"][asset_id] = entries
    write_if_changed(index_path, json.dumps(index, indent=1, sort_keys=True) + "\n")
    os.utime(index_path)


if __name__ == "__main__":
    main()
