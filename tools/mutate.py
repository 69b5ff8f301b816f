#!/usr/bin/env python3
"""Changes one operator, constant or call at a time in the core's files, rebuilds the unit tests and
runs them, and reports each change that no test noticed.

    tools/mutate.py core/game core/console          # every change, three workers
    tools/mutate.py core/game/scoring.cpp -j 4      # one file
    tools/mutate.py core/console --sample 100 --seed 3
    tools/mutate.py core/game --kinds relational,constant --list   # the changes, none made
    tools/mutate.py core/console --again old/report.txt   # only what an earlier run left unnoticed

The working tree is never touched: each worker copies it to build-mutate/worker-N/src and builds
there (Release, unit_tests and the test programs of MORE_TESTS only). A change is noticed when the
unit tests fail, crash or run past their time limit; one that does not compile is counted apart. For
each change the tests of its own file run first, then, if they all pass, the whole unit suite, then
its file's MORE_TESTS programs, each stopping at its first failure.
The report (build-mutate/report.txt) lists every change left unnoticed.
"""

import argparse
import concurrent.futures
import os
import random
import re
import shutil
import subprocess
import sys
import threading
import time

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))

# Which unit test suites a file's own rules live in: run first, so most changes are noticed fast.
OWN_TESTS = {
    "core/game/": "GameTest.*:HighScoreTest.*",
    "core/console/text_screen": "TextScreenTest.*",
    "core/console/binary_file": "BinaryFileTest.*:HighScoreTest.*",
    "core/console/pause": "ClockTest.*",
    "core/console/keyboard": "KeyboardTest.*:ClockTest.*",
    "core/console/line_input": "LineInputTest.*",
    "core/console/number_text": "NumberText.*",
    "core/console/random": "RandomTest.*:GameTest.Draws*",
    "core/console/tones": "TonesTest.*",
    "core/console/tone_": "TonesTest.*",
    "core/console/silent_sound": "SilentSoundTest.*:TonesTest.*",
    "core/console/frames": "DisplayTest.*:GoldenFrames.*",
    "core/console/font": "GlyphCharacters.*:GoldenFrames.*",
    "core/console/screen_news": "ScreenNewsTest.*",
}

# Test programs beside unit_tests that hold a file's rules another way, run whole after it for a
# change in that file: the number text as the page's build makes it (no floating-point to_chars), a
# line read when memory runs out (its allocator replaced).
MORE_TESTS = {
    "core/console/number_text": ["number_text_fallback_tests"],
    "core/console/line_input": ["line_input_memory_tests"],
}
TARGETS = ["unit_tests"] + sorted({t for programs in MORE_TESTS.values() for t in programs})

# Each kind: (name, pattern on the line with strings and comments masked, replacement(s)).
# Binary operators are taken only with a blank on each side, as clang-format lays them out, so
# template brackets, shifts and arrows are left alone.
SWAPS = {
    "relational": [(" < ", [" <= "]), (" <= ", [" < "]), (" > ", [" >= "]), (" >= ", [" > "]),
                   (" == ", [" != "]), (" != ", [" == "])],
    "arithmetic": [(" + ", [" - "]), (" - ", [" + "]), (" * ", [" / "]), (" / ", [" * "]),
                   (" += ", [" -= "]), (" -= ", [" += "])],
    "logical": [(" && ", [" || "]), (" || ", [" && "])],
    "boolean": [("true", ["false"]), ("false", ["true"])],
}
KINDS = ["relational", "arithmetic", "logical", "boolean", "negation", "constant", "call"]

CALL_LINE = re.compile(r"^\s*[A-Za-z_][\w:.>-]*\s*\(.*\)\s*;\s*$")
NOT_A_CALL = re.compile(r"^\s*(return|if|for|while|switch|case|else|delete|throw)\b")
INTEGER = re.compile(r"(?<![\w.])(\d+)(?![\w.])")
FLOAT = re.compile(r"(?<![\w.])(\d+\.\d*)f(?![\w])")


def mask(line, in_block):
    """The line with string and char literals and comments blanked, and whether a block comment
    is still open at its end."""
    out, i, quote = [], 0, None
    while i < len(line):
        c = line[i]
        if in_block:
            if line.startswith("*/", i):
                in_block = False
                out.append("  ")
                i += 2
            else:
                out.append(" ")
                i += 1
            continue
        if quote:
            if c == "\\":
                out.append("  ")
                i += 2
                continue
            out.append(" " if c != quote else c)
            if c == quote:
                quote = None
            i += 1
            continue
        if line.startswith("//", i):
            out.append(" " * (len(line) - i))
            break
        if line.startswith("/*", i):
            in_block = True
            out.append("  ")
            i += 2
            continue
        if c in "\"'":
            quote = c
        out.append(c)
        i += 1
    return "".join(out), in_block


