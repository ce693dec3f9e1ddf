#!/usr/bin/env python3
"""Measures the window's start, its answer to a tap and its memory against a floor:
a bare SDL program (tools/measure/floor.cpp) that opens a window of the same size,
paints one PNG, and answers a press by painting another. Both run the same way, in
turn, round after round, under Xvfb (screen 1280x800, window 1024x640), and are
timed from outside by tools/measure/observe.cpp, which watches what the X server
is given to show:

  first painted frame  launch to the first drawing into the program's window after
                       which the window is not one flat colour
  answer to a tap      a press on the menu's learn-shapes button to the first frame
                       in which the 40 x 40 pixels around the press differ (the game
                       shrinks and shades a pressed button; the floor paints its
                       second picture)
  opened screen        the release to the first frame in which half of the window or
                       more changed (the game: learn shapes; the floor: reads and
                       paints a third picture)
  peak memory          the program's peak resident set (VmHWM) on the menu 3 s
                       after start, in each scene 4 s after start with --scene, and
                       after a tour of every scene by taps

The first frame is also measured with Xvfb, the observer and the program all on two
cores (taskset -c 0,1). Prints medians of every figure, the ratios to the floor
(median of the round-by-round ratios), and each goal with its verdict.

  tools/measure/start_and_memory.py [--rounds N] [--game BUILD_DIR] [--skip-scenes]

Builds the release configuration as ./play does (unless --game names a build) and the
floor and observer in build/measure. Needs xvfb-run, xauth, taskset, and the X
development files (tools/install-deps measure).
"""
import argparse
import json
import os
import shutil
import statistics
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(os.path.dirname(HERE))
WIDTH, HEIGHT = 1024, 640
SCREEN = "1280x800x24"
SCENES = ["InitialisingScene", "LearnShapes", "SortItOut", "Triva", "Puzzle_Circle", "Puzzle_Crescent",
          "Puzzle_Diamond", "Puzzle_Heart", "Puzzle_Hexagon", "Puzzle_Oval", "Puzzle_Rectangle",
          "Puzzle_Square", "Puzzle_Star"]
GOALS = {  # figure -> (limit, what the limit applies to)
    "first_frame": (1.5, "ratio"),
    "answer": (2.0, "ratio"),
    "first_frame_2cores": (2.0, "ratio"),
    "menu_mb": (40, "value"),
    "scene_mb": (60, "value"),
    "tour_mb": (80, "value"),
}


def run(argv, **kw):
    return subprocess.run(argv, check=True, **kw)


def build(game_dir):
    if game_dir is None:
        run(["cmake", "--preset", "release"], cwd=ROOT, stdout=subprocess.DEVNULL)
        run(["cmake", "--build", "--preset", "release"], cwd=ROOT, stdout=subprocess.DEVNULL)
        game_dir = os.path.join(ROOT, "build", "release")
    tools = os.path.join(ROOT, "build", "measure")
    run(["cmake", "-S", HERE, "-B", tools, "-G", "Ninja", "-DCMAKE_BUILD_TYPE=RelWithDebInfo",
         "-DSHAPEPLAY_ASSETS=OFF", f"-DSHAPEPLAY_ASSET_DIR={game_dir}/assets"], stdout=subprocess.DEVNULL)
    if subprocess.run(["cmake", "--build", tools, "--target", "floor", "observe"], stdout=subprocess.DEVNULL).returncode:
        sys.exit("start_and_memory: cannot build the floor and the observer (tools/install-deps measure)")
    return os.path.join(game_dir, "shapeplay"), os.path.join(tools, "floor"), os.path.join(tools, "observe")


def headless(game, script):
    out = run([game, "--headless", "--seed", "1", "--screen", f"{WIDTH}x{HEIGHT}", "--script", "-"],
              input=script, capture_output=True, text=True).stdout
    return [json.loads(line) for line in out.splitlines() if line.startswith("{")]


def window_point(state):
    # UI positions are canvas units: 1080 of them span the screen's height, (0, 0) at its centre.
    x, y = state["position"][0], state["position"][1]
    k = HEIGHT / 1080
    return round(WIDTH / 2 + x * k), round(HEIGHT / 2 - y * k)


