#!/usr/bin/env python3
"""Assembles the browser version's static site: the page, the game's wasm, every
asset file the game reads, icons, the web app manifest and the service worker.

Any static web host can serve the folder as it is. The game's files travel in two
packs, so that a visit is a handful of requests and the browser keeps two copies, not
a thousand: "first" holds what the start-up scene shows and plays (the menu), "rest"
arrives while the child plays. files.json lists the packs (each file's place in its
pack) and the page itself ("shell"); the service worker keeps them all.

Pictures travel as the copies the asset build prepared at each size (the game reads
only the one it draws, which keeps the tab small), in 8-bit colour (pngquant): for
this flat, outlined art that is about half the bytes, and screenshots of the scenes
stay about 50 dB from the full-colour ones. No copy is larger than 1024 pixels a side:
only the soft backgrounds have larger ones, and at half size they cost a phone's tab a
quarter of its memory less. The originals stay out: the game does not read them when
there are copies.
"""
import argparse
import concurrent.futures
import hashlib
import json
import os
import shutil
import subprocess
import sys
from pathlib import Path

START_SCENE = "InitialisingScene"
# The start-up scene's catalogue names every picture and sound of the game; only its
# interface sounds play on the menu.
CATALOGUE = "InitialisingScript"
MENU_SOUNDS = "UiSounds"
BACKGROUND = "#e8f1fb"  # the menu's sky, behind the page while it loads
ICON_SIZES = (180, 192, 512)
LARGEST = 1024  # pixels a side of the largest copy sent


def fail(message):
    sys.exit("make_site: " + message)


def asset_refs(value, known):
    """Every asset id named anywhere in a scene value."""
    if isinstance(value, str):
        if value in known:
            yield value
    elif isinstance(value, list):
        for v in value:
            yield from asset_refs(v, known)
    elif isinstance(value, dict):
        for v in value.values():
            yield from asset_refs(v, known)


def first_assets(scene, known):
    """The assets the start-up scene draws or plays before any other scene loads."""
    found = []

    def walk(objects):
        for obj in objects:
            for comp in obj.get("components", []):
                if comp.get("type") == CATALOGUE:
                    found.extend(asset_refs(comp.get(MENU_SOUNDS, []), known))
                else:
                    found.extend(asset_refs({k: v for k, v in comp.items() if k != "type"}, known))
            walk(obj.get("children", []))

    walk(scene.get("objects", []))
    return list(dict.fromkeys(found))


def quantized(src, cache, pngquant):
    """src in 8-bit colour, from cache when it was made before (by content); src
    itself when pngquant cannot keep the quality or is not there."""
    data = src.read_bytes()
    if not pngquant:
        return src
    out = cache / (hashlib.sha256(data).hexdigest()[:32] + ".png")
    if out.exists():
        return out
    tmp = out.with_suffix(".tmp")
    r = subprocess.run([pngquant, "--quality", "85-98", "--speed", "3", "--strip", "--force",
                        "--output", str(tmp), "--", str(src)], capture_output=True)
    if r.returncode != 0 or not tmp.exists() or tmp.stat().st_size >= len(data):
        tmp.unlink(missing_ok=True)
        shutil.copyfile(src, out)  # remembered as it is
    else:
        os.replace(tmp, out)
    return out


def render_icons(svg, out, rsvg):
    out.mkdir(parents=True, exist_ok=True)
    shutil.copyfile(svg, out / "icon.svg")
    for size in ICON_SIZES:
        subprocess.run([rsvg, "-w", str(size), "-h", str(size), "-a", "-o", str(out / f"icon-{size}.png"), str(svg)],
                       check=True)
    # Maskable: launchers cut icons to their own shape, so the art sits inside the
    # middle 80 % on a full-bleed background.
    text = Path(svg).read_text()
    inner = text[text.index(">", text.index("<svg")) + 1:text.rindex("</svg>")]
    masked = out / "icon-maskable.svg"
    masked.write_text('<svg xmlns="http://www.w3.org/2000/svg" width="512" height="512" viewBox="0 0 512 512">'
                      f'<rect width="512" height="512" fill="{BACKGROUND}"/>'
                      f'<g transform="translate(64 64) scale(0.75)">{inner}</g></svg>')
    subprocess.run([rsvg, "-w", "512", "-h", "512", "-o", str(out / "icon-maskable-512.png"), str(masked)], check=True)
    masked.unlink()