class Change:
    def __init__(self, path, number, kind, start, end, old, new):
        self.path, self.number, self.kind = path, number, kind
        self.start, self.end, self.old, self.new = start, end, old, new
        self.result = None  # noticed, not noticed, hang, no build

    def where(self):
        return f"{self.path}:{self.number}"

    def describe(self):
        if self.kind == "call":
            return f"{self.where()}: call removed: {self.old.strip()}"
        return f"{self.where()}: {self.old.strip()!s} -> {self.new.strip()!s}"


def changes_in(path, kinds):
    with open(os.path.join(ROOT, path)) as f:
        lines = f.read().split("\n")
    found, in_block = [], False
    for index, line in enumerate(lines):
        masked, in_block = mask(line, in_block)
        number = index + 1
        # A checkpoint's statement number only names the line an error report shows.
        if masked.lstrip().startswith("#") or "static_assert" in masked or "after_statement(" in masked:
            continue
        for kind, swaps in SWAPS.items():
            if kind not in kinds:
                continue
            for old, news in swaps:
                pattern = re.escape(old) if old.startswith(" ") else r"\b" + old + r"\b"
                for m in re.finditer(pattern, masked):
                    for new in news:
                        found.append(Change(path, number, kind, m.start(), m.end(), old, new))
        if "negation" in kinds:
            for m in re.finditer(r"!(?!=)", masked):
                found.append(Change(path, number, "negation", m.start(), m.end(), "!", ""))
        if "constant" in kinds:
            numbers = list(INTEGER.finditer(masked))
            # A row of a table (more than four numbers) is pinned whole by its own tests.
            if len(numbers) <= 4:
                for m in numbers:
                    value = int(m.group(1))
                    for new in ([value + 1] + ([value - 1] if value > 0 else [])):
                        found.append(Change(path, number, "constant", m.start(), m.end(), m.group(1), str(new)))
                for m in FLOAT.finditer(masked):
                    value = float(m.group(1))
                    found.append(Change(path, number, "constant", m.start(1), m.end(1), m.group(1),
                                        repr(value + 1)))
        if "call" in kinds and CALL_LINE.match(masked) and not NOT_A_CALL.match(masked):
            found.append(Change(path, number, "call", 0, len(line), line, ""))
    return found, lines


def apply(change, lines):
    changed = list(lines)
    line = changed[change.number - 1]
    if change.kind == "call":
        changed[change.number - 1] = ""
    else:
        changed[change.number - 1] = line[:change.start] + change.new + line[change.end:]
    return "\n".join(changed)


def run(cmd, cwd, timeout=None):
    try:
        p = subprocess.run(cmd, cwd=cwd, stdout=subprocess.PIPE, stderr=subprocess.STDOUT, timeout=timeout)
        return p.returncode, p.stdout.decode(errors="replace")
    except subprocess.TimeoutExpired:
        return None, ""


class Worker:
    def __init__(self, base, number, jobs):
        self.dir = os.path.join(base, f"worker-{number}")
        self.src = os.path.join(self.dir, "src")
        self.build = os.path.join(self.dir, "build")
        self.jobs = jobs

    def prepare(self):
        if os.path.isdir(self.src):
            shutil.rmtree(self.src)
        shutil.copytree(ROOT, self.src, symlinks=True,
                        ignore=shutil.ignore_patterns("build*", ".git", "node_modules"))
        code, out = run(["cmake", "-S", self.src, "-B", self.build, "-G", "Ninja", "-DCMAKE_BUILD_TYPE=Release",
                         "-DNUMBERS_BENCHMARKS=OFF"], self.dir)
        if code != 0:
            sys.exit("configure failed:\n" + out)
        if not self.compile():
            sys.exit("the unchanged tree does not build in " + self.build)

    def compile(self):
        code, out = run(["cmake", "--build", self.build, "-j", str(self.jobs), "--target"] + TARGETS, self.dir)
        self.last_build = out
        return code == 0

    def tests(self, test_filter, timeout, program="unit_tests"):
        cmd = [os.path.join(self.build, "tests", program), "--gtest_brief=1", "--gtest_fail_fast"]
        if test_filter:
            cmd.append("--gtest_filter=" + test_filter)
        env_cwd = self.dir
        code, _ = run(cmd, env_cwd, timeout)
        return code


def own_filter(path):
    for start, test_filter in OWN_TESTS.items():
        if path.startswith(start):
            return test_filter
    return None


