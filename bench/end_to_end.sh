#!/bin/bash
# The real program, run as a person runs it, against the system's own tools
# over the same folders: the terminal front end typed in tmux, the GTK one
# worked with keystrokes under a display.
#
#   bench/end_to_end.sh [WORK_FOLDER] [SMALL_FILES] [LARGE_FILES] [LARGE_MB] [ROUNDS] [FRONT_ENDS]
#   xvfb-run -a -s "-screen 0 1280x1024x24" bench/end_to_end.sh /var/tmp/tavro-bench 100000 4 256 7
#   BENCH_COPY=no bench/end_to_end.sh /var/tmp/tavro-bench 1000000 0 0 5 terminal   # the scan alone
#
# Each round runs, for each front end: the program over an empty folder, then
# over each folder shape, each run next to `find` and `cp` over the same
# folder (the tools after the program in odd rounds, before it in even ones).
# A phase of the program is timed from the keystroke that starts it:
# - scan and order: Enter on the source folder, until the target's browser
#   shows (its window is mapped, or its title is printed);
# - copy: Enter at the clear prompt (the target is empty), until the check
#   of the copies begins (the 500 ms before the worker starts and the flush
#   at the end included); its tail is the flush alone, from when the line
#   says the copies are being written to the disk (the terminal only);
# - check: from then until the program has ended;
# - second run: the program run again into the target it has just filled,
#   No at the clear prompt, so that it keeps every copy, from that key until
#   it has ended, against reading the source and the copies with `cat`
#   (both after the copies were dropped from memory, the source in it).
# With BENCH_COPY=no the prompt is cancelled instead.
# Each is taken net of the same phase over an empty folder in the same
# round. The tools: `find -maxdepth 1 -type f -printf` of the three times and
# the name, and `cp --preserve=mode,timestamps` into a new folder followed by
# `sync -f` on it, since the program puts its copies on the disk before it
# ends (both after `sync`, with every file's content in memory;
# BENCH_CACHE=cold empties the system's cache before each copy instead, and
# lets cp find the folder's entries in memory, as the program's scan leaves
# them: the copies from the disk); the check against reading the copies
# back with `cat` once what memory held of them is dropped. Both sides of
# each comparison start alike: the writeback of the run before drained (the
# system's Dirty and Writeback under a megabyte), every file of the source in
# memory (unless BENCH_CACHE=cold), and, as root, the copies made onto a new
# file system of their own. Every round's ratio is printed; where they
# spread by more than a quarter, up to as many rounds again are run.
# Unwritten: the most
# of the system's Dirty and Writeback beyond what there was before the run.
# The source in memory: the share of a sample of its files that memory still
# holds after the program's run, and after cp's.
# Memory: the peak resident size of the whole process (/usr/bin/time), beyond
# that of the empty run, per file, less the names' own bytes. Medians are printed with the spread
# (smallest and largest of the rounds).
#
# Run as root, the folders live on an ext4 file system of their own, made
# anew with mkfs.ext4's defaults in WORK_FOLDER/tavro-bench.img, and each copy
# goes onto another one made anew for it in WORK_FOLDER/tavro-target.img,
# both mounted through loop devices that read and write past the cache, as a
# disk of its own would (BENCH_LOOP=cached lets the images' files be cached as well;
# BENCH_FS=folder uses WORK_FOLDER as it is; TAVRO_PROGRAM names another
# build of the program to measure; BENCH_NAMES=program has cp make names as
# long as the program's, from a folder of links to the same files so named,
# where it makes the source's names otherwise). A file
# system with a history weighs on some copies more than on others: on this
# machine's ext4 without a journal, which looks into the inode table for each
# inode it hands out, files were made up to twenty times slower in some
# folders than in others.
set -u
top=$(cd "$(dirname "$0")/.." && pwd)
program=${TAVRO_PROGRAM:-$top/build/linux/src/tavro}
work=${1:-/var/tmp/tavro-bench}
small=${2:-100000}
large=${3:-4}
large_mb=${4:-256}
rounds=${5:-5}
fronts=${6:-terminal gtk}
copying=${BENCH_COPY:-yes}
cache=${BENCH_CACHE:-warm}
filesystem=${BENCH_FS:-image}
[ "$(id -u)" -eq 0 ] || filesystem=folder
[ "$cache" = warm ] || [ "$(id -u)" -eq 0 ] || { echo "BENCH_CACHE=cold needs root"; exit 1; }
[ -x "$program" ] || { echo "build it first: cmake --preset linux && cmake --build --preset linux"; exit 1; }
. "$top/tests/support/needed-tools.sh"
need tmux tmux perl perl xdotool xdotool xev x11-utils /usr/bin/time time bc bc python3 python3 fincore util-linux
[ "$filesystem" = image ] && need mkfs.ext4 e2fsprogs losetup mount
case " $fronts " in *" gtk "*)
  [ -n "${DISPLAY:-}" ] || { echo "the GTK runs need a display: run it under xvfb-run"; exit 1; }
