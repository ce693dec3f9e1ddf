#!/usr/bin/env python3
"""Assembles the browser version's static site: the page, the game's wasm, every
asset file the game reads, icons, the web app manifest and the service worker.

Any static web host can serve the folder as it is. The game's files travel in two
packs, so that a visit is a handful of requests and the browser keeps two copies, not
a thousand: "first" holds what the start-up scene shows and plays (the menu), "rest"
arrives while the child plays. files.json lists the packs (each file's place in its
pack) and the page itself ("shell"); the service worker keeps them all.

The packs and the game's wasm and JavaScript are named by their content, and
files.json gives every file's size and SHA-256: a page never reads another version's
bytes, and a page whose version the host no longer has finds out and reloads. The page
(index.html) carries its own script, its fetching worker's script, the menu's pack's
entry and the pictures of its first screen, so it paints and takes the first touch
before anything else arrives, and asks for the wasm and the menu's pack at once.

Pictures travel as the copies the asset build prepared at each size (the game reads
only the one it draws, which keeps the tab small), in 8-bit colour (pngquant): for
this flat, outlined art that is about half the bytes, and screenshots of the scenes
stay about 50 dB from the full-colour ones. No copy is larger than 1024 pixels a side:
only the soft backgrounds have larger ones, and at half size they cost a phone's tab a
quarter of its memory less. The originals stay out: the game does not read them when
there are copies. The font is cut to the letters the game's texts can hold.

Beside every page, script, list, wasm and pack go a Brotli and a gzip copy (`.br`,
`.gz`), for a host that sends the one the browser accepts (tools/web/serve.py does).
"""
import argparse
import concurrent.futures
import gzip
import hashlib
import json
import os
import shutil
import subprocess
import sys
import urllib.parse
from pathlib import Path

START_SCENE = "InitialisingScene"
# The start-up scene's catalogue names every picture and sound of the game; only its
# interface sounds play on the menu.
CATALOGUE = "InitialisingScript"
MENU_SOUNDS = "UiSounds"
# Of those, what the menu's own scripts (src/shell) play; the rest play only in
# activities, which wait for the second pack anyway.
MENU_PLAYS = {"click", "ClickSound"}
BACKGROUND = "#e8f1fb"  # the menu's sky, behind the page while it loads
ICON_SIZES = (180, 192, 512)
LARGEST = 1024  # pixels a side of the largest copy sent
# Files a host may send compressed: the site keeps a Brotli and a gzip copy of each
# beside it (the packs too: their scenes, manifest, font and WAV sounds shrink).
COMPRESSIBLE = (".html", ".js", ".json", ".wasm", ".svg", ".webmanifest", ".pack", ".txt", ".css")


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


def first_files(scene, known, menu_clips):
    """The files of what the start-up scene draws or plays before any other scene loads.
    menu_clips: the catalogue's clip id -> its file, for the sounds the menu plays."""
    found = []

    def walk(objects):
        for obj in objects:
            for comp in obj.get("components", []):
                if comp.get("type") == CATALOGUE:
                    # Only the clip's file: a picture may share the clip's id.
                    found.extend(menu_clips[i] for i in asset_refs(comp.get(MENU_SOUNDS, []), known) if i in menu_clips)
                else:
                    for i in asset_refs({k: v for k, v in comp.items() if k != "type"}, known):
                        found.extend(known[i])
            walk(obj.get("children", []))

    walk(scene.get("objects", []))
    return list(dict.fromkeys(found))


def page_picture(svg):
    """An SVG as a data: address, so the page paints it with its own HTML."""
    text = " ".join(Path(svg).read_text().split())
    return "data:image/svg+xml," + urllib.parse.quote(text, safe=" =:/;,'()-_.!~*")


def sha256(data):
    return hashlib.sha256(data).hexdigest()


def content_name(stem, data, suffix):
    return f"{stem}-{sha256(data)[:16]}{suffix}"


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


def precompress(folder, brotli):
    """file.br and file.gz beside every file a host may send compressed, each only where
    it is smaller: Brotli at its best (a phone's browser decodes it as fast as gzip),
    gzip for browsers and hosts without it. Both decode to the file's own bytes."""
    files = sorted(p for p in folder.rglob("*") if p.is_file() and p.name.endswith(COMPRESSIBLE))

    def one(path):
        data = path.read_bytes()
        gz = gzip.compress(data, 9, mtime=0)
        if len(gz) < len(data):
            path.with_name(path.name + ".gz").write_bytes(gz)
        r = subprocess.run([brotli, "--best", "--lgwin=24", "--stdout", "--", str(path)], capture_output=True)
        if r.returncode != 0:
            fail(f"{brotli} could not compress {path.name}: {r.stderr.decode(errors='replace').strip()}")
        if len(r.stdout) < min(len(data), len(gz)):
            path.with_name(path.name + ".br").write_bytes(r.stdout)
        return len(data), min(len(data), len(gz), len(r.stdout))

    with concurrent.futures.ThreadPoolExecutor(max_workers=os.cpu_count() or 2) as pool:
        return dict(zip((str(p.relative_to(folder)) for p in files), pool.map(one, files)))


