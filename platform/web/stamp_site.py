#!/usr/bin/env python3
"""Writes the page folder's service worker: the service_worker.js template with this build's name
(a digest of every other file in the folder, so any change makes a new build) and the files it
keeps for offline play: all but the program's script copy, which a page served by a host, or by
this worker, never needs, and the scripts' source maps, which only developer tools fetch.

usage: stamp_site.py TEMPLATE SITE_FOLDER
"""
import hashlib
import json
import os
import sys

NOT_KEPT = {"numbers_copy.js"}


def main():
    template, site = sys.argv[1], sys.argv[2]
    names = sorted(n for n in os.listdir(site) if n != "service_worker.js" and os.path.isfile(os.path.join(site, n)))
    digest = hashlib.sha256()
    for name in names:
        digest.update(name.encode() + b"\0")
        with open(os.path.join(site, name), "rb") as f:
            digest.update(f.read())
    with open(template, encoding="utf-8") as f:
        text = f.read()
    text = text.replace("@BUILD@", digest.hexdigest()[:16])
    kept = [n for n in names if n not in NOT_KEPT and not n.endswith(".map")]
    text = text.replace("'@FILES@'", ", ".join(json.dumps(n) for n in kept))
    with open(os.path.join(site, "service_worker.js"), "w", encoding="utf-8") as f:
        f.write(text)
    return 0


if __name__ == "__main__":
    sys.exit(main())