esac
mkdir -p "$work"
work=$(cd "$work" && pwd)
export TZ=UTC GSETTINGS_BACKEND=memory NO_AT_BRIDGE=1
session=tavro-bench-$$
# A tmux server of its own, which takes nothing from another one that runs.
tmux() { command tmux -L "$session" "$@"; }
helpers=()
mounted=""
targets=""
cleanup() {
  tmux kill-server 2>/dev/null
  for pid in "${helpers[@]}"; do kill -- "$pid" 2>/dev/null; done
  rm -rf "$data/out" "$work/run" "$work/row" "$work/again"
  [ -n "$targets" ] && umount "$targets" && rm -f "$work/tavro-target.img"
  [ -n "$mounted" ] && umount "$mounted" && rm -f "$image"
}
trap cleanup EXIT
[ -n "${BENCH_DEBUG:-}" ] && trap - EXIT
data=$work
# Makes an ext4 file system in the image with room for the files (of 4 KiB
# each at least) and the bytes, its inode tables written at once (not in the
# background later), and mounts it on the folder through a loop device that
# reads and writes its file past the cache, as a disk of its own would: what
# was dropped from memory is read from the disk below (BENCH_LOOP=cached
# keeps the image's file in the cache as well).
new_file_system() {
  local image=$1 folder=$2 files=$3 bytes=$4
  rm -f "$image"
  truncate -s "$(( (files * 4096 + bytes) / 1048576 + 1024 ))M" "$image" &&
    mkfs.ext4 -q -F -N $((files + 10000)) -E lazy_itable_init=0,lazy_journal_init=0 "$image" &&
    mkdir -p "$folder" && mount -o loop "$image" "$folder" || return 1
  [ "${BENCH_LOOP:-direct}" = cached ] || losetup --direct-io=on "$(findmnt -n -o SOURCE "$folder")"
}
if [ "$filesystem" = image ]; then
  image=$work/tavro-bench.img
  data=$work/fs
  new_file_system "$image" "$data" $((small * 2)) $((large * (large_mb << 20) * 2)) || exit 1
  mounted=$data
fi

now() { date +%s.%N; }
seconds() { local start; start=$(now); "$@" >/dev/null 2>&1; echo "$(now) - $start" | bc; }

# Files with stamps spread over twenty years, in an order unlike that of
# their names; the same content in each file of a shape.
make_files() {
  local folder=$1 count=$2 bytes=$3
  [ -d "$folder" ] && [ "$(find "$folder" -maxdepth 1 -type f | wc -l)" -eq "$count" ] && return
  rm -rf "$folder"
  perl -e '
    my ($folder, $count, $bytes) = @ARGV;
    mkdir $folder or die "$folder: $!";
    srand(11);
    open(my $random, "<", "/dev/urandom") or die; binmode $random;
    my $chunk = ""; read($random, $chunk, $bytes < (1 << 20) ? $bytes : 1 << 20);
    for my $i (1 .. $count) {
      my $name = sprintf("%s/img_%07d.jpg", $folder, $i);
      open(my $file, ">", $name) or die "$name: $!"; binmode $file;
      for (my $left = $bytes; $left > 0; $left -= length $chunk) {
        read($random, $chunk, length $chunk) if $bytes > length $chunk;
        print $file substr($chunk, 0, $left < length $chunk ? $left : length $chunk);
      }
      close $file or die "$name: $!";
      my $time = 1100000000 + int(rand(630000000));
      utime($time + 3600, $time, $name) or die "$name: $!";
    }' "$folder" "$count" "$bytes" || exit 1
}

