#!/usr/bin/env python3
"""Writes assets/scenes/InitialisingScene.json: the start-up scene with the title, the
category menu, the review prompt, the shared sound player, the advertising component and
the catalogue of every sprite and clip the activities use.

The catalogue follows the asset sources, so adding an object picture to
assets/art/objects.json (or a praise line to assets/voice/lines.json) only needs this
script re-run:

    python3 tools/scenes/make_initialising_scene.py

Layout is in canvas units of the 1920 x 1080 reference. A 4:3 screen shows only 1440
units across, so everything that matters stays within x = +-720.
"""
import json
import pathlib
import sys

from scene_json import dumps

ROOT = pathlib.Path(__file__).resolve().parents[2]
ART = ROOT / "assets" / "art"
OUT = ROOT / "assets" / "scenes" / "InitialisingScene.json"

# The shape order: every shape-indexed array follows it.
SHAPES = ["circle", "crescent", "diamond", "heart", "hexagon",
          "oval", "rectangle", "square", "star", "triangle"]
# The object-picture field of InitialisingScript for each shape, in the same order.
SHAPE_FIELDS = ["Circle", "Crescent", "Dimond", "Heart", "Hexagon",
                "Oval", "Rectangle", "Square", "Star", "Triangle"]
# There is no triangle puzzle.
PUZZLES = SHAPES[:9]

CLICK = {"object": "menu_controller", "component": "MenuController"}
MENU = {"object": "menu_scene", "component": "MenuScene"}

# A grown-up's gesture: these buttons leave the game, so a toddler's tap must not.
HOLD_SECONDS = 2


def load_json(path):
    try:
        return json.loads(path.read_text(encoding="utf-8"))
    except (OSError, json.JSONDecodeError) as e:
        sys.exit(f"make_initialising_scene: cannot read {path}: {e}")


def catalogue():
    objects = load_json(ART / "objects.json")
    missing = [s for s in SHAPES if s not in objects or not objects[s]]
    if missing:
        sys.exit(f"make_initialising_scene: {ART / 'objects.json'} has no pictures for {', '.join(missing)}")
    lines = load_json(ROOT / "assets" / "voice" / "lines.json")
    recipes = load_json(ROOT / "assets" / "sfx" / "recipes.json")

    fields = {
        "ShapeImages": [f"shapes/{s}" for s in SHAPES],
        "PuzzleShapes": [f"puzzles/{p}" for p in PUZZLES],
        "Title": "title",
        "playbtn": "playbtn",
    }
    for shape, field in zip(SHAPES, SHAPE_FIELDS):
        fields[field] = [f"objects/{word}" for word in objects[shape]]
    fields["ShapeClips"] = [f"shapes/{s}" for s in SHAPES]
    fields["ObjectClips"] = [f"objects/{word}" for s in SHAPES for word in objects[s]]
    fields["UiSounds"] = sorted(k for k in recipes if k.startswith("ui/"))
    fields["AppreciateSounds"] = [k for k in lines if k.startswith("praise/")]
    fields["EncrouageSounds"] = [k for k in lines if k.startswith("encourage/")]
    for name in ("UiSounds", "AppreciateSounds", "EncrouageSounds"):
        if not fields[name]:
            sys.exit(f"make_initialising_scene: no clips found for {name}")
    return fields


def image(sprite, size, color=None):
    c = {"type": "Image", "sprite": sprite, "size": size}
    if color:
        c["color"] = color
    return c


def button(operation, target=CLICK, hold=0):
    c = {"type": "Button", "on_click": [dict(target, operation=operation)]}
    if hold:
        c["hold_seconds"] = hold
    return c


def element(name, position, components, active=True, children=None, id=None):
    o = {"name": name}
    if id:
        o["id"] = id
    if not active:
        o["active"] = False
    o["position"] = position
    o["components"] = components
    if children:
        o["children"] = children
    return o


