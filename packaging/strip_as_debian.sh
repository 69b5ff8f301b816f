#!/bin/sh
# Strips the installed program as Debian's packaging does (dh_strip): the symbols it does not need
# and the compiler's .comment and .note sections, which only say who built it.
exec strip --remove-section=.comment --remove-section=.note --strip-unneeded "$@"
