#!/usr/bin/env python3
"""Measures whether the window's start grows with the catalogue or only with what the
first screen needs, and what the libraries the game links cost at start.

  catalogue   the built assets as they are (x1), and a copy holding every picture and
              sound N times over (x8 by default: each sprite and clip again under the
              ids copyK/ID, their files, prepared copies included, copied to copyK/...,
              the manifest's entries added). The game starts on each, in turn, round
              after round, with --screenshot FILE --at 0 (launch to the first frame
              drawn and written, then exit), timed from outside, with SDL's dummy
              video driver or under Xvfb (screen 1280x800). Prints every round, the
              medians and the median of the round-by-round ratios x8 / x1, of the
              wall-clock time and of the CPU time the run used (steadier on a shared
              machine).
  libraries   the shared libraries the game loads, those only SDL2_mixer brings (the
              game's list less that of a program linking SDL2, SDL2_image and
              SDL2_ttf), and the start of two empty programs, one linking SDL2 alone and
              one linking SDL2 and SDL2_mixer, run in turn: the dynamic loader's own
              time (LD_DEBUG=statistics) and the whole run, medians.

  tools/measure/catalogue_start.py [--rounds N] [--times N] [--game BUILD_DIR]
                                   [--driver xvfb|dummy] [--skip-libraries]

--game names a folder holding shapeplay and assets/ (default build/release, built as
./play builds it when missing). The dummy driver (the default) leaves out Mesa's start,
which is most of a window's start under Xvfb here and has nothing to do with the
catalogue. --driver xvfb needs xvfb-run (tools/install-deps measure); the libraries
need a C compiler and the SDL development files.
"""
import argparse
import json
import os
import re
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(os.path.dirname(HERE))
SCREEN = "1280x800x24"
GOAL = 1.15  # x8 against x1


def run(argv, **kw):
    return subprocess.run(argv, check=True, **kw)


def game_folder(opts):
    if opts.game:
        return os.path.abspath(opts.game)
    folder = os.path.join(ROOT, "build", "release")
    if not os.path.exists(os.path.join(folder, "shapeplay")):
        run(["cmake", "--preset", "release"], cwd=ROOT, stdout=subprocess.DEVNULL)
        run(["cmake", "--build", "--preset", "release"], cwd=ROOT, stdout=subprocess.DEVNULL)
    return folder


def copy_file(src, dst):
    os.makedirs(os.path.dirname(dst), exist_ok=True)
    shutil.copyfile(src, dst)


def scaled_catalogue(assets, times, out):
    """A copy of the asset folder whose catalogue is `times` as big."""
    shutil.copytree(assets, out, symlinks=True)
    with open(os.path.join(assets, "manifest.json"), encoding="utf-8") as f:
        manifest = json.load(f)
    sprites, clips = manifest.get("sprites", {}), manifest.get("clips", {})
    more_sprites, more_clips = {}, {}
    for k in range(1, times):
        prefix = f"copy{k}/"
        for sid, entry in sprites.items():
            e = dict(entry, file=prefix + entry["file"])
            copy_file(os.path.join(assets, entry["file"]), os.path.join(out, e["file"]))
            if "levels" in entry:
                shutil.copytree(os.path.join(assets, "prepared", sid), os.path.join(out, "prepared", prefix + sid))
            more_sprites[prefix + sid] = e
        for cid, entry in clips.items():
            e = dict(entry, file=prefix + entry["file"])
            copy_file(os.path.join(assets, entry["file"]), os.path.join(out, e["file"]))
            more_clips[prefix + cid] = e
    sprites.update(more_sprites)
    clips.update(more_clips)
    with open(os.path.join(out, "manifest.json"), "w", encoding="utf-8") as f:
        json.dump(manifest, f, indent=1)
    files = sum(len(names) for _, _, names in os.walk(out))
    return len(sprites) + len(clips), files, os.path.getsize(os.path.join(out, "manifest.json"))