def tap_points(game):
    """Where the tour's buttons are in the window, asked of the game itself."""
    script = ("wait 3\nget LearnButton\nget SortButton\nget TriviaButton\nget PuzzleButton\n"
              "load LearnShapes\nwait 2\nget HomeButton\nget NextButton\n"
              "load SortItOut\nwait 2\nget HomeButton\n"
              "load Triva\nwait 2\nget HomeButton\n"
              "load Puzzle_Circle\nwait 2\nget HomeButton\nget NextButton\n")
    names = ["learn", "sort", "trivia", "puzzle", "learn_home", "learn_next", "sort_home", "trivia_home",
             "puzzle_home", "puzzle_next"]
    got = [window_point(e["value"]) for e in headless(game, script) if e.get("event") == "get"]
    if len(got) != len(names):
        sys.exit("start_and_memory: could not find the buttons in the scenes")
    return dict(zip(names, got))


def floor_pictures(game, work):
    """The menu, the menu with the learn button pressed, and learn shapes, as the game draws them."""
    files = [os.path.join(work, n) for n in ("menu.png", "pressed.png", "learn.png")]
    headless(game, f"wait 3\nscreenshot {files[0]}\ndown LearnButton\nframes 2\nscreenshot {files[1]}\nup\n"
                   f"load LearnShapes\nwait 4\nscreenshot {files[2]}\n")
    return files


def steps_start(points):
    x, y = points["learn"]
    return f"first\nsleep 3\nmemory menu\ntap {x} {y} 40 40\nsleep 1\nquit\n"


def steps_tour(points):
    p = points
    tap = lambda name, wait: f"tap {p[name][0]} {p[name][1]}\nsleep {wait}\n"  # noqa: E731
    s = "first\nsleep 3\n"
    s += tap("learn", 3) + tap("learn_next", 2) + tap("learn_next", 2) + tap("learn_home", 3)
    s += tap("sort", 4) + tap("sort_home", 3)
    s += tap("trivia", 5) + tap("trivia_home", 3)
    s += tap("puzzle", 3) + "".join(tap("puzzle_next", 2.5) for _ in range(8)) + tap("puzzle_home", 3)
    return s + "memory tour\nquit\n"


def observe(observer, steps, argv, cpus=None):
    """One run: the observer's figures as {key: value}, memory keyed by label."""
    cmd = [observer] + (["--cpus", cpus] if cpus else []) + ["--"] + argv
    proc = subprocess.run(cmd, input=steps, capture_output=True, text=True, timeout=300)
    if proc.returncode != 0:
        sys.exit(f"start_and_memory: {' '.join(argv)}: {proc.stderr.strip().splitlines()[-1:]}")
    figures = {}
    for line in proc.stdout.splitlines():
        parts = line.split()
        if parts[0] in ("peak_kb", "rss_kb"):
            figures[f"{parts[0]}:{parts[1]}"] = float(parts[2])
        else:
            figures[parts[0]] = float(parts[1])
    return figures


def under_xvfb(args, pin=False):
    """Re-runs this script's inner part under its own X server (on two cores if pin)."""
    cmd = ["xvfb-run", "-a", "-s", f"-screen 0 {SCREEN}", sys.executable, os.path.abspath(__file__)] + args
    if pin:
        cmd = ["taskset", "-c", "0,1"] + cmd
    proc = subprocess.run(cmd, capture_output=True, text=True)
    if proc.returncode != 0:
        sys.stderr.write(proc.stderr)
        sys.exit(proc.returncode)
    return json.loads(proc.stdout)


def inner(opts):
    """Runs inside Xvfb; prints every round's figures as JSON."""
    with open(opts.inner, encoding="utf-8") as f:
        plan = json.load(f)
    game, floor = plan["game"], plan["floor"]
    observer, rounds = plan["observer"], plan["rounds"]
    game_argv = [game, "--mute", "--seed", "1"]
    floor_argv = [floor] + plan["pictures"] + [f"{WIDTH}x{HEIGHT}"]
    env_note = os.environ.get("DISPLAY", "")
    out = {"display": env_note, "game": [], "floor": [], "scenes": {}, "tour": []}
    for r in range(rounds):
        order = [("floor", floor_argv), ("game", game_argv)]
        if r % 2:
            order.reverse()  # neither always goes first
        for name, argv in order:
            out[name].append(observe(observer, plan["steps_start"], argv))
    if plan.get("scenes"):
        for r in range(rounds):
            for scene in SCENES:
                got = observe(observer, "first\nsleep 4\nmemory scene\nquit\n", game_argv + ["--scene", scene])
                out["scenes"].setdefault(scene, []).append(got["peak_kb:scene"])
            out["tour"].append(observe(observer, plan["steps_tour"], game_argv)["peak_kb:tour"])
    json.dump(out, sys.stdout)


def median(values):
    return statistics.median(values) if values else float("nan")


