#!/usr/bin/env python3
"""Writes the page's folder from the build's files: every file but index.html and the manifest
named for its content (numbers.wasm as numbers-<digest>.wasm), index.html and the manifest pointing
at those names, and the service worker, named for everything else in the folder and keeping it all
but the program's script copy (which a page served by a host, or by this worker, never needs) and
the scripts' source maps (which only developer tools fetch). A file's name then says which build it
is of, so that however a browser or a host keeps files, a page only ever loads its own build's.

usage: name_site.py BUILT_FOLDER WORKER_TEMPLATE SITE_FOLDER
"""
import hashlib
import json
import os
import re
import sys

FIXED = ("index.html", "manifest.webmanifest")  # the names a player or a browser asks for
WORKER = "service_worker.js"
NOT_KEPT = re.compile(r"^numbers_copy-[0-9a-f]+\.js$|\.map$")
MAP_LINE = re.compile(rb"^//# sourceMappingURL=([^\n]+)\n?", re.M)
DIGITS = 12  # hex digits of sha256: distinct builds of one page never share a name


def digest(data):
    return hashlib.sha256(data).hexdigest()[:DIGITS]


def content_name(name, data):
    stem, ext = os.path.splitext(name)
    return stem + "-" + digest(data) + ext


def main():
    built, template, site = sys.argv[1], sys.argv[2], sys.argv[3]
    names = sorted(n for n in os.listdir(built) if os.path.isfile(os.path.join(built, n)))
    renamed, out, mapped = {}, {}, set()
    for name in names:
        if name in FIXED or name.endswith(".map"):
            continue
        with open(os.path.join(built, name), "rb") as f:
            data = f.read()
        line = MAP_LINE.search(data)
        if line and line.group(1).decode() == name + ".map" and name + ".map" in names:
            # A script named for its code; its source map goes beside it under the script's name.
            code = data[: line.start()] + data[line.end() :]
            new = content_name(name, code)
            out[new] = data[: line.start()] + b"//# sourceMappingURL=" + new.encode() + b".map\n" + data[line.end() :]
            with open(os.path.join(built, name + ".map"), "rb") as f:
                out[new + ".map"] = f.read()
            mapped.add(name + ".map")
        else:
            new = content_name(name, data)
            out[new] = data
        renamed[name] = new
    # index.html and the manifest name the files by their new names, each name a quoted string there.
    pointing = ""
    for name in FIXED:
        with open(os.path.join(built, name), encoding="utf-8") as f:
            text = f.read()
        for old, new in renamed.items():
            text = text.replace('"' + old + '"', '"' + new + '"')
        out[name] = text.encode("utf-8")
        pointing += text
    unnamed = [old for old, new in renamed.items() if '"' + new + '"' not in pointing]
    unnamed += [n for n in names if n.endswith(".map") and n not in mapped]
    if unnamed:
        raise SystemExit("name_site.py: nothing names " + ", ".join(unnamed) + " (index.html, the manifest, a script)")
    os.makedirs(site, exist_ok=True)
    # The folder is this step's alone: an earlier build's files go, or they would stay beside these.
    for name in os.listdir(site):
        if os.path.isfile(os.path.join(site, name)):
            os.remove(os.path.join(site, name))
    for name, data in out.items():
        with open(os.path.join(site, name), "wb") as f:
            f.write(data)

    kept = sorted(out)
    build = hashlib.sha256()
    for name in kept:
        build.update(name.encode() + b"\0" + out[name])
    with open(template, encoding="utf-8") as f:
        text = f.read()
    text = text.replace("@BUILD@", build.hexdigest()[:16])
    text = text.replace("'@FILES@'", ", ".join(json.dumps(n) for n in kept if not NOT_KEPT.search(n)))
    with open(os.path.join(site, WORKER), "w", encoding="utf-8") as f:
        f.write(text)
    return 0


if __name__ == "__main__":
    sys.exit(main())
