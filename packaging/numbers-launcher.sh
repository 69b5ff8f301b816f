#!/bin/sh
# Starts the installed numbers program. It finds each player's table folder itself (the file
# numbers.installed beside it says it was installed), so nothing is copied anywhere.
here=$(dirname "$(readlink -f "$0")")
installed="$here/../lib/numbers/numbers"
if [ ! -x "$installed" ]; then
    echo "numbers: the installed program is missing: $installed" >&2
    exit 127
fi
exec "$installed" "$@"
