#!/usr/bin/env python3
"""Sets the figures of two builds side by side from ./bench.sh --against's rounds: each line that
holds numbers is a figure, named by its text with the numbers taken out; each number's median over
the rounds is shown for the build before and for this one.

usage: pair_figures.py FOLDER   (FOLDER/before-N.txt and FOLDER/now-N.txt, one per round)
"""
import glob
import os
import re
import statistics
import sys

NUMBER = re.compile(r"-?\d+(?:\.\d+)?")


def figures(path):
    out = {}
    with open(path, encoding="utf-8", errors="replace") as f:
        for line in f:
            line = line.rstrip()
            values = [float(v) for v in NUMBER.findall(line)]
            if not values:
                continue
            name = " ".join(NUMBER.sub("#", line).split())
            while name in out:  # the same text twice in a round: told apart by its place
                name += " (again)"
            out[name] = values
    return out


def main():
    folder = sys.argv[1]
    rounds = {side: [figures(p) for p in sorted(glob.glob(os.path.join(folder, side + "-*.txt")))]
              for side in ("before", "now")}
    names = []
    for side in ("before", "now"):
        for r in rounds[side]:
            names += [n for n in r if n not in names]
    for name in names:
        cells = []
        for side in ("before", "now"):
            seen = [r[name] for r in rounds[side] if name in r]
            if not seen or any(len(v) != len(seen[0]) for v in seen):
                cells.append("-")
                continue
            cells.append(" ".join(f"{statistics.median(col):g}" for col in zip(*seen)))
        print(f"{name}\n    before: {cells[0]}\n    now:    {cells[1]}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