# Every copy goes into a new folder, as root on a file system made anew for
# it; without root a round's copies are removed when the next round starts.
copies=0
fresh_target() {
  copies=$((copies + 1))
  if [ "$filesystem" = image ]; then
    [ -n "$targets" ] && { umount "$targets" || exit 1; }
    targets=$work/targets
    new_file_system "$work/tavro-target.img" "$targets" $((small * 2)) $((large * (large_mb << 20) * 2)) || exit 1
    target=$targets/$copies
  else
    target=$data/out/$copies
  fi
  mkdir -p "$target"
}
# Both sides of a comparison start alike: the writeback of what came before
# drained, and the source's files all in memory, or none (BENCH_CACHE=cold).
settle() {
  [ "$cache" = warm ] && find "$1" -maxdepth 1 -type f -exec cat {} + >/dev/null
  # Two syncs: the first may leave what a loop device wrote into its file.
  sync; sync
  for _ in $(seq 600); do
    [ "$(awk '/^(Dirty|Writeback):/ { sum += $2 } END { print sum }' /proc/meminfo)" -lt 1024 ] && break
    sleep 0.1
  done
  [ "$cache" = warm ] || echo 3 >/proc/sys/vm/drop_caches
  # A virtual machine's disk may still be writing below what it reported
  # written: BENCH_REST seconds let it end, so that the side that comes
  # second in a round does not meet the first one's writes.
  sleep "${BENCH_REST:-0}"
}
# What memory holds of the files in the folder dropped, as the program's check
# finds its copies (the source's content stays in memory).
drop_folder() {
  python3 -c 'import os, sys
for entry in os.scandir(sys.argv[1]):
    fd = os.open(entry.path, os.O_RDONLY)
    os.posix_fadvise(fd, 0, 0, os.POSIX_FADV_DONTNEED)
    os.close(fd)' "$1"
}
seed_settings() {
  rm -rf "$work/run"; mkdir -p "$work/run/config/Tavro"
  printf '[Tavro]\nSourcePath=%s/\nTargetPath=%s/\n' "$1" "$target" >"$work/run/config/Tavro/settings.ini"
  # A file browser that opens nothing, so the run ends without a box where
  # none is installed.
  mkdir -p "$work/run/data/applications"
  printf '[Desktop Entry]\nType=Application\nName=None\nExec=true %%f\nMimeType=inode/directory;\n' \
    >"$work/run/data/applications/tavro-bench-browser.desktop"
  printf '[Default Applications]\ninode/directory=tavro-bench-browser.desktop\n' >"$work/run/config/mimeapps.list"
}

