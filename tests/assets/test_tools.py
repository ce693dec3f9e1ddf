#!/usr/bin/env python3
"""The asset tools fail loudly on bad input and never leave a half-made file.

usage: test_tools.py   (SHAPEPLAY_ICON_SET may point at the real emoji icons.json)
"""
import json
import math
import os
import shutil
import struct
import subprocess
import sys
import tempfile
import unittest
import wave

HERE = os.path.dirname(os.path.abspath(__file__))
TOOLS = os.path.join(HERE, "..", "..", "tools", "assets")
sys.path.insert(0, TOOLS)
import audio  # noqa: E402

CONVERT = shutil.which("convert-im6.q16") or shutil.which("convert") or "convert"
COMPARE = shutil.which("compare-im6.q16") or shutil.which("compare") or "compare"

TINY_SET = {
    "prefix": "test", "width": 32, "height": 32,
    "icons": {
        "dot": {"body": '<circle cx="16" cy="16" r="10" fill="#f00"/>'},
        "wide": {"body": '<rect width="48" height="32" fill="#00f"/>', "width": 48},
        "hand-left": {"body": '<path d="M0 0h10v32H0z" fill="#0f0"/>'},
    },
    "aliases": {"hand-right": {"parent": "hand-left", "hFlip": True}},
}


def tool(name, *args):
    return subprocess.run([sys.executable, os.path.join(TOOLS, name)] + list(args),
                          capture_output=True, text=True)


def write_wav(path, samples, rate=32000):
    with wave.open(path, "wb") as w:
        w.setnchannels(1)
        w.setsampwidth(2)
        w.setframerate(rate)
        w.writeframes(b"".join(struct.pack("<h", max(-32767, min(32767, int(s * 32767))))
                               for s in samples))


class Temp(unittest.TestCase):
    def setUp(self):
        self.dir = tempfile.mkdtemp(prefix="shapeplay-tooltest-")
        self.addCleanup(shutil.rmtree, self.dir)

    def path(self, *parts):
        return os.path.join(self.dir, *parts)

    def write_json(self, name, data):
        with open(self.path(name), "w") as f:
            json.dump(data, f)
        return self.path(name)

    def assert_one_line_failure(self, proc, *words):
        self.assertNotEqual(proc.returncode, 0)
        lines = proc.stderr.strip().splitlines()
        self.assertEqual(len(lines), 1, proc.stderr)
        for w in words:
            self.assertIn(w, lines[0])


class ExtractIcons(Temp):
    def test_missing_icon_names_it_and_writes_nothing(self):
        real = os.environ.get("SHAPEPLAY_ICON_SET")
        icon_set = real if real and os.path.exists(real) else self.write_json("set.json", TINY_SET)
        good = "soccer-ball" if icon_set == real else "dot"
        wanted = self.write_json("list.json", {"ball": good, "gizmo": "no-such-icon-xyz"})
        proc = tool("extract_icons.py", icon_set, wanted, self.path("out"),
                    "--stamp", self.path("stamp"))
        self.assert_one_line_failure(proc, "gizmo", "no-such-icon-xyz")
        self.assertFalse(os.path.exists(self.path("out", "ball.svg")))
        self.assertFalse(os.path.exists(self.path("stamp")))

    def test_aliases_sizes_and_unchanged_files(self):
        icon_set = self.write_json("set.json", TINY_SET)
        wanted = self.write_json("list.json", {"a": "dot", "b": "wide", "c": "hand-right"})
        self.assertEqual(tool("extract_icons.py", icon_set, wanted, self.path("out")).returncode, 0)
        with open(self.path("out", "b.svg")) as f:
            self.assertIn('viewBox="0 0 48 32"', f.read())
        with open(self.path("out", "c.svg")) as f:
            flipped = f.read()
        self.assertIn("scale(-1 1)", flipped)
        self.assertIn('fill="#0f0"', flipped)
        png = self.path("c.png")
        subprocess.run(["rsvg-convert", "-w", "32", "-h", "32", "-o", png,
                        self.path("out", "c.svg")], check=True)
        # The flipped bar sits on the right edge now.
        right = subprocess.run([CONVERT, png, "-crop", "4x32+28+0", "-format",
                                "%[fx:mean.g]", "info:"], capture_output=True, text=True)
        self.assertGreater(float(right.stdout), 0.9)

        before = os.stat(self.path("out", "a.svg")).st_mtime_ns
        os.utime(self.path("out", "a.svg"), ns=(before - 10**9, before - 10**9))
        tool("extract_icons.py", icon_set, wanted, self.path("out"))
        self.assertEqual(os.stat(self.path("out", "a.svg")).st_mtime_ns, before - 10**9)


