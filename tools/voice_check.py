#!/usr/bin/env python3
"""How clear the voice clips are, measured: a speech recogniser, loudness, pitch, length.

usage: voice_check.py LINES_JSON CLIP_DIR [--check] [--quiet] [--json FILE]

For every line of LINES_JSON (assets/voice/lines.json) it reads CLIP_DIR/<id>.ogg and
measures:
- closed set: Debian's pocketsphinx, given a grammar of all the lines, must return the
  line itself (a blurred word makes it pick a neighbour);
- free: with its general English language model, it must hear every word of the line,
  in order (a compound heard as two words, "honey comb", counts; an extra word the
  model likes to add, "the oval", does not hide a word that was heard);
- the voice in each word (from the closed-set alignment), in seconds;
- loudness (BS.1770 integrated, LUFS) and its distance from the median of all lines;
- the pitch range across the line (semitones between the 5th and 95th percentile of
  the voiced frames, from speech-tools' `pda`);
- that the clip starts and ends in silence, so no sound is cut off.

It prints a table and a summary. With --check it exits 1, naming each failing line,
when the clips miss the targets below.
"""
import argparse
import concurrent.futures
import json
import math
import os
import re
import shutil
import statistics
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "assets"))
import audio  # noqa: E402

MODEL = "/usr/share/pocketsphinx/model/en-us"
SHAPE_LINES = [f"shapes/{s}" for s in ("circle", "crescent", "diamond", "heart", "hexagon",
                                        "oval", "rectangle", "square", "star", "triangle")]

# Targets for --check. The closed set must return every line, so any line that
# blurs fails; free recognition of single words is harder (it guesses among all of
# English), so it needs a share of the lines.
MIN_FREE = 40                # lines whose every word free recognition hears
MIN_WORD_SECONDS = 0.35      # voice in the shortest word
MAX_LOUDNESS_OFF = 2.0       # LU from the median line
MIN_PITCH_RANGE = 4.0        # semitones, median over the lines
EDGE_SILENCE_DB = -40.0      # first 5 ms and last 20 ms of a clip


def words_of(text):
    return re.findall(r"[a-z']+", text.lower())


def hears_all(heard, want):
    """Every word of the line heard, in order. A word may be heard split in two or
    three ("honey comb"), and an extra word the model likes to add ("the oval")
    does not hide one that was heard."""
    heard = [w.replace("'", "") for w in heard]
    at = 0
    for word in (w.replace("'", "") for w in want):
        for start in range(at, len(heard)):
            run = next((n for n in (1, 2, 3) if "".join(heard[start:start + n]) == word), None)
            if run:
                at = start + run
                break
        else:
            return False
    return True


def tool(name):
    path = shutil.which(name)
    if not path:
        sys.exit(f"voice_check: {name} not found (Debian packages pocketsphinx, "
                 "pocketsphinx-en-us, speech-tools, sox)")
    return path


def decode(src, dst, rate):
    subprocess.run([tool("sox"), "-R", src, "-r", str(rate), "-c", "1", "-b", "16", dst],
                   check=True, capture_output=True)


def recognise(ctl, wav_dir, out_dir, mode, grammar=None):
    """One pocketsphinx_batch run over every clip; {uttid: (words, segments)}."""
    hyp, ctm = os.path.join(out_dir, f"{mode}.hyp"), os.path.join(out_dir, f"{mode}.ctm")
    argv = [tool("pocketsphinx_batch"), "-adcin", "yes", "-cepdir", wav_dir, "-cepext", ".wav",
            "-ctl", ctl, "-hmm", os.path.join(MODEL, "en-us"),
            "-dict", os.path.join(MODEL, "cmudict-en-us.dict"), "-hyp", hyp, "-ctm", ctm,
            "-logfn", os.devnull]
    argv += ["-jsgf", grammar] if grammar else ["-lm", os.path.join(MODEL, "en-us.lm.bin")]
    subprocess.run(argv, check=True, capture_output=True)
    heard = {}
    with open(hyp, encoding="utf-8") as f:
        for line in f:
            m = re.match(r"^(.*) \((\S+)(?: -?\d+)*\)\s*$", line)
            if m:
                heard[m.group(2)] = (m.group(1).split(), [])
    with open(ctm, encoding="utf-8") as f:
        for line in f:
            parts = line.split()
            if len(parts) >= 5 and parts[0] in heard and not parts[4].startswith(("<", "[")):
                word = re.sub(r"\(\d+\)$", "", parts[4])
                heard[parts[0]][1].append((word, float(parts[3])))
    return heard


