#!/bin/sh
# Runs a cross-built Windows test program under wine64 in the build folder's
# own prefix: run-under-wine.sh PREFIX PROGRAM [ARGUMENTS...]
# The prefix is made on first use (one per test run, not per test), with shell
# folders of its own in place of Wine's links to the home folder.
#
# One Wine server serves the whole tier: the first program starts it, it
# outlives every program by ten minutes, and the tier stops it at its end
# (tests/CMakeLists.txt, wine_server_stop). A server that ends between two
# tests is one that the next test can meet as it goes: a program whose
# connection the exiting server takes and then drops ends at once, with no
# word and no test run (seen as a test failed in 0.03 s with no output).
# Tests met it each time: the services that a new server's first program
# starts hold that program's output open until the server ends, and ctest
# waits for that output to close, so each test ended with its server and the
# next one started into the server's exit. The program's output therefore goes
# through files here: a test ends with its program, never with the services.
set -e
here=$(dirname "$0")
. "$here/../support/needed-tools.sh"
. "$here/shell-folders.sh"
need /usr/lib/wine/wine64 wine64 flock util-linux
prefix=$1
shift
export WINEPREFIX="$prefix"
export WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree,mshtml="
wine=/usr/lib/wine/wine64
mkdir -p "$prefix"
(
  flock 9
  if [ ! -f "$prefix/system.reg" ]; then
    "$wine" wineboot --init >/dev/null 2>&1 9>&- || true
    /usr/lib/wine/wineserver -w
    own_shell_folders "$prefix"
  fi
  # Starts the tier's server where none runs (without the lock, which it
  # would hold as long as it runs); a running one is kept.
  /usr/lib/wine/wineserver -p600 </dev/null >/dev/null 2>&1 9>&- || true
) 9>"$prefix.lock"
output=$(mktemp -d /tmp/tavro-wine-XXXXXX)
trap 'rm -rf "$output"' EXIT
status=0
"$wine" "$@" >"$output/out" 2>"$output/err" || status=$?
cat "$output/out"
cat "$output/err" >&2
exit "$status"
