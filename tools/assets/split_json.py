#!/usr/bin/env python3
"""Write each entry of a JSON object to OUT_DIR/<key>.json, only where it changed.

usage: split_json.py IN.json OUT_DIR STAMP

Keys may hold a folder ("ui/click" -> OUT_DIR/ui/click.json). Steps that read one
entry then rebuild only when that entry changed, not when any of the file did.
"""
import json
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from assetlib import fail, write_if_changed  # noqa: E402


def main():
    src, out_dir, stamp = sys.argv[1:4]
    try:
        with open(src, encoding="utf-8") as f:
            table = json.load(f)
    except (OSError, ValueError) as e:
        fail(src, f"cannot read: {e}")
    for key, entry in table.items():
        if key.startswith("_"):
            continue
        path = os.path.join(out_dir, key + ".json")
        os.makedirs(os.path.dirname(path), exist_ok=True)
        write_if_changed(path, json.dumps(entry, indent=1, sort_keys=True) + "\n")
    with open(stamp, "w") as f:
        f.write("ok\n")


if __name__ == "__main__":
    main()
