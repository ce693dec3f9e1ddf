#!/usr/bin/env python3
"""Speak every voice line with the chosen synthesiser, in one batch.

usage: voice_batch.py LINES_JSON RAW_DIR STAMP

Writes RAW_DIR/<id>.wav per line (and RAW_DIR/_voice.json, the shared settings),
replacing a file only when its audio changed, so only edited lines go on to be
trimmed and levelled again. Both synthesisers are deterministic.

The "_voice" entry of LINES_JSON picks the voice:
  {"engine": "flite", "voice": "awb", "features": {"duration_stretch": 1.2, ...}}
      flite's built-in voices; "features" are flite --setf values (pitch mean and
      spread in Hz, speaking time as a stretch factor); a line may add its own
      "features" to override them;
  {"engine": "festival", "rate": 0.8}
      festival's HTS voice (its own pitch cannot be changed), loaded once for all
      lines.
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

FESTIVAL_VOICE = "cmu_us_slt_arctic_hts"
FLITE_VOICES = ("slt", "rms", "awb", "kal", "kal16")


def scheme_string(text):
    return '"' + text.replace("\\", "\\\\").replace('"', '\\"') + '"'


def festival_batch(lines, settings, work):
    if not have_festival_voice():
        fail("_voice", f"festival with the voice {FESTIVAL_VOICE} is not installed "
             "(Debian packages festival festvox-us-slt-hts)")
    rate = float(settings.get("rate", 0.8))
    script = [f"(voice_{FESTIVAL_VOICE})",
              f"(set! hts_engine_params (append hts_engine_params '((\"-r\" {rate}))))"]
    for i, (clip_id, line) in enumerate(lines):
        script.append(f"(utt.save.wave (utt.synth (Utterance Text {scheme_string(line["text"])}))"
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


def flite_batch(lines, settings, work):
    flite = shutil.which("flite")
    if not flite:
        fail("_voice", "flite is not installed (Debian package flite)")
    voice = settings.get("voice", "awb")
    if voice not in FLITE_VOICES:
        fail("_voice", f"unknown flite voice '{voice}' (one of {', '.join(FLITE_VOICES)})")
    shared = settings.get("features", {})

    def speak(item):
        i, (clip_id, line) = item
        features = dict(shared, **line.get("features", {}))
        argv = [flite, "-voice", voice]
        for name, value in sorted(features.items()):
            if not isinstance(value, (int, float)):
                fail(clip_id, f"flite feature {name} must be a number")
            argv += ["--setf", f"{name}={value}"]
        argv += ["-t", line["text"], "-o", os.path.join(work, f"{i}.wav")]
        proc = subprocess.run(argv, capture_output=True, text=True)
        out = os.path.join(work, f"{i}.wav")
        if proc.returncode != 0 or not os.path.exists(out) or os.path.getsize(out) < 1000:
            fail(clip_id, "flite produced no audio: " + (proc.stderr.strip() or "no output"))

    with concurrent.futures.ThreadPoolExecutor(max_workers=os.cpu_count() or 2) as pool:
        list(pool.map(speak, enumerate(lines)))


def have_festival_voice():
    if not shutil.which("festival"):
        return False
    return any(os.path.isdir(os.path.join(root, FESTIVAL_VOICE))
               for root in ("/usr/share/festival/voices/us", "/usr/share/festival/voices/english"))


ENGINES = {"flite": flite_batch, "festival": festival_batch}


def main():
    lines_json, raw_dir, stamp = sys.argv[1:4]
    try:
        with open(lines_json, encoding="utf-8") as f:
            table = json.load(f)
    except (OSError, ValueError) as e:
        fail(lines_json, f"cannot read voice lines: {e}")
    settings = table.get("_voice", {})
    engine = settings.get("engine", "festival")
    if engine not in ENGINES:
        fail("_voice", f"unknown engine '{engine}' (flite or festival)")
    lines = [(k, v) for k, v in table.items() if not k.startswith("_")]
    for clip_id, line in lines:
        if not isinstance(line, dict) or not str(line.get("text", "")).strip():
            fail(clip_id, "voice line has no text")

    with tempfile.TemporaryDirectory(prefix="shapeplay-voice-") as work:
        ENGINES[engine](lines, settings, work)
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
