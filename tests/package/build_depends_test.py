#!/usr/bin/env python3
"""debian/control's Build-Depends names everything the package build needs: the
packages of the lists that build the game and its assets, the Debian package that
each program the asset build looks for comes from, and the packages holding the
Python modules its scripts import. Every test machine has these installed, so only a
fresh chroot (tools/package-in-chroot) would notice one missing; this notices at once.

usage: build_depends_test.py [SOURCE_DIR]
"""
import ast
import os
import re
import shutil
import subprocess
import sys
import tempfile
import textwrap
import unittest

ROOT = os.path.abspath(os.path.join(os.path.dirname(__file__), "..", ".."))
# The lists that build the game and its assets (tools/install-deps build).
LISTS = ("tools/deps/debian-build.txt", "tools/deps/debian-assets.txt")
# Debian's builders always have build-essential; Build-Depends must not name it.
IMPLIED = {"build-essential"}
ASSET_CMAKE = "assets/CMakeLists.txt"
ASSET_TOOLS = "tools/assets"
DEBIAN_PYTHON = "/usr/bin/python3"


def build_depends(control_text):
    """The package names in the source stanza's Build-Depends fields, every
    alternative counted, versions, architectures and profiles dropped."""
    source = control_text.split("\n\n", 1)[0]
    fields = re.findall(r"^(Build-Depends(?:-Arch|-Indep)?):(.*(?:\n[ \t].*)*)", source, re.M)
    names = set()
    for _, value in fields:
        for relation in value.split(","):
            for alternative in relation.split("|"):
                name = re.sub(r"\(.*?\)|\[.*?\]|<.*?>", "", alternative).strip().split(":")[0]
                if name:
                    names.add(name)
    return names if fields else None


def listed_packages(text):
    return [word for line in text.splitlines() for word in line.split("#", 1)[0].split()]


def program_packages(cmake_text):
    """(program, package) for each sp_require(VAR PACKAGE PROGRAM...) of the asset build."""
    return [(m.group(2), m.group(1)) for m in re.finditer(r"sp_require\(\s*\w+\s+([^\s)]+)\s+([^\s)]+)", cmake_text)]


def build_scripts(cmake_text):
    return sorted(set(re.findall(r"\$\{SP_TOOLS\}/(\w+)\.py", cmake_text)))


def imported_modules(source):
    """Top-level names of the modules a Python file imports (absolute imports only)."""
    names = set()
    for node in ast.walk(ast.parse(source)):
        if isinstance(node, ast.Import):
            names.update(alias.name.split(".")[0] for alias in node.names)
        elif isinstance(node, ast.ImportFrom) and node.level == 0 and node.module:
            names.add(node.module.split(".")[0])
    return names


def debian_package_of(module):
    """The Debian package that holds a module as Debian's python3 finds it (the one the
    package build runs), or (None, why)."""
    find = ("import importlib.util, sys; s = importlib.util.find_spec(sys.argv[1]); "
            "print(s.origin if s and s.origin else '')")
    found = subprocess.run([DEBIAN_PYTHON, "-c", find, module], capture_output=True, text=True)
    if found.returncode != 0 or not found.stdout.strip():
        return None, f"is not installed for {DEBIAN_PYTHON}, so its Debian package is unknown"
    path = os.path.realpath(found.stdout.strip())
    out = subprocess.run(["dpkg", "-S", path], capture_output=True, text=True)
    if out.returncode != 0:
        return None, f"comes from {path}, which no Debian package holds"
    return out.stdout.split(":", 1)[0].split(",")[0].strip(), None


def check(root, resolve=debian_package_of):
    """What the package build needs that Build-Depends leaves out, one line each."""
    def read(rel):
        with open(os.path.join(root, rel), encoding="utf-8") as f:
            return f.read()

    named = build_depends(read("debian/control"))
    if named is None:
        return ["debian/control: the source stanza has no Build-Depends"]
    problems = []
    for rel in LISTS:
        for pkg in listed_packages(read(rel)):
            if pkg not in named and pkg not in IMPLIED:
                problems.append(f"{rel} lists {pkg}, which Build-Depends lacks")
    cmake = read(ASSET_CMAKE)
    for program, pkg in program_packages(cmake):
        if pkg not in named:
            problems.append(f"{ASSET_CMAKE} runs {program} from {pkg}, which Build-Depends lacks")

    tools = os.path.join(root, ASSET_TOOLS)
    pending, seen = build_scripts(cmake), set()
    while pending:
        script = pending.pop()
        if script in seen:
            continue
        seen.add(script)
        rel = f"{ASSET_TOOLS}/{script}.py"
        for module in sorted(imported_modules(read(rel))):
            if os.path.exists(os.path.join(tools, module + ".py")):
                pending.append(module)
            elif module not in sys.stdlib_module_names:
                pkg, why = resolve(module)
                if pkg is None:
                    problems.append(f"{rel} imports {module}, which {why}")
                elif pkg not in named:
                    problems.append(f"{rel} imports {module} from {pkg}, which Build-Depends lacks")
    return problems