def menu_buttons():
    # Four activity buttons in a row under the play button; the review and quit buttons
    # sit smaller in the top corners, away from the child's hands.
    activities = [
        ("LearnButton", "ui/menu_learn", "LoadLearnShapes"),
        ("SortButton", "ui/menu_sort", "LoadSortingScene"),
        ("TriviaButton", "ui/menu_trivia", "LoadTrivingScene"),
        ("PuzzleButton", "ui/menu_puzzle", "LoadPuzzleScene"),
    ]
    size, gap, y = 270, 60, -275
    left = -(len(activities) * size + (len(activities) - 1) * gap) / 2 + size / 2
    buttons = []
    for i, (name, sprite, op) in enumerate(activities):
        x = left + i * (size + gap)
        buttons.append(element(name, [x, y, 0], [image(sprite, [size, size]), button(op)],
                               active=False, id=name))
    buttons.append(element("RateButton", [-570, 395, 0],
                           [image("ui/rate", [220, 220]), button("EnableRateus", MENU)],
                           active=False, id="RateButton"))
    buttons.append(element("QuitButton", [570, 395, 0],
                           [image("ui/quit", [220, 220]), button("CloseApp", hold=HOLD_SECONDS)],
                           active=False, id="QuitButton"))
    return buttons


def rate_panel():
    return element("RateusCanvas", [0, 0, 0], [], active=False, id="RateusCanvas", children=[
        # Dims the menu and takes its taps while the prompt is up.
        element("Shade", [0, 0, 0], [image(None, [2400, 1400], [0.15, 0.12, 0.25, 0.45]),
                                     {"type": "Button", "on_click": []}]),
        element("Panel", [0, 0, 0], [image("ui/panel", [1000, 750])]),
        element("RateIcon", [0, 170, 0], [image("ui/rate", [260, 260])]),
        element("YesButton", [-210, -150, 0],
                [image("ui/panel_yes", [250, 250]), button("SubmitReview", hold=HOLD_SECONDS)]),
        element("CloseButton", [210, -150, 0],
                [image("ui/panel_close", [250, 250]), button("DisableRateus", MENU)]),
    ])


def scene():
    buttons = menu_buttons()
    pulse = {"type": "ClipAnimation", "enabled": False, "loop": True, "keyframes": [
        {"time": 0, "scale": [1, 1, 1]},
        {"time": 0.6, "scale": [1.08, 1.08, 1]},
        {"time": 1.2, "scale": [1, 1, 1]},
    ]}
    canvas = element("Canvas", [0, 0, 0], [{"type": "Canvas", "reference_resolution": [1920, 1080]}], children=[
        # 4:3 art sized to cover the widest screen the window keeps, 2.4:1 (2592 units
        # across at 1080 high).
        element("Background", [0, 0, 0], [image("bg/menu", [2600, 1950])]),
        element("Title", [0, 300, 0], [image("ui/title", [820, 410])], active=False, id="title"),
        element("PlayButton", [0, 0, 0], [image("ui/play", [260, 260]), button("LoadLearnShapes"), pulse],
                active=False, id="playbtn"),
        *buttons,
        rate_panel(),
    ])
    init = element("InitialisingScript", [0, 0, 0], [dict({"type": "InitialisingScript"}, **catalogue())])
    return {"objects": [
        element("Main Camera", [0, 0, -10], [
            {"type": "Camera", "orthographic_size": 5, "background": [0.98, 0.96, 0.9, 1]},
            {"type": "CameraResize"},
        ]),
        dict(element("AudioSource", [0, 0, 0], [{"type": "AudioSource"}]), once=True),
        element("AdsScript", [0, 0, 0], [{"type": "AdsScript"}]),
        init,
        element("MenuController", [0, 0, 0], [{"type": "MenuController"}], id="menu_controller"),
        element("MenuScene", [0, 0, 0], [{
            "type": "MenuScene",
            "MenuBtns": [b["id"] for b in buttons],
            "RateusCanvas": "RateusCanvas",
        }], id="menu_scene"),
        canvas,
    ]}


def main():
    text = dumps(scene()) + "\n"
    OUT.parent.mkdir(parents=True, exist_ok=True)
    if not OUT.exists() or OUT.read_text(encoding="utf-8") != text:
        OUT.write_text(text, encoding="utf-8")
        print(f"wrote {OUT.relative_to(ROOT)}")


if __name__ == "__main__":
    main()
