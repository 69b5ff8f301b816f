#!/usr/bin/env python3
"""Serves the built page folder (build-web/site) on 127.0.0.1.

The page needs no special headers: any static server plays it. This one adds what a good host
does: the types browsers expect, gzip for the text and wasm files when the browser accepts it,
"no-cache" for index.html, the manifest and the service worker, so that a rebuilt page is picked
up on the next load, a year's keeping for every other file (each is named for its content, so a
kept copy is never stale), and, as public hosts such as
GitHub Pages do, leave for any origin to read the files, so that the page plays inside a frame
sandboxed without its own origin (a game portal's).

usage: serve.py FOLDER [--port N]
"""
import argparse
import functools
import gzip
import http.server
import io
import os
import re
import sys

COMPRESSED = {".html", ".js", ".wasm", ".json", ".css", ".svg", ".webmanifest", ".map"}
# A file the build named for its content (numbers-<12 hex digits>.wasm, its source map too).
CONTENT_NAMED = re.compile(r"-[0-9a-f]{12}\.[a-z]+(\.map)?$")


class PageHandler(http.server.SimpleHTTPRequestHandler):
    extensions_map = {
        **http.server.SimpleHTTPRequestHandler.extensions_map,
        ".wasm": "application/wasm",
        ".js": "text/javascript",
        ".html": "text/html; charset=utf-8",
        ".webmanifest": "application/manifest+json",
        ".map": "application/json",  # the scripts' source maps, for developer tools
    }
    # (path, modification time) -> gzip bytes; the folder is small and changes only on a rebuild.
    compressed_cache = {}

    def send_response(self, code, message=None):
        self.status = code
        super().send_response(code, message)

    def end_headers(self):
        # Only a file found is kept: a name missing now may be there after an upload ends.
        named = self.status in (200, 304) and CONTENT_NAMED.search(self.path.split("?")[0])
        self.send_header("Cache-Control", "max-age=31536000, immutable" if named else "no-cache")
        # Public files: a page with an opaque origin (a sandboxed frame) may fetch them too.
        self.send_header("Access-Control-Allow-Origin", "*")
        super().end_headers()

    def send_head(self):
        path = self.translate_path(self.path)
        if os.path.isdir(path):
            if not self.path.split("?")[0].endswith("/"):
                return super().send_head()  # the base class redirects "folder" to "folder/"
            path = os.path.join(path, "index.html")
        accepts_gzip = "gzip" in self.headers.get("Accept-Encoding", "")
        if not accepts_gzip or os.path.splitext(path)[1] not in COMPRESSED or not os.path.isfile(path):
            return super().send_head()
        stat = os.stat(path)
        key = (path, stat.st_mtime_ns)
        body = self.compressed_cache.get(key)
        if body is None:
            with open(path, "rb") as f:
                body = gzip.compress(f.read(), 9, mtime=0)
            self.compressed_cache[key] = body
        self.send_response(200)
        self.send_header("Content-Type", self.guess_type(path))
        self.send_header("Content-Encoding", "gzip")
        self.send_header("Content-Length", str(len(body)))
        self.send_header("Vary", "Accept-Encoding")
        self.send_header("Last-Modified", self.date_time_string(int(stat.st_mtime)))
        self.end_headers()
        return io.BytesIO(body)

    def log_message(self, format, *args):  # noqa: A002 - the base class's name
        pass


def main():
    parser = argparse.ArgumentParser(description="Serve the numbers page.")
    parser.add_argument("folder")
    parser.add_argument("--port", type=int, default=8080)
    args = parser.parse_args()
    if not os.path.isfile(os.path.join(args.folder, "index.html")):
        print(f"serve.py: {args.folder} holds no index.html: build the page first (tools/build_web.sh)", file=sys.stderr)
        return 1
    handler = functools.partial(PageHandler, directory=args.folder)
    try:
        server = http.server.ThreadingHTTPServer(("127.0.0.1", args.port), handler)
    except OSError as error:
        print(f"serve.py: cannot listen on 127.0.0.1:{args.port}: {error.strerror}", file=sys.stderr)
        return 1
    print(f"numbers: serving {args.folder} at http://127.0.0.1:{server.server_address[1]}/", flush=True)
    try:
        server.serve_forever()
    except KeyboardInterrupt:
        pass
    return 0


if __name__ == "__main__":
    sys.exit(main())