def pitch_range(wav):
    """Semitones between the 5th and 95th percentile of the voiced pitch, and the
    median pitch, from speech-tools' pda track."""
    proc = subprocess.run([tool("pda"), wav, "-otype", "ascii", "-fmin", "80", "-fmax", "700",
                           "-shift", "0.01", "-o", "-"], capture_output=True, text=True)
    return pitch_stats([float(v) for v in proc.stdout.split()])


def pitch_stats(track):
    """Range and median of a pitch track (0 for unvoiced frames), with the tracker's
    octave slips (beyond a fifth from the median either way) dropped; (0, 0) with
    fewer than five voiced frames."""
    f0 = [v for v in track if v > 0]
    if len(f0) < 5:
        return 0.0, 0.0
    # median_low is one of the frames, so at least that one survives the cut even
    # when the track splits into two octaves.
    mid = statistics.median_low(f0)
    f0 = sorted(v for v in f0 if mid / 1.5 < v < mid * 1.5)
    lo, hi = f0[int(0.05 * (len(f0) - 1))], f0[int(0.95 * (len(f0) - 1))]
    return 12 * math.log2(hi / lo), mid


def edges_db(samples, rate):
    head = samples[:int(0.005 * rate)]
    tail = samples[-int(0.02 * rate):]
    return audio.peak_db(head), audio.peak_db(tail)


def measure(lines_json, clip_dir):
    with open(lines_json, encoding="utf-8") as f:
        table = json.load(f)
    lines = {k: v["text"] for k, v in table.items() if not k.startswith("_")}
    results = {}
    with tempfile.TemporaryDirectory(prefix="shapeplay-voicecheck-") as work:
        wav_dir = os.path.join(work, "wav")
        ids = {}
        for n, clip_id in enumerate(lines):
            src = os.path.join(clip_dir, clip_id + ".ogg")
            if not os.path.exists(src):
                sys.exit(f"voice_check: {src} is missing")
            ids[clip_id] = f"u{n:03d}"
        os.makedirs(wav_dir)

        def prepare(clip_id):
            u = ids[clip_id]
            src = os.path.join(clip_dir, clip_id + ".ogg")
            decode(src, os.path.join(wav_dir, u + ".wav"), 16000)
            decode(src, os.path.join(work, u + "_full.wav"), 44100)
            samples, rate = audio.read_wav(os.path.join(work, u + "_full.wav"))
            semis, median_f0 = pitch_range(os.path.join(wav_dir, u + ".wav"))
            return clip_id, {"lufs": audio.loudness_lufs(samples, rate),
                             "edges": edges_db(samples, rate),
                             "seconds": len(samples) / rate,
                             "pitch_range": semis, "median_f0": median_f0}

        with concurrent.futures.ThreadPoolExecutor(max_workers=6) as pool:
            for clip_id, r in pool.map(prepare, lines):
                results[clip_id] = r
            ctl = os.path.join(work, "clips.ctl")
            with open(ctl, "w") as f:
                f.write("".join(f"{ids[c]}\n" for c in lines))
            grammar = os.path.join(work, "lines.gram")
            alternatives = sorted({" ".join(words_of(t)) for t in lines.values()})
            with open(grammar, "w") as f:
                f.write("#JSGF V1.0;\ngrammar lines;\npublic <line> = "
                        + " | ".join(alternatives) + ";\n")
            closed = pool.submit(recognise, ctl, wav_dir, work, "closed", grammar)
            free = pool.submit(recognise, ctl, wav_dir, work, "free")
            closed, free = closed.result(), free.result()
    for clip_id, text in lines.items():
        want = words_of(text)
        r = results[clip_id]
        c_words, c_segs = closed.get(ids[clip_id], ([], []))
        f_words, _ = free.get(ids[clip_id], ([], []))
        r.update(text=text, closed=c_words == want, closed_heard=" ".join(c_words),
                 free=hears_all(f_words, want), free_heard=" ".join(f_words),
                 words=[(w, d) for w, d in c_segs] if c_words == want else [])
    median = statistics.median(r["lufs"] for r in results.values())
    for r in results.values():
        r["loudness_off"] = r["lufs"] - median
    return results


