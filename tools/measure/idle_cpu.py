#!/usr/bin/env python3
"""Measures what the untouched menu costs on the desktop: the game's CPU time over
30 s of its menu (after 6 s for its start animations), as a share of one core,
against the bare SDL program (tools/measure/floor.cpp, a picture of the same menu in a
window of the same size), with how often each repainted its window and how many
pixels. Both run under Xvfb (screen 1280x800, window 1024x640), in turn, round after
round, watched by tools/measure/observe.cpp ("idle" step: CPU ticks from /proc, and
the repaints that the X server reports). Without a GPU the game draws with its own
rasteriser; SDL_RENDER_DRIVER=opengl in the environment measures OpenGL (llvmpipe).

  tools/measure/idle_cpu.py [--rounds N] [--seconds S] [--game BUILD_DIR]

Builds like tools/measure/start_and_memory.py (the release configuration unless
--game names a build; the floor and the observer in build/measure).
"""
import argparse
import json
import os
import shutil
import statistics
import subprocess
import sys
import tempfile

from start_and_memory import SCREEN, WIDTH, HEIGHT, build, floor_pictures, observe

GOAL_PCT = 0.5


def inner(plan_file):
    with open(plan_file, encoding="utf-8") as f:
        plan = json.load(f)
    steps = f"first\nsleep {plan['settle']}\nidle {plan['seconds']}\nquit\n"
    argv = {"game": [plan["game"], "--mute", "--seed", "1"],
            "floor": [plan["floor"]] + plan["pictures"] + [f"{WIDTH}x{HEIGHT}"]}
    out = {"game": [], "floor": []}
    for r in range(plan["rounds"]):
        order = ["game", "floor"] if r % 2 == 0 else ["floor", "game"]
        for name in order:
            out[name].append(observe(plan["observer"], steps, argv[name]))
    json.dump(out, sys.stdout)


def main():
    ap = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    ap.add_argument("--rounds", type=int, default=3)
    ap.add_argument("--seconds", type=float, default=30)
    ap.add_argument("--game", help="a build folder holding shapeplay and assets/ (default: build it)")
    ap.add_argument("--inner", help=argparse.SUPPRESS)
    opts = ap.parse_args()
    if opts.inner:
        return inner(opts.inner)
    if not shutil.which("xvfb-run"):
        sys.exit("idle_cpu: xvfb-run is missing (tools/install-deps measure)")
    if opts.rounds < 1 or opts.seconds <= 0:
        sys.exit("idle_cpu: --rounds must be 1 or more and --seconds above 0")
    game, floor, observer = build(os.path.abspath(opts.game) if opts.game else None)
    work = tempfile.mkdtemp(prefix="shapeplay-idle-")
    try:
        plan = {"game": game, "floor": floor, "observer": observer, "rounds": opts.rounds, "settle": 6,
                "seconds": opts.seconds, "pictures": floor_pictures(game, work)}
        plan_file = os.path.join(work, "plan.json")
        with open(plan_file, "w", encoding="utf-8") as f:
            json.dump(plan, f)
        load_before = os.getloadavg()
        proc = subprocess.run(["xvfb-run", "-a", "-s", f"-screen 0 {SCREEN}", sys.executable,
                               os.path.abspath(__file__), "--inner", plan_file], capture_output=True, text=True)
        load_after = os.getloadavg()
    finally:
        shutil.rmtree(work, ignore_errors=True)
    if proc.returncode != 0:
        sys.stderr.write(proc.stderr)
        sys.exit(proc.returncode)
    got = json.loads(proc.stdout)
    print(f"== the untouched menu, {opts.seconds:g} s after 6 s, {opts.rounds} rounds each, interleaved; "
          f"{os.cpu_count()} cores; load average {load_before[0]:.1f} before, {load_after[0]:.1f} after")
    for name in ("game", "floor"):
        rounds = got[name]
        cpu = [r["idle_cpu_pct"] for r in rounds]
        repaints = [r["idle_repaints"] / opts.seconds for r in rounds]
        px = [r["idle_px"] / max(1, r["idle_repaints"]) for r in rounds]
        print(f"  {name:5}: {statistics.median(cpu):.2f} % of a core (rounds: {', '.join(f'{v:.2f}' for v in cpu)}), "
              f"{statistics.median(repaints):.1f} repaints a second, {statistics.median(px):.0f} pixels each")
    g = statistics.median(r["idle_cpu_pct"] for r in got["game"])
    print(f"  goal: the game at most {GOAL_PCT} % of a core: {'met' if g <= GOAL_PCT else 'not met'}")


if __name__ == "__main__":
    main()