def first_frame_ms(game, assets, shot, env):
    """Launch to exit: the wall-clock time and the CPU time the game used (user and system)."""
    start = time.perf_counter()
    proc = subprocess.Popen([game, "--assets", assets, "--mute", "--seed", "1", "--screenshot", shot, "--at", "0"],
                            env=env, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
    _, status, usage = os.wait4(proc.pid, 0)
    ms = (time.perf_counter() - start) * 1000
    err = proc.stderr.read().decode(errors="replace")
    proc.stderr.close()
    proc.returncode = os.waitstatus_to_exitcode(status)
    if proc.returncode != 0 or not os.path.exists(shot):
        sys.exit(f"catalogue_start: the game failed on {assets}: {err.strip()}")
    os.remove(shot)
    return ms, (usage.ru_utime + usage.ru_stime) * 1000


def inner(plan_file):
    """Runs inside Xvfb (or anywhere, with the dummy driver): every round as JSON."""
    with open(plan_file, encoding="utf-8") as f:
        plan = json.load(f)
    env = dict(os.environ, **plan["env"])
    shot = os.path.join(plan["work"], "shot.png")
    out = {"x1": [], "xN": []}
    first_frame_ms(plan["game"], plan["x1"], shot, env)  # the page cache, for both
    first_frame_ms(plan["game"], plan["xN"], shot, env)
    for r in range(plan["rounds"]):
        order = [("x1", plan["x1"]), ("xN", plan["xN"])]
        if r % 2:
            order.reverse()  # neither always goes first
        for name, assets in order:
            out[name].append(first_frame_ms(plan["game"], assets, shot, env))
    json.dump(out, sys.stdout)


def measure_catalogue(opts, game, assets, work):
    entries_1, files_1 = scaled_catalogue_counts(assets)
    xn = os.path.join(work, f"assets-x{opts.times}")
    entries_n, files_n, manifest_n = scaled_catalogue(assets, opts.times, xn)
    plan = {"game": game, "x1": assets, "xN": xn, "rounds": opts.rounds, "work": work,
            "env": {"SDL_VIDEODRIVER": "dummy"} if opts.driver == "dummy" else {}}
    plan_file = os.path.join(work, "plan.json")
    with open(plan_file, "w", encoding="utf-8") as f:
        json.dump(plan, f)
    cmd = [sys.executable, os.path.abspath(__file__), "--inner", plan_file]
    if opts.driver == "xvfb":
        cmd = ["xvfb-run", "-a", "-s", f"-screen 0 {SCREEN}"] + cmd
    load_before = os.getloadavg()
    proc = subprocess.run(cmd, capture_output=True, text=True)
    load_after = os.getloadavg()
    if proc.returncode != 0:
        sys.stderr.write(proc.stderr)
        sys.exit(proc.returncode)
    got = json.loads(proc.stdout)
    print(f"catalogue x1: {entries_1} entries, {files_1} files, manifest "
          f"{os.path.getsize(os.path.join(assets, 'manifest.json')) / 1024:.0f} KB")
    print(f"catalogue x{opts.times}: {entries_n} entries, {files_n} files, manifest {manifest_n / 1024:.0f} KB")
    print(f"== {opts.rounds} rounds each, interleaved, {opts.driver}; {os.cpu_count()} cores; load average "
          f"{load_before[0]:.1f} before, {load_after[0]:.1f} after")
    for k, label in ((0, "first frame, launch to exit"), (1, "CPU time of that run")):
        x1 = [r[k] for r in got["x1"]]
        xn_ms = [r[k] for r in got["xN"]]
        print(f"  {label}, x1 (ms): {', '.join(f'{v:.1f}' for v in x1)}")
        print(f"  {label}, x{opts.times} (ms): {', '.join(f'{v:.1f}' for v in xn_ms)}")
        ratio = statistics.median([b / a for a, b in zip(x1, xn_ms) if a > 0])
        verdict = "met" if ratio <= GOAL else "MISSED"
        print(f"{label}: x1 {statistics.median(x1):.1f} ms, x{opts.times} {statistics.median(xn_ms):.1f} ms, "
              f"ratio {ratio:.2f}x (goal <= {GOAL}x: {verdict})")


def scaled_catalogue_counts(assets):
    with open(os.path.join(assets, "manifest.json"), encoding="utf-8") as f:
        manifest = json.load(f)
    files = sum(len(names) for _, _, names in os.walk(assets))
    return len(manifest.get("sprites", {})) + len(manifest.get("clips", {})), files


def libraries_of(binary):
    out = subprocess.run(["ldd", binary], capture_output=True, text=True, check=True).stdout
    return {line.split()[0] for line in out.splitlines() if "=>" in line or line.strip().startswith("/")}


def loader_cycles(argv):
    """The dynamic loader's own start, in cycles, as LD_DEBUG=statistics reports it."""
    proc = subprocess.run(argv, env=dict(os.environ, LD_DEBUG="statistics"), capture_output=True, text=True)
    m = re.search(r"total startup time in dynamic loader:\s*([\d,]+)", proc.stderr)
    return int(m.group(1).replace(",", "")) if m else float("nan")


def timed_run_ms(argv):
    start = time.perf_counter()
    subprocess.run(argv, check=True)
    return (time.perf_counter() - start) * 1000


def measure_libraries(opts, game, work):
    cc = shutil.which("cc") or shutil.which("gcc")
    if not cc:
        print("libraries: no C compiler, skipped")
        return
    flags = subprocess.run(["pkg-config", "--cflags", "--libs", "sdl2"], capture_output=True, text=True,
                           check=True).stdout.split()
    src = os.path.join(work, "empty.c")
    with open(src, "w", encoding="utf-8") as f:
        f.write("int main(void) { return 0; }\n")
    programs = {}
    # Linked whether used or not (--no-as-needed), as the game links them.
    for name, extra in (("sdl", []), ("sdl_mixer", ["-lSDL2_mixer"]), ("sdl_image_ttf", ["-lSDL2_image", "-lSDL2_ttf"])):
        out = os.path.join(work, name)
        run([cc, src, "-o", out, "-Wl,--no-as-needed"] + flags + extra)
        programs[name] = out
    game_libs = libraries_of(game)
    base = libraries_of(programs["sdl_image_ttf"])
    mixer_only = sorted((libraries_of(programs["sdl_mixer"]) - base) & game_libs)
    print(f"libraries: the game loads {len(game_libs)}; SDL2 with SDL2_image and SDL2_ttf alone "
          f"{len(libraries_of(programs['sdl_image_ttf']))}, SDL2 alone {len(libraries_of(programs['sdl']))}; "
          f"only SDL2_mixer brings {len(mixer_only)}:")
    print("  " + " ".join(mixer_only))
    runs = {"sdl": [], "sdl_mixer": []}
    cycles = {"sdl": [], "sdl_mixer": []}
    for r in range(max(opts.rounds, 1) * 20):
        order = ["sdl", "sdl_mixer"] if r % 2 == 0 else ["sdl_mixer", "sdl"]
        for name in order:
            runs[name].append(timed_run_ms([programs[name]]))
    for r in range(max(opts.rounds, 1) * 4):
        for name in runs:
            cycles[name].append(loader_cycles([programs[name]]))
    game_cycles = statistics.median(loader_cycles([game, "--version"]) for _ in range(max(opts.rounds, 1) * 4))
    m = {k: statistics.median(v) for k, v in runs.items()}
    c = {k: statistics.median(v) for k, v in cycles.items()}
    print(f"an empty program's run: SDL2 alone {m['sdl']:.2f} ms, with SDL2_mixer {m['sdl_mixer']:.2f} ms "
          f"(+{m['sdl_mixer'] - m['sdl']:.2f} ms), medians of {len(runs['sdl'])}")
    print(f"the dynamic loader's start: SDL2 alone {c['sdl'] / 1e6:.2f} M cycles, with SDL2_mixer "
          f"{c['sdl_mixer'] / 1e6:.2f} M cycles; the game (--version) {game_cycles / 1e6:.2f} M cycles")


def main():
    ap = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    ap.add_argument("--rounds", type=int, default=7)
    ap.add_argument("--times", type=int, default=8, help="how many times over the big catalogue holds every asset")
    ap.add_argument("--game", help="a build folder holding shapeplay and assets/ (default build/release)")
    ap.add_argument("--driver", choices=["dummy", "xvfb"], default="dummy",
                    help="dummy: SDL's window without a display (software drawing); xvfb: an X window (Mesa)")
    ap.add_argument("--skip-libraries", action="store_true")
    ap.add_argument("--inner", help=argparse.SUPPRESS)
    opts = ap.parse_args()
    if opts.inner:
        return inner(opts.inner)
    if opts.rounds < 1 or opts.times < 2:
        sys.exit("catalogue_start: --rounds must be 1 or more, --times 2 or more")
    if opts.driver == "xvfb" and not shutil.which("xvfb-run"):
        sys.exit("catalogue_start: xvfb-run is missing (tools/install-deps measure), or use --driver dummy")
    folder = game_folder(opts)
    game, assets = os.path.join(folder, "shapeplay"), os.path.join(folder, "assets")
    if not os.path.exists(os.path.join(assets, "manifest.json")):
        sys.exit(f"catalogue_start: no assets/manifest.json in {folder}")
    work = tempfile.mkdtemp(prefix="shapeplay-catalogue-")
    try:
        measure_catalogue(opts, game, assets, work)
        if not opts.skip_libraries:
            measure_libraries(opts, game, work)
    finally:
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    main()