def summary(results):
    durations = [(d, w, i) for i, r in results.items() for w, d in r["words"]]
    return {
        "lines": len(results),
        "closed": sum(r["closed"] for r in results.values()),
        "free": sum(r["free"] for r in results.values()),
        "shapes_closed": sum(results[s]["closed"] for s in SHAPE_LINES if s in results),
        "shortest_word": min(durations) if durations else None,
        "loudness_spread": max(r["lufs"] for r in results.values())
        - min(r["lufs"] for r in results.values()),
        "worst_loudness": max(results.items(), key=lambda kv: abs(kv[1]["loudness_off"]))[0],
        "pitch_range_median": statistics.median(r["pitch_range"] for r in results.values()),
        "pitch_range_min": min(r["pitch_range"] for r in results.values()),
    }


def problems(results, s):
    out = []
    for clip_id, r in results.items():
        if not r["closed"]:
            out.append(f"{clip_id}: the closed set heard '{r['closed_heard']}', "
                       f"not '{' '.join(words_of(r['text']))}'")
    if s["free"] < MIN_FREE:
        out.append(f"free recognition heard every word of {s['free']} lines, need {MIN_FREE}")
    for clip_id, r in results.items():
        for word, seconds in r["words"]:
            if seconds < MIN_WORD_SECONDS:
                out.append(f"{clip_id}: '{word}' has {seconds:.2f} s of voice, "
                           f"need {MIN_WORD_SECONDS}")
        if abs(r["loudness_off"]) > MAX_LOUDNESS_OFF:
            out.append(f"{clip_id}: loudness {r['loudness_off']:+.1f} LU from the median")
        head, tail = r["edges"]
        if head > EDGE_SILENCE_DB or tail > EDGE_SILENCE_DB:
            out.append(f"{clip_id}: sound at the clip's edge ({head:.0f} / {tail:.0f} dBFS): cut off")
    if s["pitch_range_median"] < MIN_PITCH_RANGE:
        out.append(f"pitch moves {s['pitch_range_median']:.1f} semitones across a line, "
                   f"need {MIN_PITCH_RANGE}")
    return out


def main():
    ap = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    ap.add_argument("lines_json")
    ap.add_argument("clip_dir")
    ap.add_argument("--check", action="store_true", help="exit 1 when a target is missed")
    ap.add_argument("--json", help="write every measurement to this file")
    ap.add_argument("--quiet", action="store_true", help="summary only")
    args = ap.parse_args()
    results = measure(args.lines_json, args.clip_dir)
    s = summary(results)
    if not args.quiet:
        print(f"{'line':34} {'closed':7} {'free':5} {'LU':>5} {'semi':>5} {'F0':>4}  "
              "shortest word / heard")
        for clip_id, r in results.items():
            short = min(r["words"], key=lambda w: w[1]) if r["words"] else None
            note = f"{short[0]} {short[1]:.2f}s" if short else f"heard '{r['closed_heard']}'"
            if not r["free"]:
                note += f"  free: '{r['free_heard']}'"
            print(f"{clip_id:34} {'yes' if r['closed'] else 'NO':7} {'yes' if r['free'] else 'no':5} "
                  f"{r['loudness_off']:+5.1f} {r['pitch_range']:5.1f} {r['median_f0']:4.0f}  {note}")
    sw = s["shortest_word"]
    print(f"closed set {s['closed']}/{s['lines']} (shape names {s['shapes_closed']}/10), "
          f"free {s['free']}/{s['lines']}, shortest word "
          + (f"'{sw[1]}' in {sw[2]} {sw[0]:.2f} s" if sw else "none aligned")
          + f", loudness spread {s['loudness_spread']:.1f} LU (widest {s['worst_loudness']}), "
          f"pitch range median {s['pitch_range_median']:.1f} / min {s['pitch_range_min']:.1f} semitones")
    if args.json:
        with open(args.json, "w", encoding="utf-8") as f:
            json.dump({"summary": s, "lines": results}, f, indent=1)
    if args.check:
        found = problems(results, s)
        for p in found:
            print("FAIL: " + p)
        sys.exit(1 if found else 0)


if __name__ == "__main__":
    main()
