#!/usr/bin/env python3
"""Speak every voice line with flite, several lines at a time.

usage: voice_batch.py LINES_JSON RAW_DIR STAMP

Writes RAW_DIR/<id>.wav per line (and RAW_DIR/_voice.json, the shared settings),
replacing a file only when its audio changed, so only edited lines go on to be
trimmed and levelled again. Flite is deterministic.

The "_voice" entry of LINES_JSON picks the voice, one of flite's built-in ones:
  {"voice": "awb", "features": {"duration_stretch": 1.2, ...}, "level": -21}
"features" are flite --setf values (speaking time as a stretch factor, pitch mean and
spread in Hz); a line may add its own "features" to override them. "level" is for
voice_clip.py. Why this voice: docs/voice_and_pictures.md.
"""
import concurrent.futures
import json
import os
import shutil
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from assetlib import fail, write_if_changed  # noqa: E402

FLITE_VOICES = ("slt", "rms", "awb", "kal", "kal16")


def flite_batch(lines, settings, work):
    flite = shutil.which("flite")
    if not flite:
        fail("_voice", "flite is not installed (Debian package flite)")
    voice = settings.get("voice", "awb")
    if voice not in FLITE_VOICES:
        fail("_voice", f"unknown flite voice '{voice}' (one of {', '.join(FLITE_VOICES)})")
    shared = settings.get("features", {})
    commands = []
    for i, (clip_id, line) in enumerate(lines):
        argv = [flite, "-voice", voice]
        for name, value in sorted(dict(shared, **line.get("features", {})).items()):
            if isinstance(value, bool) or not isinstance(value, (int, float)):
                fail(clip_id, f"flite feature {name} must be a number")
            argv += ["--setf", f"{name}={value}"]
        commands.append((clip_id, argv + ["-t", line["text"], "-o", os.path.join(work, f"{i}.wav")]))

    def speak(command):
        clip_id, argv = command
        proc = subprocess.run(argv, capture_output=True, text=True)
        ok = proc.returncode == 0 and os.path.exists(argv[-1]) and os.path.getsize(argv[-1]) >= 1000
        return clip_id, None if ok else (proc.stderr.strip() or "no output")

    with concurrent.futures.ThreadPoolExecutor(max_workers=min(6, os.cpu_count() or 2)) as pool:
        for clip_id, error in pool.map(speak, commands):
            if error:
                fail(clip_id, f"flite produced no audio: {error}")


def main():
    lines_json, raw_dir, stamp = sys.argv[1:4]
    try:
        with open(lines_json, encoding="utf-8") as f:
            table = json.load(f)
    except (OSError, ValueError) as e:
        fail(lines_json, f"cannot read voice lines: {e}")
    settings = table.get("_voice", {})
    lines = [(k, v) for k, v in table.items() if not k.startswith("_")]
    for clip_id, line in lines:
        if not isinstance(line, dict) or not str(line.get("text", "")).strip():
            fail(clip_id, "voice line has no text")

    with tempfile.TemporaryDirectory(prefix="shapeplay-voice-") as work:
        flite_batch(lines, settings, work)
        for i, (clip_id, _) in enumerate(lines):
            out = os.path.join(raw_dir, clip_id + ".wav")
            os.makedirs(os.path.dirname(out), exist_ok=True)
            with open(os.path.join(work, f"{i}.wav"), "rb") as f:
                write_if_changed(out, f.read())
    write_if_changed(os.path.join(raw_dir, "_voice.json"),
                     json.dumps(settings, indent=1, sort_keys=True) + "\n")
    with open(stamp, "w") as f:
        f.write("ok\n")


if __name__ == "__main__":
    main()