def main():
    ap = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    ap.add_argument("--rounds", type=int, default=5)
    ap.add_argument("--game", help="a build folder holding shapeplay and assets/ (default: build it)")
    ap.add_argument("--skip-scenes", action="store_true", help="no per-scene memory and no tour")
    ap.add_argument("--inner", help=argparse.SUPPRESS)
    opts = ap.parse_args()
    if opts.inner:
        return inner(opts)
    for tool in ("xvfb-run", "taskset"):
        if not shutil.which(tool):
            sys.exit(f"start_and_memory: {tool} is missing (tools/install-deps measure)")
    if opts.rounds < 1:
        sys.exit("start_and_memory: --rounds must be 1 or more")

    game, floor, observer = build(os.path.abspath(opts.game) if opts.game else None)
    work = tempfile.mkdtemp(prefix="shapeplay-measure-")
    try:
        points = tap_points(game)
        plan = {"game": game, "floor": floor, "observer": observer, "rounds": opts.rounds,
                "pictures": floor_pictures(game, work), "steps_start": steps_start(points),
                "steps_tour": steps_tour(points), "scenes": not opts.skip_scenes}
        plan_file = os.path.join(work, "plan.json")
        with open(plan_file, "w", encoding="utf-8") as f:
            json.dump(plan, f)
        load_before = os.getloadavg()
        wide = under_xvfb(["--inner", plan_file])
        plan["scenes"] = False
        with open(plan_file, "w", encoding="utf-8") as f:
            json.dump(plan, f)
        pinned = under_xvfb(["--inner", plan_file], pin=True)
        load_after = os.getloadavg()
    finally:
        shutil.rmtree(work, ignore_errors=True)
    report(opts, wide, pinned, load_before, load_after)


def report(opts, wide, pinned, load_before, load_after):
    rows = []

    def paired(key, data):
        g = [r[key] for r in data["game"]]
        f = [r[key] for r in data["floor"]]
        ratios = [a / b for a, b in zip(g, f) if b > 0]
        return median(g), median(f), median(ratios), g, f

    for label, key, data, goal in (("first painted frame", "first_frame_ms", wide, "first_frame"),
                                   ("answer to a tap (from the press)", "answer_ms", wide, "answer"),
                                   ("opened screen (from the release)", "opened_ms", wide, None),
                                   ("first painted frame, two cores", "first_frame_ms", pinned,
                                    "first_frame_2cores")):
        g, f, ratio, gs, fs = paired(key, data)
        rows.append((label, f"{g:.1f} ms", f"{f:.1f} ms", f"{ratio:.2f}x", goal and GOALS[goal][0], ratio, goal))
        print(f"  {label}: game {', '.join(f'{v:.1f}' for v in gs)}; floor {', '.join(f'{v:.1f}' for v in fs)}")

    mb = lambda kb: kb / 1024  # noqa: E731
    menu_g = median([mb(r["peak_kb:menu"]) for r in wide["game"]])
    menu_f = median([mb(r["peak_kb:menu"]) for r in wide["floor"]])
    rows.append(("peak memory, menu", f"{menu_g:.1f} MB", f"{menu_f:.1f} MB", f"{menu_g / menu_f:.2f}x",
                 GOALS["menu_mb"][0], menu_g, "menu_mb"))
    if wide["scenes"]:
        worst = max(wide["scenes"], key=lambda s: median(wide["scenes"][s]))
        for scene, values in wide["scenes"].items():
            print(f"  peak memory in {scene}: {mb(median(values)):.1f} MB (median of {len(values)})")
        w = mb(median(wide["scenes"][worst]))
        rows.append((f"peak memory, worst scene ({worst})", f"{w:.1f} MB", "", "", GOALS["scene_mb"][0], w,
                     "scene_mb"))
        t = mb(median(wide["tour"]))
        rows.append(("peak memory after every scene", f"{t:.1f} MB", "", "", GOALS["tour_mb"][0], t, "tour_mb"))

    print()
    print(f"== {opts.rounds} rounds each, interleaved; {os.cpu_count()} cores; load average "
          f"{load_before[0]:.1f} before, {load_after[0]:.1f} after")
    print(f"{'measure':44} {'game':>10} {'floor':>10} {'ratio':>7}  {'goal':>8}  verdict")
    for label, g, f, ratio, limit, value, goal in rows:
        verdict = ""
        if goal:
            kind = GOALS[goal][1]
            verdict = "met" if value <= limit else "MISSED"
            limit = f"<= {limit}x" if kind == "ratio" else f"<= {limit} MB"
        print(f"{label:44} {g:>10} {f:>10} {ratio:>7}  {limit or '':>8}  {verdict}")


if __name__ == "__main__":
    main()