class TheTree(unittest.TestCase):
    def test_build_depends_name_everything_the_build_needs(self):
        problems = check(SOURCE)
        self.assertEqual(problems, [], "\n" + "\n".join(problems))


class TheCheck(unittest.TestCase):
    """A small source tree: one list, one program, two scripts (one imported by the other)."""
    CONTROL = textwrap.dedent("""\
        Source: game
        Build-Depends: debhelper-compat (= 13),
                       cmake (>= 3.25),
                       libfoo-dev [amd64] <!nocheck> | libfoo2-dev,
                       python3:any,
                       {extra}

        Package: game
        Depends: python3-numpy
        """)
    CMAKE = "sp_require(SP_SOX sox sox)\nadd_custom_command(COMMAND ${SP_TOOLS}/make.py)\n"
    MAKE = "import json\nimport helper\nimport yaml\n"
    HELPER = "import os\nfrom numpy import array\nfrom . import sibling\n"
    PACKAGES = {"numpy": "python3-numpy", "yaml": "python3-yaml"}

    def tree(self, extra, lists=("build-essential cmake\nlibfoo2-dev # an alternative", "sox\n")):
        root = tempfile.mkdtemp(prefix="shapeplay-bdtest-")
        self.addCleanup(shutil.rmtree, root)
        files = {"debian/control": self.CONTROL.format(extra=extra), LISTS[0]: lists[0], LISTS[1]: lists[1],
                 ASSET_CMAKE: self.CMAKE, f"{ASSET_TOOLS}/make.py": self.MAKE,
                 f"{ASSET_TOOLS}/helper.py": self.HELPER}
        for rel, text in files.items():
            os.makedirs(os.path.dirname(os.path.join(root, rel)), exist_ok=True)
            with open(os.path.join(root, rel), "w") as f:
                f.write(text)
        return root

    def resolve(self, module):
        pkg = self.PACKAGES.get(module)
        return (pkg, None) if pkg else (None, "is not installed here")

    def test_cases(self):
        cases = [
            ("everything named, with versions, qualifiers and alternatives",
             "sox, python3-numpy, python3-yaml", []),
            ("a package of a list", "python3-numpy, python3-yaml",
             [f"{LISTS[1]} lists sox", f"{ASSET_CMAKE} runs sox from sox"]),
            ("a module that a script imports through another (the binary package's Depends do not count)",
             "sox, python3-yaml",
             [f"{ASSET_TOOLS}/helper.py imports numpy from python3-numpy"]),
        ]
        for what, extra, expected in cases:
            with self.subTest(what):
                problems = check(self.tree(extra), self.resolve)
                self.assertEqual(len(problems), len(expected), problems)
                for part, problem in zip(expected, problems):
                    self.assertIn(part, problem)

    def test_a_module_not_installed_is_named(self):
        root = self.tree("sox, python3-numpy")
        problems = check(root, lambda m: (None, "is not installed here") if m == "yaml" else self.resolve(m))
        self.assertEqual(problems, [f"{ASSET_TOOLS}/make.py imports yaml, which is not installed here"])

    def test_no_build_depends(self):
        root = self.tree("sox")
        with open(os.path.join(root, "debian/control"), "w") as f:
            f.write("Source: game\n\nPackage: game\nBuild-Depends: sox\n")
        self.assertEqual(check(root, self.resolve), ["debian/control: the source stanza has no Build-Depends"])

    def test_resolves_a_real_module_to_its_debian_package(self):
        # numpy is in the asset list, so every machine that builds has it from Debian.
        self.assertEqual(debian_package_of("numpy"), ("python3-numpy", None))
        pkg, why = debian_package_of("no_such_module_here")
        self.assertIsNone(pkg)
        self.assertIn("not installed", why)


if __name__ == "__main__":
    SOURCE = os.path.abspath(sys.argv.pop(1)) if len(sys.argv) > 1 else ROOT
    unittest.main(verbosity=2)