class VendorEmoji(Temp):
    def setUp(self):
        super().setUp()
        os.makedirs(self.path("pkg"))
        self.icon_set = self.path("pkg", "icons.json")
        with open(self.icon_set, "w") as f:
            json.dump(TINY_SET, f)
        with open(self.path("pkg", "package.json"), "w") as f:
            json.dump({"name": "@iconify-json/test-set", "version": "9.8.7"}, f)
        self.out = self.path("emoji")

    def vendor(self, wanted):
        return tool("vendor_emoji.py", "--icon-set", self.icon_set,
                    "--list", self.write_json("list.json", wanted), "--out", self.out)

    def test_copies_exactly_the_listed_icons_with_the_notice(self):
        self.assertEqual(self.vendor({"a": "dot", "b": "wide"}).returncode, 0)
        proc = self.vendor({"a": "dot", "c": "hand-right", "d": "hand-right", "_note": "wide"})
        self.assertEqual(proc.returncode, 0, proc.stderr)
        # One file per icon name, aliases resolved, the unlisted one gone.
        self.assertEqual(sorted(os.listdir(self.out)), ["LICENSE", "dot.svg", "hand-right.svg"])
        with open(os.path.join(self.out, "hand-right.svg")) as f:
            self.assertIn("scale(-1 1)", f.read())
        with open(os.path.join(self.out, "LICENSE")) as f:
            notice = f.read()
        for words in ("Copyright (c) Microsoft Corporation", "@iconify-json/test-set 9.8.7", "MIT License"):
            self.assertIn(words, notice)

    def test_unknown_icon_or_missing_set_changes_nothing(self):
        self.assertEqual(self.vendor({"a": "dot", "b": "wide"}).returncode, 0)
        before = sorted(os.listdir(self.out))
        self.assert_one_line_failure(self.vendor({"a": "dot", "gizmo": "no-such-icon"}),
                                     "gizmo", "no-such-icon")
        self.assertEqual(sorted(os.listdir(self.out)), before)
        os.remove(self.icon_set)
        self.assert_one_line_failure(self.vendor({"a": "dot"}), "icons.json", "npm ci")
        self.assertEqual(sorted(os.listdir(self.out)), before)


