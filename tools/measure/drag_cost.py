#!/usr/bin/env python3
"""Instructions per dragged frame: the game against a bare SDL program.

Builds tools/measure (drag_cost: a puzzle piece dragged in the game's window, drawn by
its rasteriser on the window's own pixels; drag_floor: one picture dragged over a
background by a bare SDL program, the same sizes and path) and runs both under Xvfb
with valgrind's callgrind, counting only the dragged frames (--toggle-collect on
their frame function). Prints instructions per frame, the ratio and the goal, and
with the rasteriser how far the piece drawn on the painter's grid near its place (as
it is while it moves on) is from it drawn where it is: PSNR over its rectangle, every
8th dragged frame's list drawn afresh both ways (outside the counted frames).

    tools/measure/drag_cost.py --assets build/release/assets [--frames 120] [--build DIR]
                               [--renderer software]

--build takes a configured tools/measure build folder (another checkout's, to compare
with code before a change); by default build/measure is configured and built here.
"""
import argparse
import os
import re
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(os.path.dirname(HERE))
SCREEN = "1280x800x24"
WINDOW = "1024x640"
GOAL = 1.5


def build(folder):
    if folder is None:
        folder = os.path.join(ROOT, "build", "measure")
        subprocess.run(["cmake", "-S", HERE, "-B", folder, "-G", "Ninja", "-DCMAKE_BUILD_TYPE=RelWithDebInfo",
                        "-DSHAPEPLAY_ASSETS=OFF"], check=True, stdout=subprocess.DEVNULL)
    jobs = os.environ.get("SHAPEPLAY_JOBS", "4")
    if subprocess.run(["cmake", "--build", folder, "-j", jobs, "--target", "drag_cost", "drag_floor"],
                      stdout=subprocess.DEVNULL).returncode:
        sys.exit("drag_cost: cannot build drag_cost and drag_floor")
    return os.path.join(folder, "drag_cost"), os.path.join(folder, "drag_floor")


def callgrind(argv, out, env=None):
    """Runs argv under callgrind in its own X server; returns (stdout, instructions counted)."""
    cmd = ["xvfb-run", "-a", "-s", f"-screen 0 {SCREEN}", "valgrind", "--tool=callgrind",
           "--toggle-collect=dragged_frame", f"--callgrind-out-file={out}"] + argv
    proc = subprocess.run(cmd, capture_output=True, text=True, env=env)
    if proc.returncode != 0:
        sys.stderr.write(proc.stderr[-4000:])
        sys.exit(f"drag_cost: {os.path.basename(argv[0])} failed ({proc.returncode})")
    with open(out) as f:
        for line in f:
            if line.startswith("totals:") or line.startswith("summary:"):
                return proc.stdout, int(line.split()[1])
    sys.exit(f"drag_cost: no totals in {out}")


def main():
    ap = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    ap.add_argument("--assets", required=True, help="the game's built assets (holding manifest.json)")
    ap.add_argument("--frames", type=int, default=120)
    ap.add_argument("--build", help="a configured tools/measure build folder")
    ap.add_argument("--renderer", metavar="DRIVER",
                    help="the game draws with the SDL renderer painter on this SDL_RENDER_DRIVER (e.g. software)")
    opts = ap.parse_args()
    game, floor = build(opts.build)
    env = None
    argv = [game, os.path.abspath(opts.assets), str(opts.frames), WINDOW]
    if opts.renderer:
        env = dict(os.environ, SDL_RENDER_DRIVER=opts.renderer)
        argv.append("renderer")
    with tempfile.TemporaryDirectory() as work:
        said, game_ir = callgrind(argv, os.path.join(work, "game.out"), env)
        pictures = dict(re.findall(r"^(background|piece) (.+ [\d.]+ [\d.]+)$", said, re.M))
        drag = re.search(r"^drag \d+ frames from ([\d.]+) ([\d.]+) radius ([\d.]+) step [\d.]+ after (\d+)", said, re.M)
        if set(pictures) != {"background", "piece"} or not drag:
            sys.exit("drag_cost: the game did not say what it dragged:\n" + said)
        background = pictures["background"].rsplit(" ", 2)[0]
        piece, pw, ph = pictures["piece"].rsplit(" ", 2)
        _, floor_ir = callgrind([floor, background, piece, str(round(float(pw))), str(round(float(ph))),
                                 drag.group(1), drag.group(2), drag.group(3), drag.group(4), str(opts.frames), WINDOW],
                                os.path.join(work, "floor.out"))
    redrawn = re.search(r"^redrawn ([\d.]+) of the screen a frame with (.+)$", said, re.M)
    g, f = game_ir / opts.frames, floor_ir / opts.frames
    print(f"dragged frames: {opts.frames}, window {WINDOW}, piece {float(pw):.0f} x {float(ph):.0f} px"
          + (f", {float(redrawn.group(1)) * 100:.1f} % of the screen redrawn a frame, drawn by {redrawn.group(2)}"
             if redrawn else ""))
    print(f"{'':8} {'instructions a frame':>22}")
    print(f"{'game':8} {g / 1e6:>20.3f} M")
    print(f"{'floor':8} {f / 1e6:>20.3f} M")
    snapped = re.search(r"^snapped against exact ([\d.]+) ([\d.]+) ([\d.]+) dB over (\d+) frames$", said, re.M)
    if snapped:
        print("the piece snapped near its place against it where it is, PSNR over its rectangle: "
              f"{snapped.group(1)} / {snapped.group(2)} / {snapped.group(3)} dB (least / median / most, "
              f"{snapped.group(4)} dragged frames)")
    elif re.search(r"^snapped nothing$", said, re.M):
        print("the piece was drawn where it is (nothing snapped)")
    print(f"ratio {g / f:.2f}x (goal <= {GOAL}x: {'met' if g / f <= GOAL else 'not met'})")


if __name__ == "__main__":
    main()
