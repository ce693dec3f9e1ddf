#!/usr/bin/env python3
"""Writes the nine puzzle scenes, assets/scenes/Puzzle_<Key>.json, from one template.

    python3 tools/scenes/make_puzzle_scenes.py [--manifest BUILD/assets/manifest.json]

Sprite sizes come from the asset build's manifest (the newest build*/assets/manifest.json
when none is given), so the pieces always cover their silhouette exactly.

Layout, in world units of an orthographic camera of size 5 (10 units high; a 4:3 screen
shows 13.3 across, 16:9 17.8, 2:1 20): the silhouette in the middle, its four pieces
(placed where tools/assets/puzzle_cuts.py cuts them) scattered two a side, the buttons
in the corners of the 4:3 area (canvas x within +-720), the balloons waiting below the
bottom edge.
"""
import argparse
import json
import pathlib
import sys

from scene_json import dumps

ROOT = pathlib.Path(__file__).resolve().parents[2]
sys.path.insert(0, str(ROOT / "tools" / "assets"))
import puzzle_cuts  # noqa: E402  (where the asset build cuts each picture)
OUT_DIR = ROOT / "assets" / "scenes"

# Shape order without the triangle: there is no triangle puzzle.
PUZZLES = ["circle", "crescent", "diamond", "heart", "hexagon",
           "oval", "rectangle", "square", "star"]

PICTURE_HEIGHT = 5.0           # the finished picture, world units
PICTURE_CENTRE = (0.0, 0.0)    # the camera looks at its middle
PIXELS_PER_UNIT = 256          # as the manifest counts sprite sizes
# Scattered places, two a side; each piece lands on the other side of the picture
# from where it belongs, so every drag crosses it: (side, row) per piece, row 0 up.
SCATTER_OF_PIECE = [(1, 1), (-1, 1), (1, 0), (-1, 0)]
SCATTER_GAP = 0.2              # between a scattered piece and the picture
SCATTER_TOP = 3.0              # scattered pieces stay below the corner buttons...
VIEW_HALF = (20 / 3, 5.0)      # ...and inside a 4:3 screen (camera size 5)

BALLOONS = 10
BALLOON_Y = -6.6               # below the bottom edge (-5) with the whole balloon
BALLOON_SPREAD = 6.0           # +- x, inside a 4:3 screen
BACKGROUND_COVER = (21.0, 10.5)  # world area the background must cover (2:1 and a margin)

# Drawing order: background, silhouette, piece targets, pieces, released balloons (3),
# sparkles. A snapped piece drops to 2, under pieces still being moved.
ORDER = {"background": -10, "silhouette": 0, "target": 1, "balloon": 1, "piece": 3, "spark": 6}

BUTTON_SIZE = 180
CORNER = (610, 430)            # canvas units: inside the 4:3 area, clear of the pieces


def fail(message):
    sys.exit(f"make_puzzle_scenes: {message}")


def find_manifest(given):
    if given:
        path = pathlib.Path(given)
        if not path.is_file():
            fail(f"{path}: no such manifest")
        return path
    found = sorted(ROOT.glob("build*/assets/manifest.json"), key=lambda p: p.stat().st_mtime)
    if not found:
        fail("no build*/assets/manifest.json found; build the assets or pass --manifest")
    return found[-1]


class Sizes:
    def __init__(self, path):
        try:
            self.sprites = json.loads(path.read_text(encoding="utf-8"))["sprites"]
        except (OSError, ValueError, KeyError) as e:
            fail(f"{path}: cannot read the sprites: {e}")
        self.path = path

    def of(self, sprite):
        if sprite not in self.sprites:
            fail(f"{self.path}: no sprite '{sprite}'")
        w, h = self.sprites[sprite]["size"]
        return float(w), float(h)

    def pixels(self, sprite):
        self.of(sprite)
        w, h = self.sprites[sprite]["pixels"]
        return int(w), int(h)


def obj(name, position, components, active=True, children=None, scale=None, id=None):
    o = {"name": name}
    if id:
        o["id"] = id
    if not active:
        o["active"] = False
    o["position"] = [round(v, 4) for v in position]
    if scale is not None:
        o["scale"] = [round(v, 4) for v in scale]
    o["components"] = components
    if children:
        o["children"] = children
    return o


def sprite(sprite_id, order):
    return {"type": "SpriteRenderer", "sprite": sprite_id, "sorting_order": order}


def box(size, enabled):
    return {"type": "BoxCollider2D", "size": [round(v, 4) for v in size], "enabled": enabled}


