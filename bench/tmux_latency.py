#!/usr/bin/env python3
"""Key to changed screen in a tmux pane: send-keys, then capture-pane polled until the screen
differs, both through one control-mode client so that no tmux process is started per poll.
usage: tmux_latency.py SOCKET TARGET KEY COUNT [SETTLE_SECONDS]
Prints one latency in microseconds per line."""
import subprocess
import sys
import time

socket, target, key, count = sys.argv[1], sys.argv[2], sys.argv[3], int(sys.argv[4])
settle = float(sys.argv[5]) if len(sys.argv) > 5 else 0.3
client = subprocess.Popen(["tmux", "-L", socket, "-C", "attach", "-t", target.split(":")[0]],
                          stdin=subprocess.PIPE, stdout=subprocess.PIPE)


marks = 0


# Each command is followed by a mark of its own: the answer is the block just before the mark's,
# whatever other blocks tmux sends meanwhile.
def command(text):
    global marks
    marks += 1
    mark = f"mark-{marks}".encode()
    client.stdin.write((text + "\n" + f"display-message -p {mark.decode()}\n").encode())
    client.stdin.flush()
    answer, block = b"", None
    while block != mark:
        answer, block = block, read_block()
    return answer


def read_block():
    lines, inside = [], False
    while True:
        line = client.stdout.readline()
        if not line:
            sys.exit("tmux_latency: the control client ended")
        line = line.rstrip(b"\n")
        if line.startswith(b"%begin"):
            inside, lines = True, []
        elif line.startswith(b"%end") or line.startswith(b"%error"):
            if inside:
                return b"\n".join(lines)
        elif inside:
            lines.append(line)


for _ in range(count):
    before = command(f"capture-pane -p -t {target}")
    start = time.monotonic_ns()
    command(f"send-keys -t {target} {key}")
    while command(f"capture-pane -p -t {target}") == before:
        if time.monotonic_ns() - start > 2_000_000_000:
            break
    print((time.monotonic_ns() - start) // 1000, flush=True)
    time.sleep(settle)
client.stdin.close()
