#!/usr/bin/env python3
"""Checks the built assets against what the game relies on.

usage: test_manifest.py ASSET_DIR

Everything is measured from the files themselves (ImageMagick for pictures,
sox for clips) rather than trusted from the manifest.
"""
import array
import json
import math
import os
import shutil
import subprocess
import sys
import unittest

TOOLS = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "tools")
sys.path[:0] = [os.path.join(TOOLS, "assets"), TOOLS]
import audio  # noqa: E402
import contact_sheet  # noqa: E402
import puzzle_cuts  # noqa: E402

ASSET_DIR = None
SHAPES = ["circle", "crescent", "diamond", "heart", "hexagon",
          "oval", "rectangle", "square", "star", "triangle"]
PUZZLES = SHAPES[:-1]
EFFECTS = ["ClickSound", "click", "hideSound", "level_complete", "Ui_22", "puzzle_match",
           "Drag", "trolley", "waves", "Wrong Snap", "ButtonSound", "Rocket"]
UI_SPRITES = ["title", "play", "menu_learn", "menu_sort", "menu_trivia", "menu_puzzle",
              "rate", "quit", "panel", "panel_yes", "panel_close", "home", "next",
              "previous", "next_level", "replay", "puzzle_next", "puzzle_previous",
              "trolley", "BalloonPop", "sparkle", "ring", "table", "tray",
              "label", "advert", "icon"] + [f"balloon_{i}" for i in range(1, 11)]
BUTTONS = ["play", "menu_learn", "menu_sort", "menu_trivia", "menu_puzzle", "rate", "quit",
           "panel_yes", "panel_close", "home", "next", "previous", "next_level", "replay",
           "puzzle_next", "puzzle_previous"]
BACKGROUNDS = ["menu", "learn", "sort", "trivia", "puzzle"]
CONVERT = shutil.which("convert-im6.q16") or shutil.which("convert") or "convert"
COMPARE = shutil.which("compare-im6.q16") or shutil.which("compare") or "compare"


def load_manifest():
    with open(os.path.join(ASSET_DIR, "manifest.json"), encoding="utf-8") as f:
        return json.load(f)


def alpha_stats(paths):
    """{path: (mean, min, max)} of each picture's alpha, 0..1, in one ImageMagick run."""
    out = subprocess.run([CONVERT] + paths + ["-alpha", "extract", "-format",
                                               "%[fx:mean] %[fx:minima] %[fx:maxima]\n", "info:"],
                         capture_output=True, text=True, check=True).stdout.split("\n")
    return {p: tuple(float(x) for x in line.split()) for p, line in zip(paths, out)}


def colour_spread(path):
    out = subprocess.run([CONVERT, path, "-alpha", "off", "-colorspace", "gray",
                          "-format", "%[fx:standard_deviation]", "info:"],
                         capture_output=True, text=True, check=True).stdout
    return float(out)


def png_header(path):
    with open(path, "rb") as f:
        head = f.read(26)
    assert head[:8] == b"\x89PNG\r\n\x1a\n", f"{path} is not a PNG"
    return (int.from_bytes(head[16:20], "big"), int.from_bytes(head[20:24], "big"), head[25])


def decode(path):
    """Samples of a clip as floats, via sox, plus rate and channel count of the file."""
    info = subprocess.run(["soxi", "-r", path], capture_output=True, text=True, check=True)
    chans = subprocess.run(["soxi", "-c", path], capture_output=True, text=True, check=True)
    raw = subprocess.run(["sox", path, "-t", "raw", "-e", "signed", "-b", "16", "-c", "1",
                          "-L", "-"], capture_output=True, check=True).stdout
    data = array.array("h", raw)
    if sys.byteorder == "big":
        data.byteswap()
    return [s / 32768 for s in data], int(info.stdout), int(chans.stdout)