def check_scatter(key, spots, pic_w, pic_h):
    """Scattered pieces lie clear of the picture (so of every target), of each other
    and of the corner buttons, and inside a 4:3 screen."""
    def overlap(a, b):
        return abs(a[0] - b[0]) * 2 < a[2] + b[2] and abs(a[1] - b[1]) * 2 < a[3] + b[3]
    picture = (PICTURE_CENTRE[0], PICTURE_CENTRE[1], pic_w, pic_h)
    button = BUTTON_SIZE * 10 / 1080          # canvas units to world units (camera size 5)
    corners = [(sx * CORNER[0] * 10 / 1080, sy * CORNER[1] * 10 / 1080, button, button)
               for sx in (-1, 1) for sy in (-1, 1)]
    for i, (name, (x, y, _), w, h) in enumerate(spots):
        me = (x, y, w, h)
        if overlap(me, picture) or any(overlap(me, c) for c in corners):
            fail(f"{key}: the scattered place of {name} overlaps the picture or a button")
        if abs(x) + w / 2 > VIEW_HALF[0] or abs(y) + h / 2 > VIEW_HALF[1]:
            fail(f"{key}: the scattered place of {name} leaves a 4:3 screen")
        for other, (ox, oy, _), ow, oh in spots[i + 1:]:
            if overlap(me, (ox, oy, ow, oh)):
                fail(f"{key}: the scattered places of {name} and {other} overlap")


def ui_button(name, position, sprite_id, binding):
    return obj(name, [*position, 0], [
        {"type": "Image", "sprite": sprite_id, "size": [BUTTON_SIZE, BUTTON_SIZE]},
        {"type": "Button", "on_click": [binding]},
    ])