def text_characters(scenes, manifest):
    """Every character a text of the game may hold: printable ASCII, which covers the
    names it writes itself (a shape's, an object's), and every character any scene or
    the manifest spells anywhere."""
    chars = {chr(c) for c in range(0x20, 0x7F)}

    def walk(value):
        if isinstance(value, str):
            chars.update(value)
        elif isinstance(value, list):
            for v in value:
                walk(v)
        elif isinstance(value, dict):
            for v in value.values():
                walk(v)

    for scene in scenes:
        walk(scene)
    walk(manifest)
    return {c for c in chars if c.isprintable()}


def font_subset(src, chars, cache, pyftsubset):
    """The font with the glyphs of chars only (and the box for any other), from cache
    when it was made before. The layout tables go too: the game's text library (SDL_ttf
    without HarfBuzz) reads none of them."""
    data = src.read_bytes()
    unicodes = ",".join(f"U+{ord(c):04X}" for c in sorted(chars))
    out = cache / (hashlib.sha256(data + unicodes.encode()).hexdigest()[:32] + src.suffix)
    if out.exists():
        return out
    tmp = out.with_suffix(".tmp")
    r = subprocess.run([pyftsubset, str(src), f"--unicodes={unicodes}", f"--output-file={tmp}", "--name-IDs=*",
                        "--notdef-outline", "--drop-tables+=GPOS,GSUB,GDEF"], capture_output=True)
    if r.returncode != 0 or not tmp.is_file():
        fail(f"{pyftsubset} could not cut {src}: {r.stderr.decode(errors='replace').strip()}")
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
    ap.add_argument("--modules", required=True, type=Path,
                    help="node_modules with js-sha256 (the page's SHA-256 where the browser has none)")
    ap.add_argument("--out", required=True, type=Path)
    ap.add_argument("--rsvg", default="rsvg-convert")
    ap.add_argument("--pngquant", default=shutil.which("pngquant"), help="pngquant (none: full colour)")
    ap.add_argument("--cache", type=Path, help="where 8-bit copies are kept between builds")
    ap.add_argument("--brotli", default=shutil.which("brotli"), help="the brotli command (Debian's brotli)")
    ap.add_argument("--pyftsubset", default=shutil.which("pyftsubset"), help="pyftsubset (Debian's fonttools)")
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
    menu_clips = {}  # clip id -> its file, for the interface sounds the menu plays
    for asset_id, entry in manifest.get("clips", {}).items():
        known.setdefault(asset_id, []).append("assets/" + entry["file"])
        if entry.get("name") in MENU_PLAYS:
            menu_clips[asset_id] = "assets/" + entry["file"]
    scenes = sorted(p.name for p in (a.assets / "scenes").glob("*.json"))
    if START_SCENE + ".json" not in scenes:
        fail(f"{a.assets / 'scenes'} has no {START_SCENE}.json")
    fonts = sorted(p.name for p in (a.assets / "fonts").iterdir() if p.is_file())

    game_files = ["assets/manifest.json"] + [f"assets/scenes/{s}" for s in scenes] + \
                 [f"assets/fonts/{f}" for f in fonts] + sorted({f for files in known.values() for f in files})
    start_scene = json.loads((a.assets / "scenes" / (START_SCENE + ".json")).read_text())
    first = ["assets/manifest.json", f"assets/scenes/{START_SCENE}.json"] + \
            [f"assets/fonts/{f}" for f in fonts if f.endswith((".otf", ".ttf"))] + \
            first_files(start_scene, known, menu_clips)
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

    if not a.pyftsubset:
        fail("no pyftsubset command: install Debian's fonttools (tools/install-deps web)")
    chars = text_characters([json.loads((a.assets / "scenes" / s).read_text()) for s in scenes], manifest)

    def content(rel):
        if rel == "assets/manifest.json":  # with the copies sent; compact, it is in the menu's pack
            return (json.dumps(manifest, separators=(",", ":")) + "\n").encode()
        src = a.assets / rel[len("assets/"):]
        if rel in pictures:
            src = quantized(src, cache, a.pngquant)
        elif rel.endswith((".otf", ".ttf")):  # the menu's pack carries it: only the letters the game shows
            src = font_subset(src, chars, cache, a.pyftsubset)
        return src.read_bytes()

    with concurrent.futures.ThreadPoolExecutor(max_workers=os.cpu_count() or 2) as pool:
        contents = dict(zip(game_files, pool.map(content, game_files)))
    (tmp / "packs").mkdir()
    packs = []
    for name, files in (("first", first), ("rest", rest)):
        places, offset, parts = [], 0, []
        for rel in files:
            parts.append(contents[rel])
            places.append([rel, offset, len(contents[rel])])
            offset += len(contents[rel])
        data = b"".join(parts)
        path = "packs/" + content_name(name, data, ".pack")
        (tmp / path).write_bytes(data)
        packs.append({"name": path, "bytes": len(data), "sha256": sha256(data), "files": places})

    game = {}
    for kind in ("js", "wasm"):
        src = a.game / f"shapeplay.{kind}"
        if not src.is_file():
            fail(f"{src} is missing: build the browser version first")
        data = src.read_bytes()
        game[kind] = content_name("shapeplay", data, "." + kind)
        (tmp / game[kind]).write_bytes(data)
    # The picture worker and its decoder, which the game's script starts by these names.
    if not (a.game / "decoder.wasm").is_file():
        fail(f"{a.game / 'decoder.wasm'} is missing: build the browser version first")
    shutil.copyfile(a.game / "decoder.wasm", tmp / "decoder.wasm")
    shutil.copyfile(a.web / "decoder" / "worker.js", tmp / "decoder.js")
    hasher = a.modules / "js-sha256" / "src" / "sha256.js"
    if not hasher.is_file():
        fail(f"{hasher} is missing: run tools/install-deps web (it installs the npm packages)")
    shutil.copyfile(hasher, tmp / "sha256.js")
    render_icons(a.art / "ui" / "icon.svg", tmp / "icons", a.rsvg)
    (tmp / "manifest.webmanifest").write_text(json.dumps(web_manifest(), indent=2) + "\n")

    # The version: everything the site serves, before the version is written into it.
    page = (a.web / "index.html").read_text()
    script = (a.web / "shell.js").read_text()
    # The page's worker for big arrivals goes into its script (a file fewer to wait for).
    script = script.replace("'@FETCHER@'", json.dumps((a.web / "fetcher.js").read_text()))
    worker = (a.web / "sw.js").read_text()
    others = sorted(str(p.relative_to(tmp)) for p in tmp.rglob("*") if p.is_file())
    digest = hashlib.sha256()
    for rel, data in [("index.html", page.encode()), ("shell.js", script.encode()), ("sw.js", worker.encode())] + \
            [(rel, (tmp / rel).read_bytes()) for rel in others]:
        digest.update(rel.encode() + b"\0" + sha256(data).encode())
    version = digest.hexdigest()[:16]

    first_entry = json.dumps(packs[0], separators=(",", ":"))
    if "'" in first_entry or "\\" in first_entry:
        fail(f"a file name of the menu's pack holds a quote or a backslash: {first_entry}")
    script = script.replace("@VERSION@", version).replace("@GAME_JS@", game["js"]).replace("@GAME_WASM@", game["wasm"]) \
                   .replace("@FIRST_PACK@", first_entry)
    if "</script" in script:
        fail("web/shell.js holds '</script', which would end the page's script early")
    pictures = {"@START_PICTURE@": a.art / "ui" / "play.svg", "@LOADING_PICTURE@": a.art / "ui" / "icon.svg",
                "@TURN_PICTURE@": a.web / "pictures" / "turn.svg"}
    for mark, svg in pictures.items():
        if mark not in page:
            fail(f"web/index.html has no {mark}")
        page = page.replace(mark, page_picture(svg))
    tag = '<script src="shell.js"></script>'
    if tag not in page:
        fail(f"web/index.html has no {tag}")
    page = page.replace(tag, "<script>\n" + script + "</script>")
    (tmp / "index.html").write_text(page)
    (tmp / "sw.js").write_text(worker.replace("@VERSION@", version))

    shell = sorted(["index.html"] + [rel for rel in others if not rel.startswith("packs/")])
    checks, total = {}, 0
    for rel in shell + [p["name"] for p in packs]:
        data = (tmp / rel).read_bytes()
        total += len(data)
        if rel in shell:
            checks[rel] = {"bytes": len(data), "sha256": sha256(data)}
    first_pack, rest_pack = packs
    listing = {"version": version, "bytes": total, "game": game, "shell": shell, "checks": checks,
               "first": first_pack, "rest": rest_pack}
    (tmp / "files.json").write_text(json.dumps(listing, separators=(",", ":")) + "\n")
    if not a.brotli:
        fail("no brotli command: install Debian's brotli (tools/install-deps web)")
    precompress(tmp, a.brotli)

    shutil.rmtree(a.out, ignore_errors=True)
    os.replace(tmp, a.out)
    print(f"make_site: {a.out}: {len(first) + len(rest)} game files in two packs "
          f"({first_pack['bytes'] / 1e6:.2f} MB first, {rest_pack['bytes'] / 1e6:.1f} MB later), "
          f"{total / 1e6:.1f} MB in all, version {version}")


if __name__ == "__main__":
    main()
