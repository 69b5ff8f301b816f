#!/usr/bin/env python3
"""Joins the page's parts (page/shell.js, screen.js, ...) into page.js: one function whose body is
the parts in order, so that they share their names. The lines between "// measure {" and
"// measure }" are kept only in a build that asks for them (./bench.sh's); the shipped page has no
measurement hooks.
usage: join_page.py OUT on|off PART..."""
import os
import sys

target, keep, parts = sys.argv[1], sys.argv[2] == "on", sys.argv[3:]
out = [
    "// The page around the game, joined from platform/web/page/ (see each part for its job). The program\n",
    "// shares this one thread: it asks for things through the numbers* functions, and each of its waits\n",
    "// hands the thread back here (numbersBlock).\n",
    "'use strict';\n",
    "(function () {\n",
]
for part in parts:
    inside = False
    out.append(f"// ---- {os.path.basename(part)}\n")
    with open(part, encoding="utf-8") as f:
        for line in f:
            mark = line.strip()
            if mark == "// measure {":
                inside = True
            elif mark == "// measure }":
                inside = False
            elif keep or not inside:
                out.append(line)
    if inside:
        sys.exit(f"{part}: a measure block is not closed")
out.append("})();\n")
with open(target, "w", encoding="utf-8") as f:
    f.writelines(out)
