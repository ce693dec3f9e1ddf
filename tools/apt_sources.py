#!/usr/bin/env python3
"""This machine's apt sources for one Debian release, so that tools which keep their
own apt state (the browser version's library sources, the package build in a fresh
chroot) ask the same mirror or proxy the system does, never a fixed address.

usage: apt_sources.py --suite CODENAME [--types deb-src] [FILE...]
       apt_sources.py --suite CODENAME --mirror [FILE...]

Without FILE it reads what apt reads (Dir::Etc::sourcelist and the *.list and *.sources
in Dir::Etc::sourceparts). It keeps the entries for CODENAME and CODENAME-* that carry
the main component and prints them as one deb822 sources file with the given type
(default deb), or with --mirror only the first one's address (for debootstrap).
"""
import argparse
import glob
import os
import re
import shlex
import subprocess
import sys


class SourcesError(Exception):
    pass


def apt_source_files():
    """The files apt reads its sources from, in apt's order."""
    try:
        out = subprocess.run(["apt-config", "shell", "LIST", "Dir::Etc::sourcelist/f",
                              "PARTS", "Dir::Etc::sourceparts/d"],
                             capture_output=True, text=True, check=True).stdout
        conf = dict(re.findall(r"^(LIST|PARTS)='(.*)'$", out, re.M))
    except (OSError, subprocess.CalledProcessError):
        conf = {}
    listfile = conf.get("LIST", "/etc/apt/sources.list")
    parts = conf.get("PARTS", "/etc/apt/sources.list.d/")
    files = [listfile] if os.path.isfile(listfile) else []
    return files + sorted(f for f in glob.glob(os.path.join(parts, "*"))
                          if f.endswith((".list", ".sources")) and os.path.isfile(f))


def parse_one_line(text, where):
    """Entries of a sources.list file: 'deb [opt=value ...] URI SUITE [COMPONENT...]'."""
    entries = []
    for n, raw in enumerate(text.splitlines(), 1):
        line = raw.split("#", 1)[0].strip()
        if not line:
            continue
        options = {}
        m = re.match(r"^(\S+)\s+\[([^\]]*)\]\s*(.*)$", line)
        if m:
            kind, opts, rest = m.groups()
            for opt in opts.split():
                key, _, value = opt.partition("=")
                options[key.lower()] = value
        else:
            kind, _, rest = line.partition(" ")
        words = rest.split()
        if kind not in ("deb", "deb-src") or len(words) < 2:
            raise SourcesError(f"{where}:{n}: not a sources line: {raw.strip()}")
        entries.append({"types": [kind], "uris": [words[0]], "suites": [words[1]],
                        "components": words[2:], "signed-by": options.get("signed-by"),
                        "enabled": True})
    return entries


def parse_deb822(text, where):
    """Entries of a .sources file: stanzas of Types, URIs, Suites, Components, ..."""
    entries = []
    for start, stanza in _stanzas(text):
        fields, last = {}, None
        for n, line in stanza:
            if line[:1] in (" ", "\t") and last:
                part = line.strip()
                fields[last] += "\n" + ("" if part == "." else part)
                continue
            key, sep, value = line.partition(":")
            if not sep:
                raise SourcesError(f"{where}:{n}: not a 'Field: value' line: {line.strip()}")
            last = key.strip().lower()
            fields[last] = value.strip()
        for needed, name in (("types", "Types"), ("uris", "URIs"), ("suites", "Suites")):
            if needed not in fields:
                raise SourcesError(f"{where}:{start}: the entry has no {name} field")
        entries.append({"types": fields["types"].split(), "uris": fields["uris"].split(),
                        "suites": fields["suites"].split(), "components": fields.get("components", "").split(),
                        "signed-by": fields.get("signed-by"),
                        "enabled": fields.get("enabled", "yes").lower() not in ("no", "false", "0")})
    return entries


def _stanzas(text):
    stanza = []
    for n, line in enumerate(text.splitlines(), 1):
        if line.lstrip().startswith("#"):
            continue
        if not line.strip():
            if stanza:
                yield stanza[0][0], stanza
            stanza = []
            continue
        stanza.append((n, line))
    if stanza:
        yield stanza[0][0], stanza


def read_entries(files):
    entries = []
    for path in files:
        try:
            with open(path, encoding="utf-8") as f:
                text = f.read()
        except OSError as e:
            raise SourcesError(f"{path}: {e.strerror}")
        entries += (parse_deb822 if path.endswith(".sources") else parse_one_line)(text, path)
    return entries


def for_release(entries, suite):
    """The enabled binary entries of SUITE and SUITE-*, cut down to component main."""
    kept = []
    for e in entries:
        suites = [s for s in e["suites"] if s == suite or s.startswith(suite + "-")]
        if e["enabled"] and "deb" in e["types"] and suites and "main" in e["components"]:
            kept.append({**e, "suites": suites, "components": ["main"]})
    return kept


def as_deb822(entries, kind):
    out = []
    for e in entries:
        stanza = [f"Types: {kind}", "URIs: " + " ".join(e["uris"]), "Suites: " + " ".join(e["suites"]),
                  "Components: main"]
        if e["signed-by"]:
            lines = e["signed-by"].split("\n")
            stanza.append("Signed-By: " + lines[0])
            stanza += [" " + (line if line else ".") for line in lines[1:]]
        out.append("\n".join(stanza))
    return "\n\n".join(out) + "\n"


def main():
    ap = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    ap.add_argument("--suite", required=True, help="the release's codename, for example bookworm")
    ap.add_argument("--types", default="deb", choices=["deb", "deb-src"])
    ap.add_argument("--mirror", action="store_true", help="print only the first entry's address")
    ap.add_argument("files", nargs="*")
    a = ap.parse_args()
    files = a.files or apt_source_files()
    try:
        entries = for_release(read_entries(files), a.suite)
    except SourcesError as e:
        sys.exit(f"apt_sources: {e}")
    if not entries:
        sys.exit(f"apt_sources: no apt source for {a.suite} with the main component in "
                 f"{' '.join(shlex.quote(f) for f in files) or '(no sources files)'}")
    if a.mirror:
        release = [e for e in entries if a.suite in e["suites"]]
        if not release:
            sys.exit(f"apt_sources: no apt source carries {a.suite} itself (only its updates)")
        print(release[0]["uris"][0])
    else:
        sys.stdout.write(as_deb822(entries, a.types))


if __name__ == "__main__":
    main()