def same_scale_mask(path, canvas=96):
    """A piece's outline at 1/8 size, centred on its centre of mass but not scaled,
    so a bigger piece never matches a smaller one."""
    out = subprocess.run([CONVERT, path, "-alpha", "extract", "-resize", "12.5%",
                          "-format", "%w %h\n", "-write", "info:-", "-depth", "8", "gray:-"],
                         capture_output=True, check=True).stdout
    head, _, raw = out.partition(b"\n")
    w, h = map(int, head.split())
    solid = [(i % w, i // w) for i, v in enumerate(raw[:w * h]) if v > 127]
    cx = sum(x for x, _ in solid) / len(solid)
    cy = sum(y for _, y in solid) / len(solid)
    rows = [[0] * canvas for _ in range(canvas)]
    for x, y in solid:
        u, v = round(x - cx + canvas / 2), round(y - cy + canvas / 2)
        if 0 <= u < canvas and 0 <= v < canvas:
            rows[v][u] = 1
    return rows


class ManifestContract(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.m = load_manifest()
        cls.sprites = cls.m["sprites"]
        cls.clips = cls.m["clips"]
        cls.clip_names = {c["name"] for c in cls.clips.values()}

    def test_format(self):
        self.assertEqual(self.m["version"], 1)
        for asset_id, s in self.sprites.items():
            self.assertEqual(set(s), {"name", "file", "pixels", "size", "levels"}, asset_id)
            self.assertEqual(s["file"], f"sprites/{asset_id}.png")
        for asset_id, c in self.clips.items():
            self.assertEqual(set(c), {"name", "file", "length"}, asset_id)
            self.assertRegex(c["file"], rf"^clips/{asset_id}\.(ogg|wav)$")

    def test_shapes_have_sprite_and_clip(self):
        for key in SHAPES:
            with self.subTest(shape=key):
                self.assertEqual(self.sprites[f"shapes/{key}"]["name"], key)
                self.assertEqual(self.clips[f"shapes/{key}"]["name"], key)

    def test_objects(self):
        objects = self.m["objects"]
        self.assertEqual(list(objects), SHAPES)
        words = [w for ws in objects.values() for w in ws]
        self.assertEqual(len(words), len(set(words)), "object words must be unique")
        self.assertFalse(set(words) & set(SHAPES), "an object word equals a shape name")
        for shape, ws in objects.items():
            with self.subTest(shape=shape):
                self.assertGreaterEqual(len(ws), 5)
                for w in ws:
                    self.assertEqual(self.sprites[f"objects/{w}"]["name"], w)
        with open(os.path.join(os.path.dirname(__file__), "..", "..", "assets", "art",
                               "objects.json"), encoding="utf-8") as f:
            self.assertEqual(json.load(f), objects, "manifest differs from assets/art/objects.json")

    def test_every_object_sprite_is_voiced(self):
        for asset_id, s in self.sprites.items():
            if asset_id.startswith("objects/"):
                with self.subTest(sprite=asset_id):
                    self.assertEqual(self.clips[asset_id]["name"], s["name"])

    def test_effect_and_voice_clips(self):
        for name in EFFECTS:
            self.assertIn(name, self.clip_names)
        praise = [i for i in self.clips if i.startswith("praise/")]
        encourage = [i for i in self.clips if i.startswith("encourage/")]
        self.assertGreaterEqual(len(praise), 5)
        self.assertGreaterEqual(len(encourage), 4)

    def test_puzzles(self):
        for key in PUZZLES:
            with self.subTest(puzzle=key):
                pic = self.sprites[f"puzzles/{key}"]
                self.assertEqual(pic["name"], key)
                self.assertEqual(pic["pixels"], [1024, 1024])
                self.assertEqual(self.sprites[f"puzzles/{key}_shadow"]["pixels"], [1024, 1024])
                for n in range(1, 5):
                    x0, y0, x1, y1 = puzzle_cuts.piece_box(key, n, 1024, 1024)
                    for suffix in ("", "_shadow"):
                        piece = self.sprites[f"puzzles/{key}_piece{n}{suffix}"]
                        self.assertEqual(piece["pixels"], [x1 - x0, y1 - y0])
                        self.assertEqual(piece["name"], f"{key}_piece{n}{suffix}")
        self.assertNotIn("puzzles/triangle", self.sprites)

    def test_interface_and_backgrounds_present(self):
        for base in UI_SPRITES:
            self.assertEqual(self.sprites[f"ui/{base}"]["name"], base)
        for base in BACKGROUNDS:
            self.assertIn(f"bg/{base}", self.sprites)


class PictureFiles(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.m = load_manifest()
        cls.paths = {i: os.path.join(ASSET_DIR, s["file"]) for i, s in cls.m["sprites"].items()}
        cls.alpha = alpha_stats(list(cls.paths.values()))

    def test_size_matches_manifest(self):
        for asset_id, s in self.m["sprites"].items():
            with self.subTest(sprite=asset_id):
                w, h, _ = png_header(self.paths[asset_id])
                self.assertEqual([w, h], s["pixels"])
                self.assertEqual(s["size"], [w / 256, h / 256])

    def test_prepared_copies_halve_down_to_32_pixels(self):
        # The game reads prepared/ID/WxH.png for the copy of W x H pixels.
        for asset_id, s in self.m["sprites"].items():
            with self.subTest(sprite=asset_id):
                levels = s["levels"]
                self.assertEqual(levels[0], s["pixels"])
                for big, small in zip(levels, levels[1:]):
                    self.assertEqual(small, [max(1, big[0] // 2), max(1, big[1] // 2)])
                    self.assertGreater(max(big), 32, "a copy below 32 pixels")
                self.assertTrue(max(levels[-1]) <= 32 or min(levels[-1]) < 2, "the chain stops early")
                for w, h in levels:
                    path = os.path.join(ASSET_DIR, "prepared", asset_id, f"{w}x{h}.png")
                    self.assertEqual(png_header(path)[:2], (w, h), path)

    def test_sizes_for_the_tablet(self):
        expect = {"shapes/": (512, 512), "objects/": (512, 512), "bg/": (2048, 1536)}
        for asset_id, s in self.m["sprites"].items():
            for prefix, size in expect.items():
                if asset_id.startswith(prefix):
                    self.assertEqual(tuple(s["pixels"]), size, asset_id)
        for base in BUTTONS:
            self.assertEqual(self.m["sprites"][f"ui/{base}"]["pixels"], [512, 512], base)

    def needs_transparency(self, asset_id):
        base = asset_id.split("/", 1)[1]
        return (asset_id.split("/")[0] in ("shapes", "objects", "puzzles")
                or base in BUTTONS or base.startswith("balloon_")
                or base in ("sparkle", "BalloonPop", "ring") or asset_id.startswith("outlines/"))

    def test_transparency_and_content(self):
        for asset_id, path in self.paths.items():
            mean, lo, hi = self.alpha[path]
            with self.subTest(sprite=asset_id):
                self.assertGreater(hi, 0.5, "picture is empty")
                if self.needs_transparency(asset_id):
                    self.assertEqual(lo, 0.0, "has no transparent pixels")
                    self.assertLess(mean, 0.97, "is almost fully opaque")
                if asset_id.startswith("bg/"):
                    self.assertEqual(lo, 1.0, "backgrounds must be opaque")
                    spread = colour_spread(path)
                    self.assertGreater(spread, 0.005, "background is one flat colour")
                    self.assertLess(spread, 0.15, "background is not calm")

    def test_silhouettes_follow_their_pieces(self):
        for asset_id, path in self.paths.items():
            if not asset_id.endswith("_shadow"):
                continue
            source = self.paths[asset_id[:-len("_shadow")]]
            with self.subTest(shadow=asset_id):
                s_mean, _, s_hi = self.alpha[path]
                p_mean, _, _ = self.alpha[source]
                self.assertLess(s_hi, 0.9, "silhouette should be semi-opaque")
                self.assertGreater(s_hi, 0.3)
                self.assertAlmostEqual(s_mean / p_mean, s_hi, delta=0.02,
                                       msg="silhouette alpha is not the piece's, scaled")

    def test_pieces_rebuild_the_picture_and_differ(self):
        for key in PUZZLES:
            picture = self.paths[f"puzzles/{key}"]
            pieces = [self.paths[f"puzzles/{key}_piece{n}"] for n in range(1, 5)]
            with self.subTest(puzzle=key):
                canvas = [CONVERT, "-size", "1024x1024", "xc:none"]
                for n, piece in enumerate(pieces, 1):
                    x0, y0, _, _ = puzzle_cuts.piece_box(key, n, 1024, 1024)
                    canvas += [piece, "-geometry", f"+{x0}+{y0}", "-compose", "plus", "-composite"]
                rebuilt = subprocess.run(canvas + ["PNG32:-"], capture_output=True, check=True).stdout
                proc = subprocess.run([COMPARE, "-metric", "AE", picture, "png:-", "null:"],
                                      input=rebuilt, capture_output=True)
                self.assertEqual(proc.stderr.decode().split()[0], "0",
                                 "the pieces do not add up to the picture")
                content = [self.alpha[p][0] * png_header(p)[0] * png_header(p)[1] for p in pieces]
                for n, share in enumerate(content, 1):
                    self.assertGreater(share / sum(content), 0.15, f"piece{n} holds too little")
                # A turned or mirrored piece would fit another's place: none may match.
                masks = {n: same_scale_mask(p) for n, p in enumerate(pieces, 1)}
                for a in masks:
                    for b in masks:
                        if a < b:
                            alike = max(contact_sheet.iou(contact_sheet.bits(masks[a]), m)
                                        for m in contact_sheet.symmetries(masks[b]))
                            self.assertLess(alike, 0.8, f"piece{a} and piece{b} look alike")


class SortItOutBoxes(unittest.TestCase):
    """The boxes of a row are outlines of its shape in the shape's own colour: the
    scene leaves them untinted, so whichever shape a level puts in a row, its boxes
    match it, and each outline stands out from the background (3:1 at the lightest
    spot behind the rows)."""

    def test_boxes_wear_their_shapes_colour_and_stand_out(self):
        scene_path = os.path.join(os.path.dirname(__file__), "..", "..", "assets", "scenes", "SortItOut.json")
        with open(scene_path, encoding="utf-8") as f:
            scene = json.load(f)
        boxes = {}

        def walk(objs):
            for o in objs:
                kinds = {c["type"]: c for c in o.get("components", [])}
                if "RowOutline" in kinds:
                    boxes[o["name"]] = (kinds["RowOutline"], kinds["SpriteRenderer"]["color"])
                walk(o.get("children", []))
        walk(scene["objects"])
        self.assertEqual(len(boxes), 9)
        rows = set()
        for name, (outline, colour) in boxes.items():
            with self.subTest(box=name):
                self.assertEqual(sorted(outline["Outlines"]), sorted(f"outlines/{s}" for s in SHAPES))
                self.assertEqual(colour, [1, 1, 1, 1], "a tint would pull the box off its shape's colour")
                rows.add(outline["Shape"])
        self.assertEqual(len(rows), 3)

        sprites = load_manifest()["sprites"]
        lightest = contact_sheet.lightest_luminance(os.path.join(ASSET_DIR, sprites["bg/sort"]["file"]))
        for shape in SHAPES:
            with self.subTest(shape=shape):
                self.assertEqual(sprites[f"outlines/{shape}"]["name"], f"{shape}_outline")
                hue, _ = contact_sheet.main_colour(os.path.join(ASSET_DIR, sprites[f"shapes/{shape}"]["file"]))
                box_hue, box_rgb = contact_sheet.main_colour(
                    os.path.join(ASSET_DIR, sprites[f"outlines/{shape}"]["file"]))
                self.assertLessEqual(contact_sheet.angle_off(hue, box_hue), 20, f"{hue:.0f} against {box_hue:.0f}")
                self.assertGreaterEqual(contact_sheet.contrast(contact_sheet.luminance(box_rgb), lightest), 3.0)


class ClipFiles(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.m = load_manifest()
        cls.decoded = {}
        for asset_id, c in cls.m["clips"].items():
            cls.decoded[asset_id] = decode(os.path.join(ASSET_DIR, c["file"]))

    def test_length_format_and_not_silent(self):
        for asset_id, c in self.m["clips"].items():
            samples, rate, channels = self.decoded[asset_id]
            with self.subTest(clip=asset_id):
                self.assertEqual((rate, channels), (44100, 1))
                measured = len(samples) / rate
                self.assertAlmostEqual(c["length"], measured, delta=0.02)
                self.assertTrue(0.15 <= measured <= 4.0, f"{measured:.3f} s")
                rms = math.sqrt(sum(s * s for s in samples) / len(samples))
                self.assertGreater(rms, 0.01, "clip is (nearly) silent")
                peak = max(abs(s) for s in samples)
                self.assertLess(peak, 0.97, "clip reaches full scale")
                if c["file"].endswith(".ogg"):
                    with open(os.path.join(ASSET_DIR, c["file"]), "rb") as f:
                        head = f.read(40)
                    self.assertTrue(head.startswith(b"OggS") and b"vorbis" in head)

    def test_voices_are_levelled(self):
        voiced = [i for i in self.m["clips"] if not i.startswith("ui/")]
        loudness = {i: audio.loudness_lufs(self.decoded[i][0], 44100) for i in voiced}
        median = sorted(loudness.values())[len(loudness) // 2]
        off = {i: round(v - median, 1) for i, v in loudness.items() if abs(v - median) > 2.0}
        self.assertEqual(off, {}, "voices more than 2 LU from the median line")

    def test_effects_are_gentle(self):
        for asset_id in self.m["clips"]:
            if asset_id.startswith("ui/"):
                samples = self.decoded[asset_id][0]
                with self.subTest(clip=asset_id):
                    self.assertLess(max(abs(s) for s in samples), 0.6)

    def test_effects_sit_under_the_voice_and_nothing_peaks_above_minus_1_dbfs(self):
        # A child should hear the words first: every effect at least 2 LU under the
        # voices (yet not lost, within 7 LU), and a wrong answer no louder than a right one.
        loud = {i: audio.loudness_lufs(self.decoded[i][0], 44100) for i in self.m["clips"]}
        voices = sorted(v for i, v in loud.items() if not i.startswith("ui/"))
        voice = voices[len(voices) // 2]
        for asset_id, lufs in loud.items():
            with self.subTest(clip=asset_id):
                self.assertLessEqual(audio.peak_db(self.decoded[asset_id][0]), -1.0)
                if asset_id.startswith("ui/"):
                    self.assertLessEqual(lufs, voice - 2, f"{lufs:.1f} LUFS against the voice at {voice:.1f}")
                    self.assertGreaterEqual(lufs, voice - 7, f"{lufs:.1f} LUFS: too faint to hear")
        self.assertLessEqual(loud["ui/wrong_snap"], loud["ui/puzzle_match"] + 0.1)

    def test_effect_lengths_fit_their_use(self):
        by_name = {c["name"]: c["length"] for c in self.m["clips"].values()}
        for name, lo, hi in [("waves", 0.6, 1.0), ("trolley", 1.5, 2.5),
                             ("ClickSound", 0.15, 0.3), ("click", 0.15, 0.3),
                             ("ButtonSound", 0.15, 0.3), ("Wrong Snap", 0.3, 0.8)]:
            with self.subTest(clip=name):
                self.assertTrue(lo <= by_name[name] <= hi, by_name[name])

    def test_effects_differ(self):
        names = {c["name"]: i for i, c in self.m["clips"].items()}
        clicks = [self.decoded[names[n]][0] for n in ("ClickSound", "click", "ButtonSound")]
        for i in range(len(clicks)):
            for j in range(i + 1, len(clicks)):
                self.assertNotEqual(clicks[i], clicks[j])


if __name__ == "__main__":
    if len(sys.argv) < 2:
        sys.exit(__doc__)
    ASSET_DIR = sys.argv.pop(1)
    unittest.main(verbosity=1)
