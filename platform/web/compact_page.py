#!/usr/bin/env python3
"""Writes the page's index.html compacted: its style sheet and inline script minified by esbuild,
each line's indentation and the blank lines dropped. Its <pre> elements are empty in the source;
their text comes from the scripts, so no whitespace that shows is touched.

usage: compact_page.py ESBUILD SOURCE_HTML OUTPUT_HTML
"""
import re
import subprocess
import sys


def minified(esbuild, text, loader):
    result = subprocess.run([esbuild, "--minify", "--loader=" + loader, "--target=es2020", "--log-level=warning"],
                            input=text, capture_output=True, text=True, check=False)
    if result.returncode != 0:
        raise SystemExit("compact_page.py: esbuild refused the page's " + loader + ":\n" + result.stderr)
    return result.stdout.strip()


def main():
    esbuild, source, output = sys.argv[1], sys.argv[2], sys.argv[3]
    with open(source, encoding="utf-8") as f:
        text = f.read()
    if re.search(r"<pre[^>]*>[^<]", text) or "<textarea" in text:
        raise SystemExit("compact_page.py: a <pre> or <textarea> holds text whose whitespace shows")
    text = re.sub(r"<style>(.*?)</style>", lambda m: "<style>" + minified(esbuild, m.group(1), "css") + "</style>",
                  text, flags=re.S)
    text = re.sub(r"<script>(.*?)</script>", lambda m: "<script>" + minified(esbuild, m.group(1), "js") + "</script>",
                  text, flags=re.S)
    lines = (line.strip() for line in text.split("\n"))
    with open(output, "w", encoding="utf-8") as f:
        f.write("\n".join(line for line in lines if line) + "\n")
    return 0


if __name__ == "__main__":
    sys.exit(main())
