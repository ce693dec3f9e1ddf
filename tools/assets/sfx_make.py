#!/usr/bin/env python3
"""Synthesise one effect clip from its sox recipe.

usage: sfx_make.py RECIPE.json OUT.(wav|ogg) META.json

A recipe is {"name": ..., "sox": "<sox arguments>", "loudness": -25}. `sox` is what
follows `sox -R`, with the word OUT where the output file goes:
"-n OUT synth 0.03 sine 2400:1200 fade h 0 0.03 0.01".
The result is made 44.1 kHz mono 16-bit and levelled to its loudness (BS.1770, LUFS),
as the voice is, so that effects sit under the words by the same margin whatever
their shape; no peak goes above -1 dBFS. A recipe that cannot reach its loudness
under that ceiling fails.
"""
import json
import os
import shlex
import shutil
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import audio  # noqa: E402
from assetlib import AtomicOutput, fail, run, temp_path_for, write_file  # noqa: E402
from voice_clip import PEAK_CEILING_DB, clip_length  # noqa: E402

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
    try:
        target = float(recipe["loudness"])
    except (KeyError, TypeError, ValueError):
        fail(asset, f"recipe {recipe_path} needs a loudness in LUFS")

    raw = temp_path_for(out + ".raw.wav")
    level = temp_path_for(out + ".level.wav")
    try:
        # Float keeps headroom between the chain and the final level; sox still warns
        # when a step inside the chain clips, and a clipped effect is a broken recipe.
        proc = run(asset, [SOX, "-R", "-V2"] + inputs
                   + ["-e", "floating-point", "-b", "32", "-c", "1", "-r", "44100", raw] + effects)
        if "clipped" in proc.stderr:
            fail(asset, "sox clipped inside the recipe (lower a gain): "
                 + proc.stderr.strip().splitlines()[-1])
        extra = ["-C", "4"] if out.endswith(".ogg") else []
        # First at the ceiling, to measure; then down to the loudness asked for.
        run(asset, [SOX, "-R", "-V1", raw, "-b", "16", "-c", "1", "-r", "44100", level,
                    "norm", str(PEAK_CEILING_DB)])
        samples, _ = audio.read_wav(level)
        loud = audio.loudness_lufs(samples, 44100)
        gain = target - loud
        if gain > 0.05:
            fail(asset, f"reaches only {loud:.1f} LUFS with its peak at {PEAK_CEILING_DB:g} dBFS, "
                 f"asked for {target:g}")
        with AtomicOutput(out) as tmp:
            run(asset, [SOX, "-R", "-V1", level] + extra + [tmp, "gain", f"{min(gain, 0.0):.2f}"])
            length = clip_length(asset, tmp)
    finally:
        for path in (raw, level):
            if os.path.exists(path):
                os.remove(path)
    write_file(meta, json.dumps({"length": length}) + "\n")


if __name__ == "__main__":
    main()