def more_tests(path):
    return [program for start, programs in MORE_TESTS.items() if path.startswith(start) for program in programs]


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("paths", nargs="*", default=["core/game", "core/console"])
    parser.add_argument("-j", "--workers", type=int, default=3, help="changes built and tested side by side")
    parser.add_argument("--kinds", default=",".join(KINDS), help="of " + ",".join(KINDS))
    parser.add_argument("--sample", type=int, default=0, help="this many changes, drawn at random")
    parser.add_argument("--seed", type=int, default=1)
    parser.add_argument("--list", action="store_true", help="list the changes, make none")
    parser.add_argument("--again", metavar="REPORT",
                        help="only the changes an earlier run's report left unnoticed (after new tests)")
    parser.add_argument("--out", default=os.path.join(ROOT, "build-mutate"))
    args = parser.parse_args()
    # The workers build from their own folders, so a relative --out is taken from here, once.
    args.out = os.path.abspath(args.out)

    kinds = set(args.kinds.split(","))
    files = []
    for p in args.paths:
        full = os.path.join(ROOT, p)
        if os.path.isdir(full):
            files += sorted(os.path.join(p, f) for f in os.listdir(full) if f.endswith(".cpp"))
        else:
            files.append(p)
    changes, sources = [], {}
    for path in files:
        found, lines = changes_in(path, kinds)
        changes += found
        sources[path] = lines
    if args.again:
        with open(args.again) as f:
            text = f.read()
        left = set(line.strip() for line in text.split("\nnot noticed:\n", 1)[-1].splitlines() if line.strip())
        changes = [c for c in changes if c.describe() in left]
    if args.sample and args.sample < len(changes):
        changes = sorted(random.Random(args.seed).sample(changes, args.sample),
                         key=lambda c: (c.path, c.number, c.start))
    if args.list:
        for c in changes:
            print(f"{c.kind:10} {c.describe()}")
        print(f"{len(changes)} changes")
        return

    os.makedirs(args.out, exist_ok=True)
    workers = [Worker(args.out, n, max(1, 6 // args.workers)) for n in range(args.workers)]
    with concurrent.futures.ThreadPoolExecutor(len(workers)) as pool:
        list(pool.map(Worker.prepare, workers))
    # The time limit: many times the unchanged suite's, so only a hang runs it out.
    start = time.monotonic()
    if workers[0].tests(None, None) != 0:
        sys.exit("the unit tests fail on the unchanged tree")
    for program in TARGETS[1:]:
        if workers[0].tests(None, None, program) != 0:
            sys.exit(program + " fails on the unchanged tree")
    limit = max(60.0, 5 * (time.monotonic() - start))

    free = list(workers)
    lock = threading.Lock()
    done = [0]

    def test(change):
        with lock:
            worker = free.pop()
        target = os.path.join(worker.src, change.path)
        try:
            with open(target, "w") as f:
                f.write(apply(change, sources[change.path]))
            if not worker.compile():
                change.result = "no build"
            else:
                runs = [(own_filter(change.path), "unit_tests"), (None, "unit_tests")]
                runs += [(None, program) for program in more_tests(change.path)]
                code = None
                for test_filter, program in runs:
                    code = worker.tests(test_filter, limit, program)
                    if code != 0:
                        break
                change.result = "hang" if code is None else "not noticed" if code == 0 else "noticed"
        finally:
            with open(target, "w") as f:
                f.write("\n".join(sources[change.path]))
            with lock:
                free.append(worker)
                done[0] += 1
                mark = {"noticed": ".", "hang": "h", "no build": "x", "not noticed": "!"}[change.result]
                print(mark, end="\n" if done[0] % 80 == 0 else "", flush=True)
        return change

    with concurrent.futures.ThreadPoolExecutor(len(workers)) as pool:
        list(pool.map(test, changes))
    print()
    # The last change of each worker is undone in its copy; build it once more so the copy is whole.
    for w in workers:
        w.compile()

    built = [c for c in changes if c.result != "no build"]
    noticed = [c for c in built if c.result in ("noticed", "hang")]
    missed = [c for c in built if c.result == "not noticed"]
    report = [f"changed {len(built)}, noticed {len(noticed)} ({sum(c.result == 'hang' for c in built)} by "
              f"a hang), not noticed {len(missed)}; {len(changes) - len(built)} changes did not compile; "
              f"{time.monotonic() - start:.0f} s"]
    for path in files:
        mine = [c for c in built if c.path == path]
        if mine:
            report.append(f"  {path}: changed {len(mine)}, not noticed "
                          f"{sum(c.result == 'not noticed' for c in mine)}")
    report.append("not noticed:")
    report += ["  " + c.describe() for c in missed]
    text = "\n".join(report) + "\n"
    with open(os.path.join(args.out, "report.txt"), "w") as f:
        f.write(text)
    print(text, end="")


if __name__ == "__main__":
    main()
