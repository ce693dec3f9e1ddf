#!/usr/bin/env python3
"""Compares what two builds of the game show in the window, by PSNR: each scene is
shot by the window itself (--screenshot FILE --at S, the rasteriser on a 1024x640
window under Xvfb) at a few moments, by each build, several times. A window's frames
fall where the clock puts them, so two runs of one build differ a little already
(an animation a frame further on): that is printed beside the comparison, as the
floor any change is measured against.

  tools/measure/compare_look.py BEFORE_BUILD AFTER_BUILD [--runs N]

Each BUILD folder holds shapeplay and its assets/. Needs xvfb-run and ImageMagick.
"""
import argparse
import math
import os
import shutil
import statistics
import subprocess
import sys
import tempfile

SHOTS = [("InitialisingScene", 1.0), ("InitialisingScene", 4.0), ("LearnShapes", 4.0), ("SortItOut", 4.5),
         ("Triva", 5.0), ("Puzzle_Star", 3.0), ("Puzzle_Heart", 3.0)]
COMPARE = shutil.which("compare-im6.q16") or shutil.which("compare") or "compare"


def shoot(build, scene, at, out):
    cmd = ["xvfb-run", "-a", "-s", "-screen 0 1280x800x24", os.path.join(build, "shapeplay"), "--mute",
           "--seed", "1", "--scene", scene, "--screenshot", out, "--at", str(at)]
    subprocess.run(cmd, check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, timeout=120)


def psnr(a, b):
    proc = subprocess.run([COMPARE, "-metric", "PSNR", a, b, "null:"], capture_output=True, text=True)
    text = proc.stderr.strip().split()[0]
    return math.inf if text in ("inf", "1.#INF") else float(text)


def main():
    ap = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    ap.add_argument("before")
    ap.add_argument("after")
    ap.add_argument("--runs", type=int, default=3)
    opts = ap.parse_args()
    work = tempfile.mkdtemp(prefix="shapeplay-look-")
    try:
        print(f"{'scene':20} {'at':>5}  {'before/after dB':>16}  {'before/before dB':>17}")
        worst = []
        for scene, at in SHOTS:
            files = {}
            for run in range(opts.runs):
                for name, build in (("before", opts.before), ("after", opts.after)):
                    f = os.path.join(work, f"{scene}_{at}_{name}_{run}.png")
                    shoot(build, scene, at, f)
                    files.setdefault(name, []).append(f)
            across = [psnr(b, a) for b in files["before"] for a in files["after"]]
            within = [psnr(x, y) for i, x in enumerate(files["before"]) for y in files["before"][i + 1:]]
            m_across, m_within = statistics.median(across), statistics.median(within) if within else math.nan
            worst.append(m_across)
            print(f"{scene:20} {at:5.1f}  {m_across:16.1f}  {m_within:17.1f}")
        print(f"lowest median before/after: {min(worst):.1f} dB (identical pictures: inf)")
    finally:
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main())
