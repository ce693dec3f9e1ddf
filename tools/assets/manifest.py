#!/usr/bin/env python3
"""Write the manifest the game reads at start-up.

usage: manifest.py CATALOGUE.json OBJECTS.json ASSET_DIR [--levels INDEX.json]

CATALOGUE lists every sprite and clip the build made (id -> name, file, and for a
clip the META file holding its measured length). Sizes are read from the PNGs
themselves, so the manifest cannot disagree with the files. INDEX (from
prepare_pictures.py) adds each sprite's prepared copies as "levels".
"""
import json
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from assetlib import fail, png_size, write_file  # noqa: E402

SHAPES = ["circle", "crescent", "diamond", "heart", "hexagon",
          "oval", "rectangle", "square", "star", "triangle"]
PIXELS_PER_UNIT = 256


def main():
    catalogue_path, objects_path, asset_dir = sys.argv[1:4]
    levels = {}
    if sys.argv[4:5] == ["--levels"]:
        with open(sys.argv[5], encoding="utf-8") as f:
            levels = json.load(f)["sprites"]
    with open(catalogue_path, encoding="utf-8") as f:
        catalogue = json.load(f)
    with open(objects_path, encoding="utf-8") as f:
        objects = json.load(f)
    if list(objects) != SHAPES:
        fail(objects_path, "must list the ten shapes in order: " + ", ".join(SHAPES))

    sprites = {}
    for asset_id, entry in catalogue["sprites"].items():
        size = png_size(os.path.join(asset_dir, entry["file"]))
        if size is None:
            fail(asset_id, f"{entry['file']} is missing or not a PNG")
        sprites[asset_id] = {"name": entry["name"], "file": entry["file"],
                             "pixels": list(size),
                             "size": [size[0] / PIXELS_PER_UNIT, size[1] / PIXELS_PER_UNIT]}
        if asset_id in levels:
            # The copy of W x H pixels is prepared/ID/WxH.png, as the game looks for it.
            for level in levels[asset_id]:
                if level["file"] != "prepared/{}/{}x{}.png".format(asset_id, *level["pixels"]):
                    fail(asset_id, f"prepared copy {level['file']} is not where the game looks")
            sprites[asset_id]["levels"] = [level["pixels"] for level in levels[asset_id]]

    clips = {}
    for asset_id, entry in catalogue["clips"].items():
        if not os.path.exists(os.path.join(asset_dir, entry["file"])):
            fail(asset_id, f"{entry['file']} is missing")
        try:
            with open(entry["meta"], encoding="utf-8") as f:
                length = json.load(f)["length"]
        except (OSError, ValueError, KeyError):
            fail(asset_id, "clip length was not measured")
        clips[asset_id] = {"name": entry["name"], "file": entry["file"], "length": length}

    for shape, words in objects.items():
        for word in words:
            if f"objects/{word}" not in sprites:
                fail(f"objects/{word}", f"listed for {shape} but not built")

    manifest = {"version": 1, "sprites": sprites, "clips": clips,
                "objects": {k: objects[k] for k in SHAPES}}
    write_file(os.path.join(asset_dir, "manifest.json"),
                     json.dumps(manifest, indent=1) + "\n")


if __name__ == "__main__":
    main()
