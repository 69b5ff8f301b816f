#!/bin/sh
# Starts numbers from a copy of its own in the player's data folder. The program keeps its
# high-score table beside its executable, and the installed folder is not the player's to write;
# beside the copy the table is writable, one per player.
set -eu

here=$(dirname "$(readlink -f "$0")")
installed="$here/../lib/numbers/numbers"
if [ ! -x "$installed" ]; then
    echo "numbers: the installed program is missing: $installed" >&2
    exit 127
fi

# A relative XDG_DATA_HOME is ignored, as the base directory rules ask.
case "${XDG_DATA_HOME:-}" in
/*) data_home=$XDG_DATA_HOME ;;
*)
    if [ -z "${HOME:-}" ]; then
        echo "numbers: neither XDG_DATA_HOME nor HOME is set" >&2
        exit 1
    fi
    data_home=$HOME/.local/share
    ;;
esac
folder=$data_home/numbers
copy=$folder/numbers
mkdir -p "$folder"

# Refresh the copy when the installed program differs (a new version): copy under a temporary
# name, then rename over the old one, so no start ever runs a half-written executable. The table
# beside it is never touched.
if [ ! -x "$copy" ] || ! cmp -s "$installed" "$copy"; then
    temporary=$(mktemp "$folder/.numbers.XXXXXX")
    trap 'rm -f "$temporary"' EXIT
    cp "$installed" "$temporary"
    chmod 755 "$temporary"
    mv -f "$temporary" "$copy"
    trap - EXIT
fi

exec "$copy" "$@"
