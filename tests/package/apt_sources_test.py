#!/usr/bin/env python3
"""tools/apt_sources.py hands on the machine's own mirror for one release, from both
kinds of apt sources file, and refuses what it cannot read with the file and line."""
import os
import shutil
import subprocess
import sys
import tempfile
import textwrap
import unittest

TOOL = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "tools", "apt_sources.py")

ONE_LINE = textwrap.dedent("""\
    # the mirror, with a proxying cache in front
    deb [arch=amd64 signed-by=/usr/share/keyrings/debian-archive-keyring.gpg] http://cache.lan:3142/debian bookworm main contrib
    deb-src http://cache.lan:3142/debian bookworm main
    deb http://cache.lan:3142/debian bookworm-backports main   # a suite of this release
    deb http://cache.lan:3142/debian trixie main
    deb http://apt.example.org/tools stable main
    deb http://cache.lan:3142/debian bookworm-updates non-free
    """)
DEB822 = textwrap.dedent("""\
    Types: deb
    URIs: http://mirror.example.net/debian-security
    Suites: bookworm-security
    Components: main non-free-firmware
    Signed-By: -----BEGIN PGP PUBLIC KEY BLOCK-----
     .
     mQINBFxZ
     -----END PGP PUBLIC KEY BLOCK-----

    # switched off
    Types: deb
    URIs: http://old.example.net/debian
    Suites: bookworm
    Components: main
    Enabled: no

    Types: deb
    URIs: https://deb.nodesource.com/node_20.x
    Suites: nodistro
    Components: main
    """)


def run(*args):
    return subprocess.run([sys.executable, TOOL, *args], capture_output=True, text=True)


class AptSources(unittest.TestCase):
    def setUp(self):
        self.dir = tempfile.mkdtemp(prefix="shapeplay-apt-")
        self.addCleanup(shutil.rmtree, self.dir)

    def write(self, name, text):
        path = os.path.join(self.dir, name)
        with open(path, "w") as f:
            f.write(text)
        return path

    def test_keeps_the_release_from_both_formats(self):
        lst, src = self.write("a.list", ONE_LINE), self.write("b.sources", DEB822)
        out = run("--suite", "bookworm", "--types", "deb-src", lst, src)
        self.assertEqual(out.returncode, 0, out.stderr)
        self.assertEqual(out.stdout, textwrap.dedent("""\
            Types: deb-src
            URIs: http://cache.lan:3142/debian
            Suites: bookworm
            Components: main
            Signed-By: /usr/share/keyrings/debian-archive-keyring.gpg

            Types: deb-src
            URIs: http://cache.lan:3142/debian
            Suites: bookworm-backports
            Components: main

            Types: deb-src
            URIs: http://mirror.example.net/debian-security
            Suites: bookworm-security
            Components: main
            Signed-By: -----BEGIN PGP PUBLIC KEY BLOCK-----
             .
             mQINBFxZ
             -----END PGP PUBLIC KEY BLOCK-----
            """))

    def test_mirror_is_the_first_that_carries_the_release_itself(self):
        cases = [
            ("one-line file", [("a.list", ONE_LINE)], 0, "http://cache.lan:3142/debian\n"),
            ("only the security suite", [("b.sources", DEB822)], 1, "carries bookworm itself"),
            ("nothing for this release", [("c.list", "deb http://x.example/debian trixie main\n")], 1,
             "no apt source for bookworm"),
            ("a line apt would not read", [("d.list", "deb http://x.example/debian\n")], 1, "d.list:1: not a sources line"),
            ("a stanza without URIs", [("e.sources", "Types: deb\nSuites: bookworm\n")], 1,
             "e.sources:1: the entry has no URIs field"),
        ]
        for what, files, code, expected in cases:
            with self.subTest(what):
                out = run("--suite", "bookworm", "--mirror", *[self.write(n, t) for n, t in files])
                self.assertEqual(out.returncode, code, out.stdout + out.stderr)
                self.assertIn(expected, out.stdout if code == 0 else out.stderr)


if __name__ == "__main__":
    unittest.main(verbosity=2)
