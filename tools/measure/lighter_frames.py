#!/usr/bin/env python3
"""The desktop's frames against the bare SDL programs, in one run: instructions per
dragged frame (drag_cost.py, callgrind), the untouched menu's CPU (idle_cpu.py) and the
first frame with the catalogue x1 and x8 (catalogue_start.py). Each tool's lines are
printed as they come; then the three goals, each met or not. A measurement, not a test.

  tools/measure/lighter_frames.py [--game build/release] [--rounds N]

--game: a release build holding shapeplay and assets/ (default: build/release, made
        afresh as ./play makes it);
--rounds: rounds for the two timed tools (default: theirs).
"""
import argparse
import os
import re
import subprocess
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(os.path.dirname(HERE))


def run(name, args):
    """Runs one tool, echoing its output; returns its lines."""
    print(f"=== {name} {' '.join(args)}", flush=True)
    p = subprocess.Popen([sys.executable, os.path.join(HERE, name), *args], cwd=ROOT,
                         stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True)
    lines = []
    for line in p.stdout:
        print(line, end="", flush=True)
        lines.append(line.rstrip("\n"))
    if p.wait() != 0:
        print(f"{name} failed (exit {p.returncode})")
    return lines


def last(lines, pattern):
    found = [m for m in (re.search(pattern, l) for l in lines) if m]
    return found[-1] if found else None


def main():
    ap = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    ap.add_argument("--game")
    ap.add_argument("--rounds", type=int)
    opts = ap.parse_args()
    rounds = ["--rounds", str(opts.rounds)] if opts.rounds else []
    game = ["--game", opts.game] if opts.game else []

    idle = run("idle_cpu.py", [*game, *rounds])  # builds the release game when it is not there
    drag = run("drag_cost.py", ["--assets", os.path.join(opts.game or os.path.join(ROOT, "build", "release"), "assets")])
    catalogue = run("catalogue_start.py", [*game, *rounds, "--skip-libraries"])

    print("=== in one run, against the bare programs")
    verdicts = [
        ("a dragged frame", last(drag, r"^ratio .*"), r"goal <= [0-9.]+x: met\)"),
        ("the untouched menu", last(idle, r"goal: .*"), r": met$"),
        ("the first frame with the catalogue x8", last(catalogue, r"^first frame, launch to exit: .*"), r": met\)"),
    ]
    missed = 0
    for what, m, met in verdicts:
        line = m.group(0) if m else "no figure (the tool failed)"
        ok = bool(m) and re.search(met, line) is not None
        missed += not ok
        print(f"  {what}: {line.strip()}")
    print("every goal met" if not missed else f"{missed} goal(s) not met")
    return 0


if __name__ == "__main__":
    sys.exit(main())
