#!/usr/bin/env bash
# Installs what is missing, builds, and starts the game.
#   ./run.sh                 a release build, in a window
#   ./run.sh --terminal      the same, in this terminal (no X needed: over ssh, say)
#   ./run.sh --plain         the same, as plain lines (screen readers, dumb terminals, logs)
#   ./run.sh --web [--port N] the page, built into build-web/site/ and served at http://127.0.0.1:8080/
set -euo pipefail
cd "$(dirname "$0")"
# Standard output carries the game alone (./run.sh --plain > game.log): the script's own words and
# the build's go to standard error.
web=0
port=8080
terminal=()
while [ $# -gt 0 ]; do
  case "$1" in
  --web) web=1 ;;
  --terminal) terminal=(--terminal) ;;
  --plain) terminal=(--plain) ;;
  --port)
    [ $# -ge 2 ] && [[ $2 =~ ^[0-9]+$ ]] && [ "$2" -ge 1 ] && [ "$2" -le 65535 ] || {
      echo "run.sh: --port takes a port number from 1 to 65535" >&2
      exit 2
    }
    port=$2
    shift
    ;;
  *)
    echo "usage: $0 [--terminal | --plain | --web [--port N]]" >&2
    exit 2
    ;;
  esac
  shift
done
if [ "$web" = 1 ]; then
  tools/install_packages.sh web >&2
  tools/build_web.sh >&2
  echo "Open http://127.0.0.1:$port/ in a browser; Ctrl+C here stops serving." >&2
  exec python3 platform/web/serve.py build-web/site --port "$port"
fi
tools/install_packages.sh play >&2
cmake -S . -B build-release -G Ninja -DCMAKE_BUILD_TYPE=Release -DNUMBERS_TESTS=OFF -DNUMBERS_BENCHMARKS=OFF >/dev/null
cmake --build build-release -j "$(nproc)" >&2
exec build-release/numbers "${terminal[@]}"
