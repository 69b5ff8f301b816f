#!/usr/bin/env bash
# The game in a terminal (tmux), beside `less` showing a file in the same tmux server: idle CPU and
# wake-ups at the pace question, key to changed screen (capture-pane polled), and the bytes a turn
# screen takes after the first paint.
# usage: bench/terminal_bench.sh NUMBERS [SECONDS]
set -euo pipefail
numbers=$(readlink -f "$1")
seconds=${2:-20}
work=$(mktemp -d)
socket=numbers-bench-$$
t() { tmux -L "$socket" "$@"; }
trap 't kill-server 2>/dev/null; rm -rf "$work"' EXIT
printf 'set -g default-terminal tmux-256color\nset -g escape-time 10\n' >"$work/tmux.conf"
cp "$numbers" "$work/numbers"
# The pane's output is recorded from before the program starts, so the first paint is counted whole.
t -f "$work/tmux.conf" new-session -d -x 80 -y 25 -s game \
  "sleep 0.5; cd '$work' && ALSOFT_DRIVERS=null LC_ALL=C.UTF-8 exec ./numbers --terminal"
t pipe-pane -o -t game "cat >> '$work/output'"
# Each program is its pane's own process (exec), so it is found by its pane, never by name among
# whatever else the machine runs.
less_pid=$(t new-window -d -P -F '#{pane_pid}' -t game "LESS= exec less '$(dirname "$0")/../README.md'")

wait_for_screen() { # wait_for_screen PATTERN
  for _ in $(seq 1 500); do
    t capture-pane -p -t game:0 | grep -q "$1" && return 0
    sleep 0.02
  done
  echo "terminal_bench: the screen never showed: $1" >&2
  exit 1
}
wait_for_screen '^numbers--(a)automatic (m)manual?'
sleep 0.5
first_paint=$(stat -c %s "$work/output")
game=$(t list-panes -t game:0 -F '#{pane_pid}')

# CPU ticks (user + system) and context switches over every thread.
cost() {
  local pid=$1 ticks switches=0
  ticks=$(awk '{print $14 + $15}' "/proc/$pid/stat")
  for s in /proc/"$pid"/task/*/status; do
    switches=$((switches + $(awk '/ctxt_switches/ {n += $2} END {print n}' "$s")))
  done
  echo "$ticks $switches"
}
read -r g_ticks0 g_sw0 < <(cost "$game")
read -r l_ticks0 l_sw0 < <(cost "$less_pid")
sleep "$seconds"
read -r g_ticks1 g_sw1 < <(cost "$game")
read -r l_ticks1 l_sw1 < <(cost "$less_pid")
hz=$(getconf CLK_TCK)
awk -v s="$seconds" -v hz="$hz" -v gt=$((g_ticks1 - g_ticks0)) -v gw=$((g_sw1 - g_sw0)) \
  -v lt=$((l_ticks1 - l_ticks0)) -v lw=$((l_sw1 - l_sw0)) 'BEGIN {
  printf "idle at the pace question, %d s: numbers CPU %.2f %%, %.1f wake-ups/s; less CPU %.2f %%, %.1f wake-ups/s\n",
    s, 100 * gt / hz / s, gw / s, 100 * lt / hz / s, lw / s }'

# Key to changed screen, at the manual pace: every key ends a stop and the game goes on.
t send-keys -t game:0 m Enter
wait_for_screen 'press any key to continue'
sleep 0.5
turn_bytes=()
for _ in $(seq 1 20); do
  size_before=$(stat -c %s "$work/output")
  t send-keys -t game:0 x
  sleep 0.3 # the rest of the turn's prints
  turn_bytes+=($(($(stat -c %s "$work/output") - size_before)))
done
mapfile -t latencies < <(python3 "$(dirname "$0")/tmux_latency.py" "$socket" game:0 x 30)
# The same measure of a program that only echoes: what tmux and the polling take by themselves.
t new-window -d -t game:5 "exec cat"
mapfile -t echo_latencies < <(python3 "$(dirname "$0")/tmux_latency.py" "$socket" game:5 x 30 0.05)
printf '%s\n' "${echo_latencies[@]}" | sort -n | awk '{a[NR] = $1} END {
  printf "the same for cat echoing the key (tmux alone): median %.1f ms\n", a[int((NR + 1) / 2)] / 1000 }'
printf '%s\n' "${latencies[@]}" | sort -n | awk '{a[NR] = $1} END {
  printf "key to changed screen (send-keys, capture-pane polled, one control client, %d keys): median %.1f ms, worst %.1f ms\n",
    NR, a[int((NR + 1) / 2)] / 1000, a[NR] / 1000 }'
printf '%s\n' "${turn_bytes[@]}" | sort -n | awk -v full="$first_paint" '{a[NR] = $1} END {
  printf "bytes to the terminal: first (whole) paint %d; a turn after it: median %d, most %d (%.0f %% of the whole)\n",
    full, a[int((NR + 1) / 2)], a[NR], 100 * a[int((NR + 1) / 2)] / full }'
