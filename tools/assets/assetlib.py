"""Helpers shared by the asset tools: atomic writes and one-line failures."""
import os
import subprocess
import sys
import tempfile


def fail(asset, message):
    """Stop the build with one line that names the asset."""
    sys.stderr.write(f"asset build: {asset}: {message}\n")
    sys.exit(1)


def temp_path_for(path):
    """A temp name beside `path`, so the final rename never crosses file systems.

    The extension is kept because sox and rsvg-convert pick formats from it.
    """
    directory = os.path.dirname(os.path.abspath(path)) or "."
    os.makedirs(directory, exist_ok=True)
    base, ext = os.path.splitext(os.path.basename(path))
    fd, tmp = tempfile.mkstemp(prefix=f".{base}.", suffix=f".tmp{ext}", dir=directory)
    os.close(fd)
    return tmp


def write_if_changed(path, data):
    """Replace `path` atomically, but leave it (and its time stamp) alone when equal.

    Keeping the time stamp lets only the outputs fed by a changed entry rebuild.
    """
    if isinstance(data, str):
        data = data.encode("utf-8")
    try:
        with open(path, "rb") as f:
            if f.read() == data:
                return False
    except FileNotFoundError:
        pass
    tmp = temp_path_for(path)
    try:
        with open(tmp, "wb") as f:
            f.write(data)
        os.chmod(tmp, 0o644)
        os.replace(tmp, path)
    except BaseException:
        _remove(tmp)
        raise
    return True


def run(asset, argv, **kwargs):
    """Run a tool; on failure stop with its first error line, naming the asset."""
    binary = isinstance(kwargs.get("input"), (bytes, bytearray))
    try:
        proc = subprocess.run(argv, capture_output=True, text=not binary, **kwargs)
    except FileNotFoundError:
        fail(asset, f"tool not found: {argv[0]}")
    if binary:
        proc.stdout = proc.stdout.decode(errors="replace")
        proc.stderr = proc.stderr.decode(errors="replace")
    if proc.returncode != 0:
        detail = (proc.stderr or proc.stdout or "").strip().splitlines()
        first = detail[0] if detail else f"exit status {proc.returncode}"
        fail(asset, f"{os.path.basename(argv[0])} failed: {first}")
    return proc


def _remove(path):
    try:
        os.remove(path)
    except FileNotFoundError:
        pass


class AtomicOutput:
    """`with AtomicOutput(path) as tmp:` — tools write `tmp`; it becomes `path`
    only if the block finishes, so a failed step never leaves a good-looking file."""

    def __init__(self, path):
        self.path = path
        self.tmp = None

    def __enter__(self):
        self.tmp = temp_path_for(self.path)
        return self.tmp

    def __exit__(self, exc_type, exc, tb):
        if exc_type is None:
            os.chmod(self.tmp, 0o644)  # mkstemp makes files private
            os.replace(self.tmp, self.path)
        else:
            _remove(self.tmp)
            _remove(self.path)
        return False


def png_size(path):
    with open(path, "rb") as f:
        head = f.read(24)
    if len(head) < 24 or head[:8] != b"\x89PNG\r\n\x1a\n" or head[12:16] != b"IHDR":
        return None
    return int.from_bytes(head[16:20], "big"), int.from_bytes(head[20:24], "big")


def write_file(path, data):
    """Atomic write that always refreshes the time stamp: for a step's own outputs,
    which the build compares against the step's inputs."""
    write_if_changed(path, data)
    os.utime(path)
