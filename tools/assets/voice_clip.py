#!/usr/bin/env python3
"""Turn one raw voice line into a game clip: trimmed, levelled, OGG.

usage: voice_clip.py RAW.wav OUT.ogg META.json [--settings VOICE.json]

VOICE.json may give "level", the loudness target in LUFS; the voice batch writes it
from the "_voice" entry of the lines. Pitch is the synthesiser's business: a sox
pitch step after it blurs the words (a recogniser heard 43 of 62 lines, not 58).

A plain `silence` effect clips quiet final consonants ("heart", "crescent"), so the
trim points come from the first and last moments above -45 dB, with 30 ms kept
before and 150 ms after. Loudness is levelled as BS.1770 measures it, not by the
peak, so words sound equally loud; peaks stay at or below -1 dBFS.
"""
import argparse
import json
import os
import shutil
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import audio  # noqa: E402
from assetlib import AtomicOutput, fail, run, temp_path_for, write_file  # noqa: E402

SOX = shutil.which("sox") or "sox"
PEAK_CEILING_DB = -1.0


def clip_length(asset, path):
    out = run(asset, [shutil.which("soxi") or "soxi", "-D", path]).stdout.strip()
    return round(float(out), 3)


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("raw")
    ap.add_argument("out")
    ap.add_argument("meta")
    ap.add_argument("--settings")
    args = ap.parse_args()
    asset = os.path.splitext(os.path.basename(args.out))[0]
    settings = {}
    if args.settings:
        try:
            with open(args.settings, encoding="utf-8") as f:
                settings = json.load(f)
        except (OSError, ValueError) as e:
            fail(asset, f"cannot read voice settings {args.settings}: {e}")
    target = float(settings.get("level", -20.0))

    try:
        samples, rate = audio.read_wav(args.raw)
    except (OSError, ValueError, EOFError) as e:
        fail(asset, f"cannot read raw voice {args.raw}: {e}")
    span = audio.active_span(samples, rate)
    if span is None:
        fail(asset, "raw voice line is silent")
    start = max(0.0, span[0] - 0.03)
    end = min(len(samples) / rate, span[1] + 0.15)

    shaped = temp_path_for(args.out + ".wav")
    try:
        effects = ["trim", f"{start:.4f}", f"={end:.4f}", "fade", "h", "0.005", "0", "0.04", "pad", "0.02", "0.05",
                    "rate", "-v", "44100"]
        run(asset, [SOX, "-R", "-V1", args.raw, "-b", "16", "-c", "1", shaped] + effects)
        level, _ = audio.read_wav(shaped)
        loud = audio.loudness_lufs(level, 44100)
        peak = audio.peak_db(level)
        gain = target - loud
        if peak + gain > PEAK_CEILING_DB:
            gain = PEAK_CEILING_DB - peak
        with AtomicOutput(args.out) as tmp:
            run(asset, [SOX, "-R", "-V1", shaped, "-C", "4", tmp, "gain", f"{gain:.2f}"])
            length = clip_length(asset, tmp)
    finally:
        if os.path.exists(shaped):
            os.remove(shaped)
    write_file(args.meta, json.dumps({"length": length}) + "\n")


if __name__ == "__main__":
    main()