class Pictures(Temp):
    def test_broken_svg_fails_and_leaves_no_png(self):
        with open(self.path("bad.svg"), "w") as f:
            f.write("<svg xmlns='http://www.w3.org/2000/svg'><rect")
        out = self.path("sprites", "broken.png")
        proc = tool("render_svg.py", self.path("bad.svg"), out, "--size", "64x64")
        self.assert_one_line_failure(proc, "broken.png")
        self.assertEqual(os.listdir(self.path("sprites")), [])

    def test_missing_source_and_unfilled_colour(self):
        proc = tool("render_svg.py", self.path("nope.svg"), self.path("x.png"))
        self.assert_one_line_failure(proc, "x.png", "nope.svg")
        with open(self.path("t.svg"), "w") as f:
            f.write('<svg xmlns="http://www.w3.org/2000/svg" width="8" height="8">'
                    '<rect width="8" height="8" fill="@COLOR@"/></svg>')
        proc = tool("render_svg.py", self.path("t.svg"), self.path("y.png"), "--var", "SHADE=#000")
        self.assert_one_line_failure(proc, "y.png", "@SHADE@")
        self.assertFalse(os.path.exists(self.path("y.png")))
        ok = tool("render_svg.py", self.path("t.svg"), self.path("z.png"), "--var", "COLOR=#0f0",
                  "--size", "16x16")
        self.assertEqual(ok.returncode, 0, ok.stderr)

    def test_pieces_rebuild_the_picture_and_shadows_show_the_cuts(self):
        import puzzle_cuts
        pic = self.path("pic.png")
        # A 256 px picture of noise, with a transparent band, so every pixel counts.
        subprocess.run([CONVERT, "-size", "256x256", "plasma:", "-seed", "1",
                        "(", "-size", "256x256", "xc:white", "-fill", "black",
                        "-draw", "rectangle 0,200 255,230", ")",
                        "-alpha", "off", "-compose", "copy_opacity", "-composite",
                        "PNG32:" + pic], check=True)
        canvas = [CONVERT, "-size", "256x256", "xc:none"]
        for n in puzzle_cuts.PIECES:
            out = self.path(f"p{n}.png")
            proc = tool("cut_piece.py", "piece", pic, "circle", str(n), out)
            self.assertEqual(proc.returncode, 0, proc.stderr)
            x0, y0, x1, y1 = puzzle_cuts.piece_box("circle", n, 256, 256)
            size = subprocess.run([CONVERT, out, "-format", "%w %h", "info:"],
                                  capture_output=True, text=True).stdout
            self.assertEqual(size, f"{x1 - x0} {y1 - y0}", f"piece {n}")
            canvas += [out, "-geometry", f"+{x0}+{y0}", "-compose", "plus", "-composite"]
        # Added up (not laid over each other), the pieces give back every pixel once.
        rebuilt = self.path("rebuilt.png")
        subprocess.run(canvas + ["PNG32:" + rebuilt], check=True)
        diff = subprocess.run([COMPARE, "-metric", "AE", rebuilt, pic, "null:"],
                              capture_output=True, text=True)
        self.assertEqual(diff.stderr.split()[0], "0", "the pieces overlap or leave gaps")

        plain, lined = self.path("s.png"), self.path("l.png")
        self.assertEqual(tool("cut_piece.py", "shadow", pic, plain).returncode, 0)
        self.assertEqual(tool("cut_piece.py", "shadow", pic, lined, "--lines", "circle").returncode, 0)
        alpha = [subprocess.run([CONVERT, f, "-alpha", "extract", "-format", "%[fx:mean]",
                                 "info:"], capture_output=True, text=True).stdout
                 for f in (plain, lined)]
        self.assertAlmostEqual(float(alpha[0]), (1 - 31 / 256) * 0.55, delta=0.01)
        self.assertEqual(alpha[0], alpha[1], "the cut lines must not change the alpha")
        # On the cut from top to bottom the lined shadow is lighter; away from it, not.
        y = 40
        x = round(puzzle_cuts.vertical_x("circle", (y + 0.5) / 256) * 256)

        def grey(f, px):
            return float(subprocess.run([CONVERT, f, "-alpha", "off", "-crop", f"1x1+{px}+{y}",
                                         "-format", "%[fx:luminance]", "info:"],
                                        capture_output=True, text=True).stdout)
        self.assertGreater(grey(lined, x), grey(plain, x) + 0.1)
        self.assertAlmostEqual(grey(lined, x - 30), grey(plain, x - 30), delta=0.01)

    def test_bad_piece_number_fails(self):
        subprocess.run([CONVERT, "-size", "8x8", "xc:red", "PNG32:" + self.path("a.png")],
                       check=True)
        for key, n in (("circle", "5"), ("triangle", "1")):
            with self.subTest(puzzle=key, piece=n):
                proc = tool("cut_piece.py", "piece", self.path("a.png"), key, n, self.path("p.png"))
                self.assert_one_line_failure(proc, "p.png")
                self.assertFalse(os.path.exists(self.path("p.png")))


    def test_turn_lays_a_standing_picture_down(self):
        with open(self.path("door.svg"), "w") as f:
            f.write('<svg xmlns="http://www.w3.org/2000/svg" width="64" height="64" viewBox="0 0 64 64">'
                    '<rect x="22" y="4" width="20" height="56" fill="#f00"/></svg>')
        sys.path.insert(0, os.path.join(TOOLS, ".."))
        import contact_sheet
        for turn, want in [("0", 20 / 56), ("90", 56 / 20), ("-90", 56 / 20)]:
            with self.subTest(turn=turn):
                out = self.path(f"door{turn}.png")
                proc = tool("render_svg.py", self.path("door.svg"), out, "--size", "64x64", "--turn", turn)
                self.assertEqual(proc.returncode, 0, proc.stderr)
                self.assertAlmostEqual(contact_sheet.aspect(out), want, delta=0.15 * want)
        with open(self.path("bare.svg"), "w") as f:
            f.write('<svg xmlns="http://www.w3.org/2000/svg" width="8" height="8"><rect width="8" height="4"/></svg>')
        proc = tool("render_svg.py", self.path("bare.svg"), self.path("bare.png"), "--size", "8x8", "--turn", "90")
        self.assert_one_line_failure(proc, "bare.png", "viewBox")
        self.assertFalse(os.path.exists(self.path("bare.png")))


