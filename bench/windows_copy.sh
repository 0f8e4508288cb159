#!/bin/sh
# The Windows copy under Wine, step by step against CopyFileA with each copy
# flushed, and the program's copy phase behind the real progress dialog
# (bench/win32_copy_steps.cpp), in a prefix of its own, on a display (one of
# xvfb-run's where none is set):
#   bench/windows_copy.sh [WORK_FOLDER] [FILES] [KIB] [ROUNDS] [BUILD]
#   bench/windows_copy.sh /var/tmp/tavro-wine-bench 2000 64 5
# BUILD is the preset whose tavro_copy_steps.exe runs (windows-x64; the
# 32-bit one, windows-x86, runs on the 32-bit loader). The files are made in
# the prefix's drive C: with distinct contents.
set -u
top=$(cd "$(dirname "$0")/.." && pwd)
work=${1:-/var/tmp/tavro-wine-bench}
files=${2:-2000}
kib=${3:-64}
rounds=${4:-5}
build=${5:-windows-x64}
program=$top/build/$build/bench/tavro_copy_steps.exe
[ -f "$program" ] || { echo "build it first: cmake --preset $build && cmake --build --preset $build"; exit 1; }
loader=/usr/lib/wine/wine64
[ "$build" = windows-x86 ] && loader=/usr/lib/wine/wine
. "$top/tests/support/needed-tools.sh"
need "$loader" wine python3 python3
if [ -z "${DISPLAY:-}" ]; then
  need xvfb-run xvfb
  exec xvfb-run -a -s "-screen 0 1280x1024x24" sh "$0" "$work" "$files" "$kib" "$rounds" "$build"
fi

prefix=$work/prefix
rm -rf "$work" && mkdir -p "$work" || exit 1
trap 'WINEPREFIX=$prefix /usr/lib/wine/wineserver -k 2>/dev/null; rm -rf "$work"' EXIT
# The prefix made, its shell folders its own, and the Wine server kept
# running for the whole benchmark.
sh "$top/tests/wine/run-under-wine.sh" "$prefix" cmd /c exit >/dev/null 2>&1
source=$prefix/drive_c/source
python3 - "$source" "$files" "$kib" <<'EOF' || exit 1
import os, sys
folder, count, kib = sys.argv[1], int(sys.argv[2]), int(sys.argv[3])
os.makedirs(folder)
for i in range(count):
    with open(os.path.join(folder, "img_%05d.jpg" % i), "wb") as f:
        f.write(os.urandom(kib * 1024))
EOF
sync
WINEPREFIX=$prefix WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml=" \
  "$loader" "$program" 'C:\source\' 'C:\copy-steps\' "$rounds"