def scene(key, sizes):
    cx, cy = PICTURE_CENTRE
    pic_w, pic_h = sizes.of(f"puzzles/{key}")
    sizes.of(f"puzzles/{key}_shadow")
    scale = PICTURE_HEIGHT / pic_h
    s3 = [scale, scale, 1]

    bg_w, bg_h = sizes.of("bg/puzzle")
    bg_scale = max(BACKGROUND_COVER[0] / bg_w, BACKGROUND_COVER[1] / bg_h)

    pic_px = sizes.pixels(f"puzzles/{key}")
    pieces, targets, places, spots = [], [], [], []
    for n in puzzle_cuts.PIECES:
        piece_w, piece_h = sizes.of(f"puzzles/{key}_piece{n}")
        x0, y0, x1, y1 = puzzle_cuts.piece_box(key, n, *pic_px)
        if (piece_w, piece_h) != ((x1 - x0) / PIXELS_PER_UNIT, (y1 - y0) / PIXELS_PER_UNIT):
            fail(f"{key}: piece{n} is not the size puzzle_cuts.py gives; rebuild the assets")
        if sizes.of(f"puzzles/{key}_piece{n}_shadow") != (piece_w, piece_h):
            fail(f"{key}: the shadow of piece{n} differs from the piece in size")
        # The piece's box centre, from the picture's centre, y up.
        at = [cx + ((x0 + x1) / 2 - pic_px[0] / 2) / PIXELS_PER_UNIT * scale,
              cy - ((y0 + y1) / 2 - pic_px[1] / 2) / PIXELS_PER_UNIT * scale, 0]
        w, h = piece_w * scale, piece_h * scale
        side, row = SCATTER_OF_PIECE[n - 1]
        place = [side * (pic_w * scale / 2 + SCATTER_GAP + w / 2),
                 SCATTER_TOP - h / 2 if row == 0 else -SCATTER_TOP + h / 2, 0]
        spots.append((f"piece{n}", place, w, h))
        places.append(obj(f"piece{n}_place", place, []))
        targets.append(obj(f"piece{n}_T", at, [
            sprite(f"puzzles/{key}_piece{n}_shadow", ORDER["target"]),
            box((piece_w, piece_h), True),
        ], scale=s3))
        pieces.append(obj(f"piece{n}", at, [
            sprite(f"puzzles/{key}_piece{n}", ORDER["piece"]),
            # Off until the pieces have scattered: a piece touching its target before
            # any tween runs would snap at once.
            box((piece_w, piece_h), False),
            {"type": "Rigidbody2D", "gravity_scale": 0},
            {"type": "PartScript", "Disorder": f"piece{n}_place", "Spark": "Spark"},
        ], scale=s3))
    check_scatter(key, spots, pic_w * scale, pic_h * scale)

    balloons = []
    for k in range(BALLOONS):
        b_w, b_h = sizes.of(f"ui/balloon_{k + 1}")
        x = -BALLOON_SPREAD + k * (2 * BALLOON_SPREAD / (BALLOONS - 1))
        y = BALLOON_Y - (0.35 if k % 2 else 0) - (0.2 if k % 3 == 1 else 0)
        balloons.append(obj(f"Balloon{k + 1}", [x, y, 0], [
            sprite(f"ui/balloon_{k + 1}", ORDER["balloon"]),
            box((b_w, b_h), False),
            {"type": "Rigidbody2D", "gravity_scale": 0},
            {"type": "BalloonFaster"},
            {"type": "DestroyBalloon"},
        ]))

    controller = {"object": "PuzzleController", "component": "Puzzles_Controller"}
    browse = {"object": "piece1", "component": "PartScript"}
    menu = {"object": "MenuController", "component": "MenuController"}
    canvas = obj("Canvas", [0, 0, 0], [{"type": "Canvas", "reference_resolution": [1920, 1080]}], children=[
        # The name label: hidden until the finale; its first child carries the text.
        obj("VehicleText", [0, 425, 0], [{"type": "Image", "sprite": "ui/label", "size": [620, 155]}],
            active=False, children=[
                obj("Name", [0, 4, 0], [{"type": "Text", "text": "", "font_size": 110,
                                         "color": [0.29, 0.2, 0.45, 1], "size": [600, 150]}]),
            ]),
        ui_button("HomeButton", (-CORNER[0], CORNER[1]), "ui/home", dict(menu, operation="LoadCatagoryScene")),
        ui_button("ReplayButton", (CORNER[0], CORNER[1]), "ui/replay",
                  dict(controller, operation="ReloadSceneWithFade")),
        ui_button("PreviousButton", (-CORNER[0], -CORNER[1]), "ui/puzzle_previous",
                  dict(browse, operation="PrevBtnVehicles")),
        ui_button("NextButton", (CORNER[0], -CORNER[1]), "ui/puzzle_next",
                  dict(browse, operation="NextBtnVehicles")),
    ])

    return {"objects": [
        obj("Main Camera", [cx, cy, -10], [
            {"type": "Camera", "orthographic_size": 5, "background": [0.87, 0.96, 0.95, 1]},
        ]),
        # Only made when the game was started straight into this scene.
        dict(obj("AudioSource", [0, 0, 0], [{"type": "AudioSource"}]), once=True),
        obj("Background", [0, 0, 0], [sprite("bg/puzzle", ORDER["background"])],
            scale=[bg_scale, bg_scale, 1]),
        obj(key, [cx, cy, 0], [
            sprite(f"puzzles/{key}_shadow", ORDER["silhouette"]),
            box((pic_w, pic_h), False),
            {"type": "PuzzleObject"},
            {"type": "Animations"},
        ], scale=s3),
        *targets,
        *pieces,
        *places,
        # The sparkle template waits far off-screen; each snap copies it onto the piece,
        # and the copy bursts as it starts.
        obj("Spark", [0, -40, 0], [{
            "type": "ParticleSystem", "sprite": "ui/sparkle", "count": 28, "lifetime": 0.9,
            "speed": 3.2, "size": 0.55, "color": [1, 0.93, 0.55, 1],
            "sorting_order": ORDER["spark"], "play_on_start": True,
        }]),
        *balloons,
        obj("BalloonPop", [0, -40, 0], [sprite("ui/BalloonPop", 4)], active=False),
        obj("PuzzleController", [0, 0, 0], [{
            "type": "Puzzles_Controller",
            "VehicleText": "VehicleText",
            "PartObjs": [f"piece{n}" for n in range(1, 5)],
            "ShadowObject": key,
            "Balloons": [f"Balloon{k + 1}" for k in range(BALLOONS)],
        }]),
        obj("MenuController", [0, 0, 0], [{"type": "MenuController"}]),
        canvas,
    ]}


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--manifest", help="the asset build's manifest.json")
    args = parser.parse_args()
    sizes = Sizes(find_manifest(args.manifest))
    OUT_DIR.mkdir(parents=True, exist_ok=True)
    for key in PUZZLES:
        out = OUT_DIR / f"Puzzle_{key.capitalize()}.json"
        text = dumps(scene(key, sizes)) + "\n"
        if not out.exists() or out.read_text(encoding="utf-8") != text:
            out.write_text(text, encoding="utf-8")
            print(f"wrote {out.relative_to(ROOT)}")


if __name__ == "__main__":
    main()