def web_manifest():
    icons = [{"src": f"icons/icon-{s}.png", "sizes": f"{s}x{s}", "type": "image/png", "purpose": "any"}
             for s in ICON_SIZES if s != 180]
    icons.append({"src": "icons/icon-maskable-512.png", "sizes": "512x512", "type": "image/png",
                  "purpose": "maskable"})
    icons.append({"src": "icons/icon.svg", "sizes": "any", "type": "image/svg+xml", "purpose": "any"})
    return {
        "name": "ShapePlay",
        "short_name": "ShapePlay",
        "description": "A calm touch game that teaches young children ten shapes. Every step is spoken.",
        "lang": "en",
        "start_url": ".",
        "scope": ".",
        "display": "fullscreen",
        "orientation": "landscape",
        "background_color": BACKGROUND,
        "theme_color": BACKGROUND,
        "categories": ["education", "games", "kids"],
        "icons": icons,
    }


def main():
    ap = argparse.ArgumentParser(description=__doc__)
    ap.add_argument("--game", required=True, type=Path, help="folder with shapeplay.js and shapeplay.wasm")
    ap.add_argument("--assets", required=True, type=Path, help="the built asset folder (manifest.json)")
    ap.add_argument("--web", required=True, type=Path, help="the page's sources (web/)")
    ap.add_argument("--art", required=True, type=Path, help="the art sources (assets/art)")
    ap.add_argument("--out", required=True, type=Path)
    ap.add_argument("--rsvg", default="rsvg-convert")
    ap.add_argument("--pngquant", default=shutil.which("pngquant"), help="pngquant (none: full colour)")
    ap.add_argument("--cache", type=Path, help="where 8-bit copies are kept between builds")
    a = ap.parse_args()

    manifest_file = a.assets / "manifest.json"
    try:
        manifest = json.loads(manifest_file.read_text())
    except (OSError, ValueError) as e:
        fail(f"cannot read {manifest_file}: {e}")
    known = {}  # asset id -> its files (a sprite and a clip may share an id)
    pictures = set()  # the files to send in 8-bit colour
    for asset_id, entry in manifest.get("sprites", {}).items():
        levels = entry.get("levels") or []
        while len(levels) > 1 and max(levels[0]) > LARGEST:
            levels = levels[1:]
        if levels:
            entry["levels"], entry["pixels"] = levels, list(levels[0])
        files = [f"assets/prepared/{asset_id}/{w}x{h}.png" for w, h in levels] or ["assets/" + entry["file"]]
        known.setdefault(asset_id, []).extend(files)
        pictures.update(files)
    for asset_id, entry in manifest.get("clips", {}).items():
        known.setdefault(asset_id, []).append("assets/" + entry["file"])
    scenes = sorted(p.name for p in (a.assets / "scenes").glob("*.json"))
    if START_SCENE + ".json" not in scenes:
        fail(f"{a.assets / 'scenes'} has no {START_SCENE}.json")
    fonts = sorted(p.name for p in (a.assets / "fonts").iterdir() if p.is_file())

    game_files = ["assets/manifest.json"] + [f"assets/scenes/{s}" for s in scenes] + \
                 [f"assets/fonts/{f}" for f in fonts] + sorted({f for files in known.values() for f in files})
    start_scene = json.loads((a.assets / "scenes" / (START_SCENE + ".json")).read_text())
    first = ["assets/manifest.json", f"assets/scenes/{START_SCENE}.json"] + \
            [f"assets/fonts/{f}" for f in fonts if f.endswith((".otf", ".ttf"))] + \
            [f for i in first_assets(start_scene, known) for f in known[i]]
    first = list(dict.fromkeys(first))
    rest = [f for f in game_files if f not in first]

    tmp = a.out.with_name(a.out.name + ".tmp")
    shutil.rmtree(tmp, ignore_errors=True)
    tmp.mkdir(parents=True)
    cache = a.cache or a.out.with_name(a.out.name + "-8bit")
    cache.mkdir(parents=True, exist_ok=True)
    for rel in game_files:
        if not (a.assets / rel[len("assets/"):]).is_file():
            fail(f"the manifest names {a.assets / rel[len('assets/'):]}, which is not there")

    def content(rel):
        if rel == "assets/manifest.json":
            return (json.dumps(manifest, indent=1) + "\n").encode()  # with the copies sent
        src = a.assets / rel[len("assets/"):]
        if rel in pictures:
            src = quantized(src, cache, a.pngquant)
        return src.read_bytes()

    with concurrent.futures.ThreadPoolExecutor(max_workers=os.cpu_count() or 2) as pool:
        contents = dict(zip(game_files, pool.map(content, game_files)))
    (tmp / "packs").mkdir()
    packs = []
    for name, files in (("first", first), ("rest", rest)):
        places, offset = [], 0
        with open(tmp / "packs" / f"{name}.pack", "wb") as out:
            for rel in files:
                out.write(contents[rel])
                places.append([rel, offset, len(contents[rel])])
                offset += len(contents[rel])
        packs.append({"name": f"packs/{name}.pack", "bytes": offset, "files": places})
    for name in ("shapeplay.js", "shapeplay.wasm", "decoder.wasm"):
        if not (a.game / name).is_file():
            fail(f"{a.game / name} is missing: build the browser version first")
        shutil.copyfile(a.game / name, tmp / name)
    for name in ("index.html", "shell.js"):
        shutil.copyfile(a.web / name, tmp / name)
    shutil.copyfile(a.web / "decoder" / "worker.js", tmp / "decoder.js")  # the picture worker
    (tmp / "pictures").mkdir()
    shutil.copyfile(a.web / "pictures" / "turn.svg", tmp / "pictures" / "turn.svg")
    shutil.copyfile(a.art / "ui" / "play.svg", tmp / "pictures" / "start.svg")
    render_icons(a.art / "ui" / "icon.svg", tmp / "icons", a.rsvg)
    (tmp / "manifest.webmanifest").write_text(json.dumps(web_manifest(), indent=2) + "\n")

    shell = ["index.html", "shell.js", "shapeplay.js", "shapeplay.wasm", "decoder.js", "decoder.wasm",
             "manifest.webmanifest"] + \
            sorted(str(p.relative_to(tmp)) for d in ("icons", "pictures") for p in (tmp / d).iterdir())
    digest = hashlib.sha256()
    total = 0
    for rel in shell + [p["name"] for p in packs]:
        data = (tmp / rel).read_bytes()
        digest.update(rel.encode() + b"\0" + data)
        total += len(data)
    version = digest.hexdigest()[:16]
    first_pack, rest_pack = packs
    listing = {"version": version, "bytes": total, "shell": shell, "first": first_pack, "rest": rest_pack}
    (tmp / "files.json").write_text(json.dumps(listing, indent=1) + "\n")
    (tmp / "sw.js").write_text((a.web / "sw.js").read_text().replace("@VERSION@", version))

    shutil.rmtree(a.out, ignore_errors=True)
    os.replace(tmp, a.out)
    print(f"make_site: {a.out}: {len(first) + len(rest)} game files in two packs "
          f"({first_pack['bytes'] / 1e6:.1f} MB first, {rest_pack['bytes'] / 1e6:.1f} MB later), "
          f"{total / 1e6:.1f} MB in all, version {version}")


if __name__ == "__main__":
    main()
