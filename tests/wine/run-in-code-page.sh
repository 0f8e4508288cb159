#!/bin/sh
# Runs a Windows test program under wine64 with the ANSI code page of a
# locale: run-in-code-page.sh LOCALE PREFIX PROGRAM [ARGUMENTS...]
# Wine takes its code page from the locale, which is made for the run in the
# prefix's folder (LOCPATH): the machine's own locales stay as they are.
set -e
locale=$1 prefix=$2
shift 2
locales="$prefix.locales"
mkdir -p "$locales"
[ -d "$locales/$locale.UTF-8" ] || localedef -i "$locale" -f UTF-8 "$locales/$locale.UTF-8"
LOCPATH="$locales" LANG="$locale.UTF-8" exec "$(dirname "$0")/run-under-wine.sh" "$prefix" "$@"
