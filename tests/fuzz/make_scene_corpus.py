#!/usr/bin/env python3
"""Writes the scene loader's seed corpus: the game's scenes and the test fixtures, with
every sprite and clip id mapped onto the few ids the fuzz target's asset list holds.
Usage: tests/fuzz/make_scene_corpus.py BUILD/assets/manifest.json"""
import json, pathlib, sys

root = pathlib.Path(__file__).resolve().parents[2]
manifest = json.load(open(sys.argv[1]))
sprites = ["shapes/circle", "shapes/star", "objects/ball", "ui/home", "ui/balloon_1", "bg/menu"]
clips = ["shapes/circle", "ui/click", "praise/good_job", "objects/ball"]
both = [i for i in sprites if i in clips]
out = root / "tests/fuzz/corpus/scene_loader"
out.mkdir(parents=True, exist_ok=True)

def remap(v):
    if isinstance(v, dict):
        return {k: remap(x) for k, x in v.items()}
    if isinstance(v, list):
        return [remap(x) for x in v]
    if isinstance(v, str) and v in manifest["sprites"] and v in manifest["clips"]:
        return both[sum(map(ord, v)) % len(both)]  # a picture and a sound share the id
    if isinstance(v, str) and v in manifest["sprites"]:
        return sprites[sum(map(ord, v)) % len(sprites)]
    if isinstance(v, str) and v in manifest["clips"]:
        return clips[sum(map(ord, v)) % len(clips)]
    return v

for scene in sorted((root / "assets/scenes").glob("*.json")):
    if scene.name.startswith("Puzzle_") and scene.name not in ("Puzzle_Circle.json", "Puzzle_Star.json"):
        continue  # the puzzle scenes differ only in their pictures
    data = remap(json.load(open(scene)))
    (out / scene.name).write_text(json.dumps(data, separators=(",", ":")))
for scene in sorted((root / "tests/fixtures/scenes").glob("*.json")):
    (out / ("fixture_" + scene.name)).write_text(scene.read_text())
