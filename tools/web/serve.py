#!/usr/bin/env python3
"""Serves a folder (the browser version's site) on this machine's loopback address,
the way a static web host would: the right types for wasm and the web app manifest,
the best compressed copy the browser accepts (the site build's `.br` or `.gz` beside a
file; gzip made here for text without one), revalidation on every visit (the service
worker keeps the offline copy).

Usage: serve.py SITE_DIR [--port N] [--host ADDRESS]
"""
import argparse
import gzip
import http.server
import os
import socket
import sys
from functools import partial

# The packs too: their scenes, manifest and WAV sounds shrink by half.
COMPRESSIBLE = {".html", ".js", ".json", ".wasm", ".svg", ".webmanifest", ".css", ".txt", ".pack"}
TYPES = {".wasm": "application/wasm", ".webmanifest": "application/manifest+json", ".js": "text/javascript",
         ".json": "application/json", ".svg": "image/svg+xml", ".ogg": "audio/ogg", ".wav": "audio/wav",
         ".otf": "font/otf"}


# The site build's compressed copies, in the order this server prefers them.
PRECOMPRESSED = (("br", ".br"), ("gzip", ".gz"))


def accepted(header):
    """Accept-Encoding as coding -> weight (q), names in lower case."""
    weights = {}
    for part in (header or "").split(","):
        name, _, params = part.partition(";")
        name = name.strip().lower()
        if not name:
            continue
        weight = 1.0
        for param in params.split(";"):
            key, _, value = param.partition("=")
            if key.strip().lower() == "q":
                try:
                    weight = float(value)
                except ValueError:
                    weight = 0.0
        weights[name] = weight
    return weights


def choose(header, offered):
    """Of the codings offered (the server's preference first), the one the request's
    Accept-Encoding weighs highest; None: the file as it is."""
    weights = accepted(header)
    best, best_weight = None, 0.0
    for coding in offered:
        weight = weights.get(coding, weights.get("*", 0.0))
        if weight > best_weight:
            best, best_weight = coding, weight
    return best


class SiteHandler(http.server.SimpleHTTPRequestHandler):
    compressed = {}  # (path, mtime) -> gzip bytes made here
    sent = 0         # body bytes sent so far (SHAPEPLAY_SERVE_BYTES=1 prints the total)

    extensions_map = {**http.server.SimpleHTTPRequestHandler.extensions_map, **TYPES}

    def end_headers(self):
        self.send_header("Cache-Control", "no-cache")
        if getattr(self, "vary", False):
            self.send_header("Vary", "Accept-Encoding")
        super().end_headers()

    def copies(self, path):
        """The compressed copies of path that a response may carry: coding -> copy's
        path, or None for gzip made here. A copy older than its file is stale (the file
        was written again since) and is passed over."""
        found = {}
        mtime = os.stat(path).st_mtime_ns
        for coding, suffix in PRECOMPRESSED:
            copy = path + suffix
            if os.path.isfile(copy) and os.stat(copy).st_mtime_ns >= mtime:
                found[coding] = copy
        if "gzip" not in found and os.path.splitext(path)[1].lower() in COMPRESSIBLE:
            found["gzip"] = None
        return found

    def send_head(self):
        self.vary = False
        path = self.translate_path(self.path)
        if os.path.isdir(path) and self.path.split("?", 1)[0].endswith("/"):
            path = os.path.join(path, "index.html")  # the page itself, compressed too
        if not os.path.isfile(path) or self.headers.get("Range"):
            return super().send_head()
        copies = self.copies(path)
        self.vary = bool(copies)
        coding = choose(self.headers.get("Accept-Encoding"), [c for c, _ in PRECOMPRESSED if c in copies])
        if coding is None:
            return super().send_head()
        if copies[coding]:
            with open(copies[coding], "rb") as f:
                body = f.read()
        else:
            key = (path, os.stat(path).st_mtime_ns)
            body = self.compressed.get(key)
            if body is None:
                with open(path, "rb") as f:
                    body = gzip.compress(f.read(), 6, mtime=0)
                self.compressed[key] = body
        self.send_response(200)
        self.send_header("Content-Type", self.guess_type(path))
        self.send_header("Content-Encoding", coding)
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        return _Body(body)

    def copyfile(self, source, outputfile):
        data = source.read()
        try:
            outputfile.write(data)
        except (BrokenPipeError, ConnectionResetError):
            return  # the page went away (a reload) while its file was on its way
        SiteHandler.sent += len(data)
        if os.environ.get("SHAPEPLAY_SERVE_BYTES"):
            print(f"served {SiteHandler.sent} bytes", file=sys.stderr, flush=True)

    def log_message(self, fmt, *args):
        if os.environ.get("SHAPEPLAY_SERVE_LOG"):
            super().log_message(fmt, *args)


class _Body:
    """A file-like body for copyfile()."""

    def __init__(self, data):
        self.data, self.done = data, False

    def read(self, n=-1):
        if self.done:
            return b""
        self.done = True
        return self.data

    def close(self):
        pass


def where_to_open(host, port):
    """What to type into a browser: on every network, this machine's own addresses."""
    if host not in ("0.0.0.0", ""):
        lines = [f"ShapePlay is at http://{host}:{port}/  (Ctrl+C stops)"]
    else:
        lines = [f"ShapePlay is at http://127.0.0.1:{port}/ on this machine  (Ctrl+C stops)"]
        lines += [f"  and at http://{ip}:{port}/ from other devices on this network" for ip in own_addresses()]
    if not host.startswith("127.") and host != "localhost":
        lines.append("  (over plain HTTP another device plays it but cannot install it or keep the offline copy:"
                     " that needs HTTPS)")
    return "\n".join(lines)


def own_addresses():
    """This machine's IPv4 addresses other than loopback (the routed one first)."""
    found = []
    try:
        with socket.socket(socket.AF_INET, socket.SOCK_DGRAM) as s:
            s.connect(("192.0.2.1", 9))  # a UDP connect only picks the route; nothing is sent
            found.append(s.getsockname()[0])
    except OSError:
        pass
    try:
        found += [info[4][0] for info in socket.getaddrinfo(socket.gethostname(), None, socket.AF_INET)]
    except OSError:
        pass
    return [ip for i, ip in enumerate(found) if not ip.startswith("127.") and ip not in found[:i]]


def main():
    ap = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    ap.add_argument("site")
    ap.add_argument("--port", type=int, default=8080)
    ap.add_argument("--host", default="127.0.0.1")
    a = ap.parse_args()
    if not os.path.isfile(os.path.join(a.site, "index.html")):
        sys.exit(f"serve: {a.site} holds no index.html; build the site first (./play --web)")
    if not 0 <= a.port < 65536:
        sys.exit(f"serve: --port takes 1 to 65535 (0: any free port), not {a.port}")
    handler = partial(SiteHandler, directory=a.site)
    try:
        server = http.server.ThreadingHTTPServer((a.host, a.port), handler)
    except OSError as e:
        sys.exit(f"serve: cannot listen on {a.host}:{a.port}: {e.strerror}")
    print(where_to_open(a.host, server.server_address[1]), flush=True)
    try:
        server.serve_forever()
    except KeyboardInterrupt:
        pass


if __name__ == "__main__":
    main()