# Waits until the file holds the text (a fixed string), for as long as the
# run takes: false only when the run has ended without showing it.
wait_text() {
  until grep -qaF -- "$2" "$1" 2>/dev/null; do
    if grep -qaF "EXIT=" "$1" 2>/dev/null; then
      grep -qaF -- "$2" "$1" && return 0  # both came at once
      echo "never shown: $2" >&2
      return 1
    fi
    sleep 0.02
  done
}
# When the terminal first showed the text: the time of the chunk of output
# that completed it.
time_of_text() {
  local at
  at=$(grep -boaF -- "$1" "$work/run/raw" | head -n 1 | cut -d: -f1)
  [ -n "$at" ] || return 0  # never shown: no time
  awk -v end=$((at + ${#1})) '$1 >= end { print $2; exit }' "$work/run/times"
}

# The most of the system's unwritten data (Dirty and Writeback, KiB) while a
# run goes, beyond what there was before it: sampled every 50 ms into a file.
watch_unwritten() {
  local base
  base=$(awk '/^(Dirty|Writeback):/ { sum += $2 } END { print sum }' /proc/meminfo)
  echo 0 >"$work/run/unwritten"
  (while :; do
     awk -v base="$base" -v file="$work/run/unwritten" '/^(Dirty|Writeback):/ { sum += $2 }
       END { getline most <file; close(file); if (sum - base > most) print sum - base >file }' /proc/meminfo
     sleep 0.05
   done) &
  helpers+=("$!")
}
stop_watching() { kill "${helpers[@]}" 2>/dev/null; helpers=(); }

# One run in the terminal, typed in tmux: prints "SCAN COPY PEAK_KB TAIL
# CHECK UNWRITTEN_KB". The copy runs from the answer at the clear prompt until
# the check of the copies begins ("Verify File No" in the line), its tail
# from when the line says the copies are being written to the disk until
# then; the check from then until the program has ended.
run_terminal() {
  local source=$1 again=${2:-} keys_at scan_at prompt_at raw=$work/run/raw
  [ -n "$again" ] || fresh_target
  seed_settings "$source"; settle "$source"
  [ -z "$again" ] || drop_folder "$target"
  tmux new-session -d -s "$session" -x 200 -y 50 \
    "while [ ! -e $work/run/go ]; do sleep 0.02; done;
     env -u DISPLAY -u WAYLAND_DISPLAY XDG_CONFIG_HOME=$work/run/config XDG_DATA_HOME=$work/run/data /usr/bin/time -f %M -o $work/run/peak $program;
     echo EXIT=\$?; sleep 600"
  # Every chunk of output the terminal gets, with the time it came (no '%':
  # tmux passes the command through strftime).
  tmux pipe-pane -t "$session" -o "exec perl -MTime::HiRes=time -e '
    open(R, \">>\", \"$raw\"); open(T, \">>\", \"$work/run/times\"); R->autoflush(1); T->autoflush(1);
    my \$n = 0; while (my \$k = sysread(STDIN, my \$b, 65536)) { print R \$b; \$n += \$k; print T \"\$n \", time, \"\\n\" }'"
  touch "$work/run/go"
  wait_text "$raw" "Folder [$source/]:" || return 1
  sleep 0.3
  keys_at=$(now); tmux send-keys -t "$session" Enter
  wait_text "$raw" "Folder [$target/]:" || return 1
  scan_at=$(time_of_text "Auswahl Ziel Verzeichnis")
  sleep 0.3; tmux send-keys -t "$session" Enter
  wait_text "$raw" "(Enter: Yes)" || return 1
  sleep 0.3
  watch_unwritten
  prompt_at=$(now); tmux send-keys -t "$session" "${again:-$answer}"
  wait_text "$raw" "EXIT=" || return 1
  stop_watching
  grep -qaF "EXIT=0" "$raw" || { echo "the program failed" >&2; return 1; }
  local ended_at writing_at verify_at
  ended_at=$(time_of_text "EXIT=")
  writing_at=$(time_of_text "Writing the copies to the disk")
  verify_at=$(time_of_text "Verify File No: ")
  [ -n "$verify_at" ] || verify_at=$ended_at
  [ -n "$writing_at" ] || writing_at=$verify_at
  echo "$(echo "$scan_at - $keys_at" | bc) $(echo "$verify_at - $prompt_at" | bc) $(cat "$work/run/peak")" \
    "$(echo "$verify_at - $writing_at" | bc) $(echo "$ended_at - $verify_at" | bc) $(cat "$work/run/unwritten")"
  tmux kill-session -t "$session"
}

# The window of that name, once it is there, for as long as the program runs.
find_window() {
  while kill -0 "$pid" 2>/dev/null; do
    xdotool search --name "$1" 2>/dev/null | head -n 1 | grep . && return 0
    sleep 0.02
  done
  echo "no window: $1" >&2; return 1
}
press() { xdotool windowfocus --sync "$1" 2>/dev/null; sleep 0.3; }

# One run through the GTK windows: prints "SCAN COPY PEAK_KB TAIL CHECK
# UNWRITTEN_KB" (the tail not told: 0). The target browser's time is that of
# its mapping, as the X server told it; the check begins when the window's
# title first reads "Verify File No".
run_gtk() {
  local source=$1 window keys_at mapped prompt_at pid
  fresh_target; seed_settings "$source"; settle "$source"
  # The X server's word on each window mapped, with the time it came (in a
  # session of its own, so that both processes of the pipe end together).
  setsid bash -c "stdbuf -oL xev -root -event substructure 2>/dev/null |
    perl -MTime::HiRes=time -ne 'BEGIN { \$| = 1 } printf \"%.6f %s\", time, \$_ if /^MapNotify/ .. /^\$/'" \
    >"$work/run/maps" &
  helpers+=("-$!")
  sleep 0.2
  XDG_CONFIG_HOME=$work/run/config XDG_DATA_HOME=$work/run/data /usr/bin/time -f %M -o "$work/run/peak" "$program" \
    >"$work/run/log" 2>&1 </dev/null &
  pid=$!
  window=$(find_window '^Auswahl Quell Verzeichnis $') || return 1
  # The browser lists the folder in the background; a person looks first.
  press "$window"; sleep 2
  keys_at=$(now); xdotool key --clearmodifiers Return
  window=$(find_window '^Auswahl Ziel Verzeichnis $') || return 1
  mapped=$(awk -v id="$(printf 'window 0x%x,' "$window")" 'index($0, id) { print $1; exit }' "$work/run/maps")
  press "$window"; xdotool key --clearmodifiers Return
  window=$(find_window '^\?!$') || return 1
  press "$window"
  watch_unwritten
  prompt_at=$(now); xdotool key --clearmodifiers "$key"
  local verify_at=""
  [ "$copying" = yes ] && find_window "^Verify File No: " >/dev/null && verify_at=$(now)
  wait "$pid" || { echo "the program failed" >&2; return 1; }
  local ended_at; ended_at=$(now)
  stop_watching
  [ -n "$verify_at" ] || verify_at=$ended_at
  echo "$(echo "${mapped:-$(now)} - $keys_at" | bc) $(echo "$verify_at - $prompt_at" | bc) $(cat "$work/run/peak")" \
    "0 $(echo "$ended_at - $verify_at" | bc) $(cat "$work/run/unwritten")"
  kill -- "${helpers[@]}" 2>/dev/null; helpers=()
}

# Median, smallest and largest of the numbers on standard input.
spread() { sort -g | awk '{ v[NR] = $1 } END { m = NR % 2 ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2;
  printf "%.3f (%.3f-%.3f)", m, v[1], v[NR] }'; }

# Yes at the clear prompt (the target is empty), or Cancel: no copy.
answer=Enter key=Return
[ "$copying" = yes ] || answer=Escape key=Escape
shapes="small"
[ "$large" -gt 0 ] && shapes="small large"
make_files "$data/empty" 0 0
make_files "$data/small" "$small" 1024
[ "$large" -gt 0 ] && make_files "$data/large" "$large" $((large_mb << 20))
# For cp under BENCH_NAMES=program: each shape's files linked again under a
# name as long as the copy's ("000001_2026_12_13_10_30_img_0000001.jpg"), in a
# folder of its own, so that cp makes a folder of names as long as the
# program's; it otherwise makes the shorter names of the source.
named_like_copies() {
  rm -rf "$1-named"
  perl -e '
    my ($folder, $named) = @ARGV;
    mkdir $named or die "$named: $!";
    opendir(my $dir, $folder) or die; my @names = sort grep { !/^\./ } readdir $dir;
    my $digits = length(scalar(@names) - 1); $digits = 5 if $digits < 5;
    my $place = 0;
    link("$folder/$_", sprintf("%s/%0*d_2026_12_13_10_30_%s", $named, $digits, $place++, $_)) or die "$_: $!" for @names;
    ' "$1" "$1-named" || exit 1
}
if [ "${BENCH_NAMES:-source}" = program ]; then
  for shape in $shapes; do named_like_copies "$data/$shape"; done
fi
# Every folder read once, its files' content included, before the first
# round, so that no run reads from the disk (unless BENCH_CACHE=cold).
for shape in $shapes; do find "$data/$shape" -maxdepth 1 -type f -exec cat {} + >/dev/null; done
# And each front end started once, so that its first run does not load what
# the others find loaded.
for front in $fronts; do "run_$front" "$data/empty" >"$work/row" || exit 1; done
results=$work/results
: >"$results"
# How much of the folder's content is in memory: the share of a thousand of
# its files, taken at random, of which memory holds a page.
resident() {
  find "$1" -maxdepth 1 -type f | shuf -n 1000 | xargs -r -d '\n' fincore -n -o PAGES |
    awk '{ n++; if ($1 > 0) held++ } END { printf "%.0f", n ? 100 * held / n : 0 }'
}

# The program's run and the tools' over the same folder; every other round
# the tools go first.
measure() {
  local front=$1 shape=$2 round=$3 found copied=0 read_back=0 kept kept_cp=0 again=0 read_both=0
  if [ $((round % 2)) -eq 0 ]; then
    "run_$front" "$data/$shape" >"$work/row" || exit 1
    kept=$(resident "$data/$shape")
    [ "$front" = terminal ] && [ "$copying" = yes ] && again=$(second_run "$shape")
  fi
  found=$(seconds find "$data/$shape" -maxdepth 1 -type f -printf '%T@ %A@ %B@ %f\n')
  if [ "$copying" = yes ]; then
    fresh_target
    settle "$data/$shape"
    [ "$cache" = warm ] || find "$data/$shape" -maxdepth 1 -type f -printf '%T@ %A@ %B@ %f\n' >/dev/null
    from=$data/$shape
    [ "${BENCH_NAMES:-source}" = program ] && from=$data/$shape-named
    copied=$(seconds sh -c 'cp --preserve=mode,timestamps -r "$1/." "$2" && sync -f "$2"' cp "$from" "$target")
    kept_cp=$(resident "$data/$shape")
    # The copies read back from the disk, as the program's check reads them:
    # what memory holds of them dropped first, their names in memory.
    drop_folder "$target"
    read_back=$(seconds sh -c 'find "$1" -maxdepth 1 -type f -exec cat {} + >/dev/null' sh "$target")
    # And the source with them, as a second run reads both.
    settle "$data/$shape"
    drop_folder "$target"
    read_both=$(seconds sh -c 'find "$1" "$2" -maxdepth 1 -type f -exec cat {} + >/dev/null' sh "$data/$shape" "$target")
  fi
  if [ $((round % 2)) -eq 1 ]; then
    "run_$front" "$data/$shape" >"$work/row" || exit 1
    kept=$(resident "$data/$shape")
    [ "$front" = terminal ] && [ "$copying" = yes ] && again=$(second_run "$shape")
  fi
  read -r scan copy peak tail check unwritten <"$work/row"
  echo "$front $shape $(echo "$scan - $scan0" | bc) $found $(echo "$copy - $copy0" | bc) $copied $((peak - peak0))" \
    "$tail $check ${read_back:-0} $unwritten $kept $kept_cp $again $read_both" | tee -a "$results" >&2
}
# The program run again into the target it has just filled, every copy kept:
# the seconds from No at the clear prompt until it has ended (the copy and
# the check, which has nothing left to read).
second_run() {
  local first; first=$(cat "$work/row")
  run_terminal "$data/$1" n >"$work/again" || exit 1
  echo "$first" >"$work/row"
  read -r _ copy _ _ check _ <"$work/again"
  echo "$copy + $check" | bc
}
# The worst spread of a ratio over the rounds so far: its largest over its
# smallest, the copy's and the check's, of every front end and shape.
widest() {
  awk '{ for (i = 0; i < 2; i++) { c = i ? ($10 > 0 ? $9 / $10 : 1) : $5 / $6; k = $1 " " $2 " " i
         if (!(k in lo) || c < lo[k]) lo[k] = c; if (c > hi[k]) hi[k] = c } }
       END { w = 1; for (k in lo) if (lo[k] > 0 && hi[k] / lo[k] > w) w = hi[k] / lo[k]; print w }' "$results"
}
round=0
while [ "$round" -lt "$rounds" ] ||
      { [ "$copying" = yes ] && [ "$round" -lt $((rounds * 2)) ] && [ "$(echo "$(widest) > 1.25" | bc)" -eq 1 ]; }; do
  round=$((round + 1))
  rm -rf "$data/out"
  for front in $fronts; do
    "run_$front" "$data/empty" >"$work/row" || exit 1
    read -r scan0 copy0 peak0 _ <"$work/row"
    for shape in $shapes; do measure "$front" "$shape" "$round"; done
  done
done

# The names' own bytes, as the list keeps them (each with its end byte).
name_bytes() { find "$1" -maxdepth 1 -type f -printf '%f\n' | wc -c; }
printf '\n%-9s %-6s %-10s %-22s %-22s %-6s\n' "front" "shape" "phase" "program (s)" "tool (s)" "ratio"
for front in $fronts; do
  for shape in $shapes; do
    rows=$(grep "^$front $shape " "$results")
    count=$(find "$data/$shape" -maxdepth 1 -type f | wc -l)
    printf '%-9s %-6s %-10s %-22s %-22s %s\n' "$front" "$shape" "scan+order" \
      "$(echo "$rows" | awk '{ print $3 }' | spread)" "$(echo "$rows" | awk '{ print $4 }' | spread)" \
      "$(echo "$rows" | awk '{ print $3 / $4 }' | spread)"
    if [ "$copying" = yes ]; then
      printf '%-9s %-6s %-10s %-22s %-22s %s\n' "$front" "$shape" "copy" \
        "$(echo "$rows" | awk '{ print $5 }' | spread)" "$(echo "$rows" | awk '{ print $6 }' | spread)" \
        "$(echo "$rows" | awk '{ print $5 / $6 }' | spread)"
      echo "$front $shape: the copy's ratio in each round: $(echo "$rows" | awk '{ printf "%.2f ", $5 / $6 }')"
      [ "$front" = terminal ] && printf '%-9s %-6s %-10s %-22s %-22s %s\n' "$front" "$shape" "second run" \
        "$(echo "$rows" | awk '{ print $14 }' | spread)" "$(echo "$rows" | awk '{ print $15 }' | spread)" \
        "$(echo "$rows" | awk '{ print ($15 > 0 ? $14 / $15 : 0) }' | spread)"
      printf '%-9s %-6s %-10s %-22s %-22s %s\n' "$front" "$shape" "check" \
        "$(echo "$rows" | awk '{ print $9 }' | spread)" "$(echo "$rows" | awk '{ print $10 }' | spread)" \
        "$(echo "$rows" | awk '{ print ($10 > 0 ? $9 / $10 : 0) }' | spread)"
      echo "$front $shape: the tail after the last copy (the flush): $(echo "$rows" | awk '{ print $8 }' | spread) s," \
        "that is $(echo "$rows" | awk '{ print ($5 > 0 ? 100 * $8 / $5 : 0) }' | spread) % of the copy;" \
        "unwritten at most $(echo "$rows" | awk '{ print $11 / 1024 }' | spread) MiB;" \
        "the source in memory after the run: $(echo "$rows" | awk '{ print $12 }' | spread) %," \
        "after cp: $(echo "$rows" | awk '{ print $13 }' | spread) %"
    fi
    [ "$shape" = small ] || continue
    names=$(name_bytes "$data/$shape")
    echo "$front: peak memory beyond the empty run, per file, less the names:" \
      "$(echo "$rows" | awk -v n="$count" -v b="$names" '{ print ($7 * 1024 - b) / n }' | spread) bytes"
  done
done
