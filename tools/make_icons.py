#!/usr/bin/env python3
"""Draws the program's icons (the desktop's and the page's) from the game's VGA font: the digits
"1" "2" over "3" "4" in the game's light grey on black, each glyph's 16 rows folded to 8, on a
16 x 16 picture scaled by whole pixels.

usage: make_icons.py FONT PATH SIZE...   (PATH names each file, {size} standing for the size:
"site/icon-{size}.png", "icons/{size}x{size}/numbers.png"; missing folders are made)
"""
import os
import struct
import sys
import zlib

BASE = 16
INK = (0xAA, 0xAA, 0xAA)


def picture(font):
    px = [[False] * BASE for _ in range(BASE)]
    for gy, pair in enumerate(("12", "34")):
        for gx, digit in enumerate(pair):
            glyph = font[ord(digit) * 16:ord(digit) * 16 + 16]
            for row in range(8):
                for col in range(8):
                    bit = 0x80 >> col
                    if glyph[row * 2] & bit or glyph[row * 2 + 1] & bit:
                        px[gy * 8 + row][gx * 8 + col] = True
    return px


def png(size, px):
    scale = size // BASE
    rows = b""
    for y in range(size):
        line = bytearray([0])
        for x in range(size):
            line += bytes(INK) if px[y // scale][x // scale] else b"\0\0\0"
        rows += bytes(line)

    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))

    header = struct.pack(">IIBBBBB", size, size, 8, 2, 0, 0, 0)
    return b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", zlib.compress(rows, 9)) + chunk(b"IEND", b"")


def main():
    if len(sys.argv) < 4:
        print("usage: make_icons.py FONT PATH SIZE...", file=sys.stderr)
        return 2
    font_path, pattern, sizes = sys.argv[1], sys.argv[2], sys.argv[3:]
    with open(font_path, "rb") as f:
        font = f.read()
    px = picture(font)
    for text in sizes:
        if not text.isdigit() or int(text) < BASE or int(text) % BASE:
            print(f"make_icons.py: {text} is not a whole multiple of {BASE}", file=sys.stderr)
            return 2
        path = pattern.replace("{size}", text)
        os.makedirs(os.path.dirname(path) or ".", exist_ok=True)
        with open(path, "wb") as f:
            f.write(png(int(text), px))
    return 0


if __name__ == "__main__":
    sys.exit(main())