class ContactSheetMeasures(Temp):
    """The measures behind --check, on small drawings whose answer is plain."""

    def render(self, name, body):
        src, out = self.path(name + ".svg"), self.path(name + ".png")
        with open(src, "w") as f:
            f.write('<svg xmlns="http://www.w3.org/2000/svg" width="128" height="128" viewBox="0 0 128 128">'
                    + body + "</svg>")
        proc = tool("render_svg.py", src, out, "--size", "128x128")
        self.assertEqual(proc.returncode, 0, proc.stderr)
        return out

    @classmethod
    def setUpClass(cls):
        sys.path.insert(0, os.path.join(TOOLS, ".."))
        import contact_sheet
        cls.cs = contact_sheet

    def test_a_crescent_is_seen_opening_the_way_it_opens(self):
        right = "M90 20 A46 46 0 1 0 90 108 A44 44 0 0 1 90 20 Z"  # as the crescent shape
        cases = [("opening right", 0, 0), ("opening up", -90, 90), ("opening down", 90, 270),
                 ("opening left", 180, 180)]
        for what, turn, want in cases:
            with self.subTest(what):
                out = self.render("c", f'<path d="{right}" transform="rotate({turn} 64 64)" fill="#fd0"/>')
                self.assertLess(self.cs.angle_off(self.cs.opening(out), want), 15)
        self.assertIsNone(self.cs.opening(self.render("disc", '<circle cx="64" cy="64" r="50" fill="#f00"/>')),
                          "a convex picture opens nowhere")

    def test_a_picture_must_lie_as_its_shape_lies(self):
        # picture aspect, shape aspect, fits
        cases = [(1.4, 1.6, True), (0.7, 1.6, False), (2.3, 1.6, False), (1.1, 1.49, False),
                 (0.95, 1.13, True), (1.3, 1.13, True), (0.76, 0.80, True), (0.96, 0.80, False)]
        for pic, shape, fits in cases:
            with self.subTest(picture=pic, shape=shape):
                self.assertEqual(self.cs.lies_like(pic, shape), fits)

    def test_main_colour_is_the_fill_not_the_outline_or_highlight(self):
        out = self.render("s", '<rect x="10" y="10" width="108" height="108" fill="#1d5ecd" stroke="#3a2c4f"'
                               ' stroke-width="10"/><rect x="20" y="20" width="30" height="10" fill="#fff"/>')
        hue, rgb = self.cs.main_colour(out)
        self.assertLess(self.cs.angle_off(hue, 218), 5)
        self.assertGreater(rgb[2], 0.7)


