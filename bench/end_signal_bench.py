#!/usr/bin/env python3
"""The end signal's latency with standard output stalled: `numbers --plain` writing into a full
pipe nobody reads (a paused pager, a stalled connection), its standard input a pipe that stays
open; once it reads keys there, SIGTERM, and the time until it has exited (waitpid). The goal is
100 ms at most; the end gives its last bytes 40 ms of that.

usage: bench/end_signal_bench.py NUMBERS [RUNS]
"""
import fcntl
import os
import signal
import statistics
import subprocess
import sys
import tempfile
import termios
import time

PATIENCE_S = 20


def wait_until(ready, what):
    deadline = time.monotonic() + PATIENCE_S
    while not ready():
        if time.monotonic() > deadline:
            sys.exit(f"end_signal_bench: {what} did not happen in {PATIENCE_S} s")
        time.sleep(0.002)


def unread(fd):
    return int.from_bytes(fcntl.ioctl(fd, termios.FIONREAD, b"\0\0\0\0"), "little")


def reads_signals(pid):
    try:
        return any(os.readlink(f"/proc/{pid}/fd/{fd}") == "anon_inode:[signalfd]" for fd in os.listdir(f"/proc/{pid}/fd"))
    except OSError:
        return False


def one_run(numbers, home):
    key_in, key_out = os.pipe()
    out_read, out_write = os.pipe()
    fcntl.fcntl(out_write, fcntl.F_SETPIPE_SZ, 4096)
    os.set_blocking(out_write, False)
    try:  # filled to its last byte before the program gets it
        while True:
            os.write(out_write, b"x" * 256)
    except BlockingIOError:
        pass
    try:
        while True:
            os.write(out_write, b"x")
    except BlockingIOError:
        pass
    os.set_blocking(out_write, True)
    env = dict(os.environ, ALSOFT_DRIVERS="null", LC_ALL="C.UTF-8")
    program = subprocess.Popen([numbers, "--plain"], stdin=key_in, stdout=out_write, stderr=subprocess.DEVNULL,
                               cwd=home, env=env)
    os.close(out_write)
    try:
        wait_until(lambda: reads_signals(program.pid), "reading its end signals")
        # Keys are still read while nothing it writes can go: its loop is running, not held.
        for key in (b"x", b"y"):
            os.write(key_out, key)
            wait_until(lambda: unread(key_in) == 0, "reading a key")
        began = time.monotonic()
        program.send_signal(signal.SIGTERM)
        status = program.wait(PATIENCE_S)
        took = time.monotonic() - began
    finally:
        if program.poll() is None:
            program.kill()
            program.wait()
        for fd in (key_in, key_out, out_read):
            os.close(fd)
    if status != 128 + signal.SIGTERM and status != -signal.SIGTERM:
        sys.exit(f"end_signal_bench: ended with {status}, not as SIGTERM ends it")
    return took * 1000


def main():
    numbers = os.path.abspath(sys.argv[1])
    runs = int(sys.argv[2]) if len(sys.argv) > 2 else 10
    with tempfile.TemporaryDirectory(prefix="numbers-end-bench-") as home:
        took = sorted(one_run(numbers, home) for _ in range(runs))
    print(f"SIGTERM to exit with standard output stalled (--plain into a full pipe, {runs} runs): "
          f"median {statistics.median(took):.1f} ms, worst {took[-1]:.1f} ms")


if __name__ == "__main__":
    main()
