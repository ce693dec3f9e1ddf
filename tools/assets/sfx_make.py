#!/usr/bin/env python3
"""Synthesise one effect clip from its sox recipe.

usage: sfx_make.py RECIPE.json OUT.(wav|ogg) META.json

A recipe is {"name": ..., "sox": "<sox arguments>", "peak": -6}. `sox` is what follows
`sox -R`, with the word OUT where the output file goes:
"-n OUT synth 0.03 sine 2400:1200 fade h 0 0.03 0.01".
The result is made 44.1 kHz mono 16-bit and normalised to a gentle peak.
"""
import json
import os
import shlex
import shutil
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from assetlib import AtomicOutput, fail, run, temp_path_for, write_file  # noqa: E402
from voice_clip import clip_length  # noqa: E402

SOX = shutil.which("sox") or "sox"


def main():
    recipe_path, out, meta = sys.argv[1:4]
    asset = os.path.splitext(os.path.basename(out))[0]
    try:
        with open(recipe_path, encoding="utf-8") as f:
            recipe = json.load(f)
        words = shlex.split(recipe["sox"])
    except (OSError, ValueError, KeyError) as e:
        fail(asset, f"bad sound recipe {recipe_path}: {e}")
    if words.count("OUT") != 1:
        fail(asset, f"recipe {recipe_path} must have the word OUT exactly once")
    cut = words.index("OUT")
    inputs, effects = words[:cut], words[cut + 1:]
    peak = float(recipe.get("peak", -6))
    if peak > -1:
        fail(asset, "peak above -1 dBFS would risk clipping")

    raw = temp_path_for(out + ".raw.wav")
    try:
        # Float keeps headroom between the chain and the final level; sox still warns
        # when a step inside the chain clips, and a clipped effect is a broken recipe.
        proc = run(asset, [SOX, "-R", "-V2"] + inputs
                   + ["-e", "floating-point", "-b", "32", "-c", "1", "-r", "44100", raw] + effects)
        if "clipped" in proc.stderr:
            fail(asset, "sox clipped inside the recipe (lower a gain): "
                 + proc.stderr.strip().splitlines()[-1])
        extra = ["-C", "4"] if out.endswith(".ogg") else []
        with AtomicOutput(out) as tmp:
            run(asset, [SOX, "-R", "-V1", raw, "-b", "16", "-c", "1", "-r", "44100"] + extra
                + [tmp, "norm", str(peak)])
            length = clip_length(asset, tmp)
    finally:
        if os.path.exists(raw):
            os.remove(raw)
    write_file(meta, json.dumps({"length": length}) + "\n")


if __name__ == "__main__":
    main()