class Sounds(Temp):
    def test_clipping_recipe_fails_and_leaves_nothing(self):
        recipe = self.write_json("r.json", {"name": "Loud", "loudness": -25, "sox":
                                            "-n OUT synth 0.3 sine 440 gain 30 gain -30 vol 4"})
        out = self.path("loud.ogg")
        proc = tool("sfx_make.py", recipe, out, self.path("loud.json"))
        self.assert_one_line_failure(proc, "loud", "clipped")
        self.assertFalse(os.path.exists(out))

    def test_recipe_needs_output_marker(self):
        recipe = self.write_json("r.json", {"name": "x", "sox": "-n synth 0.3 sine 440"})
        proc = tool("sfx_make.py", recipe, self.path("x.wav"), self.path("x.json"))
        self.assert_one_line_failure(proc, "x", "OUT")

    def test_recipe_makes_a_levelled_mono_clip_with_length(self):
        recipe = self.write_json("r.json", {"name": "pop", "loudness": -25,
                                            "sox": "-n OUT synth 0.2 sine 300:900 fade h 0.01 0.2 0.05"})
        out = self.path("pop.wav")
        proc = tool("sfx_make.py", recipe, out, self.path("pop.json"))
        self.assertEqual(proc.returncode, 0, proc.stderr)
        samples, rate = audio.read_wav(out)
        self.assertEqual(rate, 44100)
        self.assertAlmostEqual(audio.loudness_lufs(samples, rate), -25, delta=0.2)
        self.assertLess(audio.peak_db(samples), -1)
        with open(self.path("pop.json")) as f:
            self.assertAlmostEqual(json.load(f)["length"], 0.2, delta=0.005)

    def test_recipe_too_loud_for_the_ceiling_or_without_a_loudness_fails(self):
        cases = [("louder than its peak allows", {"loudness": -1}, "-1 dBFS"),
                 ("no loudness", {}, "loudness")]
        for what, extra, word in cases:
            with self.subTest(what):
                recipe = self.write_json("r.json", dict(name="hum", sox="-n OUT synth 0.5 sine 440", **extra))
                out = self.path("hum.wav")
                proc = tool("sfx_make.py", recipe, out, self.path("hum.json"))
                self.assert_one_line_failure(proc, "hum", word)
                self.assertFalse(os.path.exists(out))

    def test_voice_trim_keeps_quiet_ending_and_levels(self):
        rate = 32000
        results = {}
        for name, level in (("quiet", 0.1), ("loud", 0.4)):
            word = [level * math.sin(2 * math.pi * 220 * i / rate) for i in range(int(0.4 * rate))]
            # A soft final consonant near -40 dBFS, like a synthesised final "t".
            tail = [0.011 * math.sin(2 * math.pi * 3100 * i / rate)
                    for i in range(int(0.08 * rate))]
            write_wav(self.path(name + ".wav"), [0.0] * int(0.3 * rate) + word + tail
                      + [0.0] * int(0.4 * rate))
            out = self.path(name + ".ogg")
            proc = tool("voice_clip.py", self.path(name + ".wav"), out, self.path(name + ".json"))
            self.assertEqual(proc.returncode, 0, proc.stderr)
            wav = self.path(name + "-out.wav")
            subprocess.run(["sox", out, "-b", "16", wav], check=True)
            samples, out_rate = audio.read_wav(wav)
            self.assertEqual(out_rate, 44100)
            length = len(samples) / out_rate
            # 20 ms pad + 30 ms lead + 0.48 s of sound + 150 ms kept + 50 ms pad.
            self.assertAlmostEqual(length, 0.73, delta=0.03, msg=name)
            results[name] = audio.loudness_lufs(samples, out_rate)
            self.assertLess(audio.peak_db(samples), -0.9)
        self.assertAlmostEqual(results["quiet"], results["loud"], delta=0.5)

    def test_loudness_follows_the_broadcast_standard(self):
        # BS.1770's reference: a 997 Hz sine at full scale reads -3.01 LUFS, and the
        # reading moves with the gain. A second of silence is gated out; only the three
        # 400 ms blocks that straddle its start count (at 3/4, 1/2 and 1/4 power), which
        # takes the mean to 0.85: -3.72 LUFS, where an ungated mean would fall to -6.
        rate = 44100
        tone = [math.sin(2 * math.pi * 997 * i / rate) for i in range(rate)]
        cases = [("full scale", tone, -3.01), ("20 dB down", [0.1 * v for v in tone], -23.01),
                 ("with a second of silence", tone + [0.0] * rate, -3.72)]
        for what, samples, want in cases:
            with self.subTest(what):
                self.assertAlmostEqual(audio.loudness_lufs(samples, rate), want, delta=0.1)

    def test_free_recognition_counts_words_heard_in_order(self):
        sys.path.insert(0, os.path.join(TOOLS, ".."))
        from voice_check import hears_all
        cases = [("honey comb", "honeycomb", True), ("the oval", "oval", True),
                 ("try again", "try again", True), ("again try", "try again", False),
                 ("walter million", "watermelon", False), ("president", "present", False),
                 ("well don't", "well done", False), ("", "oval", False)]
        for heard, line, want in cases:
            with self.subTest(heard=heard, line=line):
                self.assertEqual(hears_all(heard.split(), line.split()), want)

    def test_pitch_range_survives_tracks_without_one_clear_voice(self):
        sys.path.insert(0, os.path.join(TOOLS, ".."))
        from voice_check import pitch_stats
        # A track split evenly between two octaves has a mean-of-middles median that no
        # frame lies near; every frame used to be cut away, and the range read an
        # empty list.
        cases = [("no voiced frame", [0.0] * 50, (0.0, 0.0)),
                 ("four voiced frames", [0.0] * 10 + [120.0] * 4, (0.0, 0.0)),
                 ("split across two octaves", [100.0] * 10 + [400.0] * 10, (0.0, 100.0)),
                 ("a slip an octave down dropped", [100.0] * 10 + [140.0] * 10 + [50.0], (5.83, 100.0))]
        for what, track, (semis, median) in cases:
            with self.subTest(what):
                got = pitch_stats(track)
                self.assertAlmostEqual(got[0], semis, delta=0.01)
                self.assertAlmostEqual(got[1], median, delta=0.01)

    def test_voice_batch_speaks_each_line_with_its_own_settings(self):
        lines = self.write_json("lines.json", {
            "_voice": {"voice": "awb", "features": {"duration_stretch": 1.0}},
            "a/plain": {"name": "plain", "text": "Ball."},
            "a/slow": {"name": "slow", "text": "Ball.", "features": {"duration_stretch": 2.0}}})
        proc = tool("voice_batch.py", lines, self.path("raw"), self.path("stamp"))
        self.assertEqual(proc.returncode, 0, proc.stderr)
        lengths = {}
        for name in ("plain", "slow"):
            samples, rate = audio.read_wav(self.path("raw", "a", name + ".wav"))
            lengths[name] = len(samples) / rate
        self.assertGreater(lengths["slow"], 1.5 * lengths["plain"], "a line's own stretch applies")
        with open(self.path("raw", "_voice.json")) as f:
            self.assertEqual(json.load(f)["voice"], "awb")

    def test_voice_batch_refuses_bad_lines(self):
        cases = [("an unknown voice", {"_voice": {"voice": "nobody"}, "a": {"text": "Hi."}}, "nobody"),
                 ("a line without text", {"a": {"name": "a", "text": " "}}, "no text"),
                 ("a feature that is not a number", {"_voice": {"features": {"duration_stretch": "x"}},
                                                     "a": {"text": "Hi."}}, "duration_stretch")]
        for what, table, word in cases:
            with self.subTest(what):
                proc = tool("voice_batch.py", self.write_json("bad.json", table), self.path("r"),
                            self.path("st"))
                self.assert_one_line_failure(proc, word)
                self.assertFalse(os.path.exists(self.path("st")))

    def test_silent_voice_fails(self):
        write_wav(self.path("s.wav"), [0.0] * 16000)
        proc = tool("voice_clip.py", self.path("s.wav"), self.path("hush.ogg"), self.path("m.json"))
        self.assert_one_line_failure(proc, "hush", "silent")
        self.assertFalse(os.path.exists(self.path("hush.ogg")))


if __name__ == "__main__":
    unittest.main(verbosity=1)
