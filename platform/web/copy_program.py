#!/usr/bin/env python3
"""Writes the program's script copy: numbers.wasm's bytes as base64 in a classic script, which a
page refused every fetch (opened from disk, or sandboxed on a host without CORS) can still load.

usage: copy_program.py NUMBERS_WASM NUMBERS_COPY_JS
"""
import base64
import sys


def main():
    wasm, copy = sys.argv[1], sys.argv[2]
    with open(wasm, "rb") as f:
        text = base64.b64encode(f.read()).decode("ascii")
    with open(copy, "w", encoding="ascii") as f:
        f.write('"use strict";window.numbersProgramCopy="' + text + '";\n')
    return 0


if __name__ == "__main__":
    sys.exit(main())
