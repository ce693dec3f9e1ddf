#!/usr/bin/env python3
"""Speak every voice line in one festival run (loading the voice is the slow part).

usage: voice_batch.py LINES_JSON RAW_DIR STAMP

Writes RAW_DIR/<id>.wav per line (and RAW_DIR/_voice.json, the shared settings), replacing a file only when its audio changed, so
only edited lines go on to be trimmed and levelled again. Festival's HTS voice is
deterministic; espeak-ng is used only when festival or the voice is missing.
"""
import json
import os
import shutil
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from assetlib import fail, write_if_changed  # noqa: E402

VOICE = "cmu_us_slt_arctic_hts"


def scheme_string(text):
    return '"' + text.replace("\\", "\\\\").replace('"', '\\"') + '"'


def festival_batch(lines, settings, work):
    rate = float(settings.get("rate", 0.8))
    script = [f"(voice_{VOICE})",
              f"(set! hts_engine_params (append hts_engine_params '((\"-r\" {rate}))))"]
    for i, (clip_id, line) in enumerate(lines):
        script.append(f"(utt.save.wave (utt.synth (Utterance Text {scheme_string(line['text'])}))"
                      f" {scheme_string(os.path.join(work, f'{i}.wav'))} 'riff)")
    path = os.path.join(work, "batch.scm")
    with open(path, "w", encoding="utf-8") as f:
        f.write("\n".join(script) + "\n")
    proc = subprocess.run(["festival", "-b", path], capture_output=True, text=True)
    # festival -b exits 0 even when a form fails, so judge by the files it wrote.
    for i, (clip_id, _) in enumerate(lines):
        out = os.path.join(work, f"{i}.wav")
        if not os.path.exists(out) or os.path.getsize(out) < 1000:
            err = (proc.stderr or proc.stdout).strip().splitlines()
            fail(clip_id, "festival produced no audio" + (f": {err[-1]}" if err else ""))


def espeak_batch(lines, settings, work):
    for i, (clip_id, line) in enumerate(lines):
        proc = subprocess.run(["espeak-ng", "-v", "en-us+f3", "-s", "130", "-w",
                               os.path.join(work, f"{i}.wav"), line["text"]],
                              capture_output=True, text=True)
        if proc.returncode != 0:
            fail(clip_id, f"espeak-ng failed: {proc.stderr.strip()}")


def have_festival_voice():
    if not shutil.which("festival"):
        return False
    return any(os.path.isdir(os.path.join(root, VOICE))
               for root in ("/usr/share/festival/voices/us", "/usr/share/festival/voices/english"))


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
        if have_festival_voice():
            festival_batch(lines, settings, work)
        elif shutil.which("espeak-ng"):
            sys.stderr.write(f"asset build: festival voice {VOICE} missing; using espeak-ng\n")
            espeak_batch(lines, settings, work)
        else:
            fail(lines_json, "neither festival (with the slt voice) nor espeak-ng is installed")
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
