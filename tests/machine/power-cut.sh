#!/bin/bash
# The real Linux program in a test machine of its own (qemu, Debian's kernel,
# busybox), copying onto a virtual disk whose power is cut during the run:
#   power-cut.sh PROGRAM WORK [FS:MOMENT...]
# FS: ext4 (mounted with commit=1), vfat (FAT32), exfat, made on the host and
# written by the machine's own kernel. MOMENT: copy-early, copy-middle,
# copy-late (a fifth, a half, nine tenths of the files shown), flush (the
# copies being written to the disk at the end), check (the copies being read
# back), done (the end line shown). Every case by default, two machines at a
# time. After each cut the disk is read on the host: every copy under its
# final name must be its source byte for byte; hidden temporary copies may
# stay. Once the check has begun, and after the end line, every copy must be
# there. WORK (under the build folder) holds the machine, the source and each
# case's disk, serial log and result.
set -u
program=$1 work=$2
shift 2
here=$(cd "$(dirname "$0")" && pwd)
. "$here/../support/needed-tools.sh"
[ "$(id -u)" -eq 0 ] ||
  { echo "FAILED: the power-cut machine needs root: it mounts the disks on loop devices and through FUSE after each cut"; exit 1; }
need qemu-system-x86_64 qemu-system-x86 busybox busybox-static cpio cpio modprobe kmod perl perl-base \
  mkfs.ext4 e2fsprogs mkfs.vfat dosfstools mkfs.exfat exfatprogs mount mount losetup mount \
  mountpoint util-linux fusefat fusefat mount.exfat-fuse exfat-fuse cmp diffutils
# The machine's first process runs before any library is there.
busybox=$(command -v busybox)
ldd "$busybox" >/dev/null 2>&1 &&
  { echo "FAILED: $busybox is not static (install the Debian package busybox-static)"; exit 1; }
kernel=$(ls -v /boot/vmlinuz-*-amd64 2>/dev/null | tail -n 1)
version=${kernel#/boot/vmlinuz-}
[ -n "$kernel" ] && [ -r "$kernel" ] && [ -d "/lib/modules/$version" ] ||
  { echo "FAILED: missing: a Debian kernel and its modules (install the Debian package linux-image-amd64)"; exit 1; }

files=1000 size=32768 video=$((24 << 20))
cases=("$@")
[ ${#cases[@]} -eq 0 ] && for fs in ext4 vfat exfat; do
  for moment in copy-early copy-middle copy-late flush check "done"; do cases+=("$fs:$moment"); done
done
started=$SECONDS
# Machines and mounts that a stopped run left behind end with it.
cleanup() {
  local dir
  for dir in "$work"/*/; do
    [ -f "$dir/machine.pid" ] && kill -9 "$(cat "$dir/machine.pid")" 2>/dev/null
    mountpoint -q "$dir/mounted" 2>/dev/null && umount "$dir/mounted"
    [ -f "$dir/disk.img" ] && losetup -j "$dir/disk.img" -O NAME -n | xargs -r -n 1 losetup -d
  done
}
trap cleanup EXIT
rm -rf "$work" && mkdir -p "$work" || exit 1

# The source, as a camera's card holds it: photos of one size and, taken
# last, a video, each of its own content, one a minute from 2020-01-01 00:01
# UTC, on an ext4 disk of its own that the machine mounts read-only. The
# video keeps the flush at the end longer than a redraw of the screen.
source=$work/source
mkdir "$source" && perl -e '
  my ($folder, $count, $size, $video) = @ARGV;
  for my $i (1 .. $count) {
    my $name = sprintf("%s/f%05d.bin", $folder, $i);
    my $bytes = $i == $count ? $video : $size;
    open(my $file, ">", $name) or die "$name: $!";
    print $file substr(join("", map { sprintf("%05d:%07d\n", $i, $_) } 0 .. $bytes / 14), 0, $bytes);
    close($file) or die "$name: $!";
    my $stamp = 1577836800 + $i * 60;
    utime($stamp, $stamp, $name) or die "$name: $!";
  }' "$source" $files $size $video || { echo "FAILED: cannot make the source files"; exit 1; }
mkfs.ext4 -q -F -d "$source" "$work/source.img" $(((files * size + video) / 1024 * 2 + 16384))K >/dev/null ||
  { echo "FAILED: cannot make the source disk"; exit 1; }

# The machine: busybox, the program with the libraries it loads, the modules
# of the disks and file systems, and the first process.
root=$work/root
mkdir -p "$root"/{bin,lib/modules,proc,sys,dev,root}
cp "$busybox" "$root/bin/busybox" && cp "$program" "$root/bin/tavro" && install -m 755 "$here/guest-init.sh" "$root/init" ||
  { echo "FAILED: cannot fill the machine"; exit 1; }
for library in $(ldd "$program" | grep -o '/[^ ]*'); do
  mkdir -p "$root${library%/*}" && cp -L "$library" "$root$library" || { echo "FAILED: cannot copy $library"; exit 1; }
done
for module in virtio_pci virtio_blk virtio_rng ext4 vfat exfat nls_cp437 nls_ascii nls_utf8; do
  modprobe -S "$version" --show-depends "$module" >"$work/depends" || { echo "FAILED: no module $module in $version"; exit 1; }
  for file in $(awk '$1 == "insmod" { print $2 }' "$work/depends"); do
    grep -qxF "${file##*/}" "$root/modules" 2>/dev/null && continue
    cp "$file" "$root/lib/modules/" && echo "${file##*/}" >>"$root/modules"
  done
done
(cd "$root" && find . | cpio -o -H newc -R 0:0 --quiet) >"$work/machine.cpio" ||
  { echo "FAILED: cannot pack the machine"; exit 1; }

# The names the copies must have: their position, then their stamp (the
# write time; the machine's local time is UTC).
for i in $(seq $files); do
  printf '%05d_%s_f%05d.bin\n' $((i - 1)) "$(TZ=UTC date -d "@$((1577836800 + i * 60))" +%Y_%m_%d_%H_%M)" "$i"
done >"$work/expected"
[ "$(wc -l <"$work/expected")" -eq $files ] || { echo "FAILED: cannot compute the names"; exit 1; }

# One case: a fresh disk, the machine booted, the program answered as a
# person would, the power cut at the moment, then the disk read on the host.
# Writes one line to the case's result file:
#   FS MOMENT FINAL WHOLE EMPTY PARTIAL TEMPORARIES OTHERS | seen at the cut
run_case() {
  local fs=${1%%:*} moment=${1#*:} dir=$work/${1/:/-}
  local disk=$dir/disk.img log=$dir/serial.log
  mkdir -p "$dir" && truncate -s 1G "$disk" || return 1
  case $fs in
    # A new disk's defaults; its tables written now, not by the machine
    # while the copy runs.
    ext4) mkfs.ext4 -q -F -E lazy_itable_init=0,lazy_journal_init=0 "$disk" ;;
    vfat) mkfs.vfat -F 32 "$disk" >/dev/null ;;
    exfat) mkfs.exfat "$disk" >/dev/null ;;
    *) echo "unknown file system $fs" >"$dir/result"; return 1 ;;
  esac || { echo "cannot make the $fs disk" >"$dir/result"; return 1; }
  : >"$log"
  mkfifo "$dir/serial.in" "$dir/serial.out" "$dir/monitor.in" "$dir/monitor.out"
  qemu-system-x86_64 -nodefaults -no-user-config -display none -accel tcg -m 512 -smp 1 -no-reboot \
    -kernel "$kernel" -initrd "$work/machine.cpio" -append "console=ttyS0 quiet panic=-1 tavro.fs=$fs" \
    -pidfile "$dir/machine.pid" -chardev pipe,id=console,path="$dir/serial" -serial chardev:console -monitor pipe:"$dir/monitor" \
    -drive file="$disk",format=raw,if=virtio,cache=writeback,throttling.bps-write=$((10 << 20)) \
    -drive file="$work/source.img",format=raw,if=virtio,readonly=on -device virtio-rng-pci \
    2>"$dir/qemu.err" &
  local machine=$! begun=$SECONDS
  # Read and written on both ends, the pipes never block or end.
  cat <>"$dir/serial.out" >"$log" &
  local reader=$!
  cat <>"$dir/monitor.out" >"$dir/monitor.log" &
  local monitor=$!
  exec {console}<>"$dir/serial.in" {control}<>"$dir/monitor.in"
  local seen="" result="" copying=0
  # The screen's newest line: what follows the last carriage return.
  newest() { local tail; tail=$(tail -c 400 "$log" | tr -d '\n'); tail=${tail##*$'\r'}; echo "${tail%$'\e[K'}"; }
  # Waits for text on the console, 150 s at most.
  wait_for() {
    local deadline=$((SECONDS + 150))
    until tr '\r' '\n' <"$log" | grep -qF -- "$1"; do
      [ $SECONDS -lt $deadline ] && kill -0 $machine 2>/dev/null || { result="the console never showed: $1"; return 1; }
      sleep 0.1
    done
  }
  # Waits until the newest line shows the moment, looked at every 20 ms (the
  # program redraws it every 200 ms), and cuts the power at once.
  cut_at() {
    local line number share=1 deadline=$((SECONDS + 150))
    case $moment in
      copy-early) share=$((files / 5)) ;; copy-middle) share=$((files / 2)) ;; copy-late) share=$((files * 9 / 10)) ;;
      check) share=2 ;;
    esac
    while :; do
      line=$(newest)
      number=$(expr "$line" : '.*File No: \([0-9]*\) of')
      case $moment:$line in
        copy-*:*"Copy File No: "*) [ "${number:-0}" -ge "$share" ] && break ;;
        flush:*"Copy File No: "*"Writing the copies to the disk"*) break ;;
        # A flush shorter than a redraw is not seen: cut as soon as it is over.
        flush:*"Verify File No: "*) line="$line (the flush was not seen)"; break ;;
        # Read back only once all copies are on the disk.
        check:*"Verify File No: "*) [ "${number:-0}" -ge "$share" ] && break ;;
        done:*) grep -qa '^Done: ' "$log" && break ;;
      esac
      [ "$moment" != "done" ] && grep -qa -e '^Done: ' -e 'MACHINE: EXIT' "$log" &&
        { result="the run ended before the moment"; return 1; }
      [ $SECONDS -lt $deadline ] && kill -0 $machine 2>/dev/null || { result="the moment never came"; return 1; }
      sleep 0.02
    done
    seen=${line#\[*\] }
    [ "$moment" = "done" ] && seen=$(grep -a '^Done: ' "$log" | tail -n 1 | tr -d '\r')
  }
  # The source and the target offered are the remembered ones; the target
  # is new, so it is not emptied.
  wait_for "MACHINE: ready" && wait_for "Folder [/source/]:" && printf '\r' >&$console &&
    wait_for "Folder [/target/]:" && printf '\r' >&$console &&
    wait_for "(Enter: Yes)" && printf 'n' >&$console && copying=$SECONDS && cut_at
  echo quit >&$control
  echo "asked after $((copying - begun)) s, cut after $((SECONDS - copying)) s more" >"$dir/times"
  local deadline=$((SECONDS + 30))
  while kill -0 $machine 2>/dev/null && [ $SECONDS -lt $deadline ]; do sleep 0.1; done
  kill -9 $machine 2>/dev/null && result=${result:-"the machine did not stop at quit"}
  wait $machine 2>/dev/null
  rm -f "$dir/machine.pid"
  kill $reader $monitor 2>/dev/null
  exec {console}>&- {control}>&-
  if [ -n "$result" ]; then
    # What the machine said of itself, else the console's last line.
    local said
    said=$(tr -d '\r' <"$log" | grep -a '^MACHINE: ' | grep -v 'not loaded' | tail -n 1)
    echo "$result; the console: ${said:-$(tr '\r' '\n' <"$log" | grep -a . | tail -n 1)}" >"$dir/result"
    return 1
  fi
  read_disk "$fs" "$moment" "$dir" "$seen" >"$dir/result"
}

# Reads the disk after the cut on the host, as a person's computer mounts it
# next: ext4 on a loop device, its journal replayed; FAT and exFAT through
# FUSE (the host's kernel has no vfat), read-only.
read_disk() {
  local fs=$1 moment=$2 dir=$3 seen=$4 mounted=$3/mounted loop=""
  mkdir -p "$mounted"
  case $fs in
    ext4) mount -o loop "$dir/disk.img" "$mounted" ;;
    vfat) fusefat -o ro "$dir/disk.img" "$mounted" >/dev/null 2>&1 ;;
    # exfat-fuse wants a block device.
    exfat) loop=$(losetup -f -r --show "$dir/disk.img") && mount.exfat-fuse -o ro "$loop" "$mounted" >/dev/null 2>&1 ;;
  esac || { echo "cannot mount the $fs disk after the cut"; return 1; }
  local final=0 whole=0 empty=0 partial=0 temporaries=0 others=0 name own bad=""
  local -A expected
  while IFS= read -r name; do expected[${name:23}]=$name; done <"$work/expected"
  while IFS= read -r name; do
    if [[ $name =~ ^[0-9]{5}_[0-9]{4}(_[0-9]{2}){4}_(.*)$ ]]; then
      final=$((final + 1))
      own=${BASH_REMATCH[2]}
      if [ "$name" != "${expected[$own]:-}" ]; then
        partial=$((partial + 1)) bad="$bad $name(misnamed)"
      elif [ ! -s "$mounted/$name" ]; then
        empty=$((empty + 1))
      elif cmp -s "$mounted/$name" "$source/$own"; then
        whole=$((whole + 1))
      else
        partial=$((partial + 1))
      fi
    elif [[ $name =~ ^\.tavro-copy-[A-Za-z0-9]{12}$ ]]; then
      temporaries=$((temporaries + 1))
    elif [ "$name" != lost+found ]; then
      others=$((others + 1)) bad="$bad $name"
    fi
  done < <(ls -A "$mounted")
  umount "$mounted"
  [ -n "$loop" ] && losetup -d "$loop"
  echo "$fs $moment $final $whole $empty $partial $temporaries $others | $seen${bad:+ | not copies:$bad}" |
    cut -c 1-400
}

# Two machines at a time: the machine has two cores.
for case in "${cases[@]}"; do
  while [ "$(jobs -rp | wc -l)" -ge 2 ]; do wait -n; done
  run_case "$case" &
done
wait

failures=()
printf '%-6s %-12s %6s %6s %6s %8s %12s  %s\n' system cut final whole empty partial temporaries "shown at the cut"
for case in "${cases[@]}"; do
  dir=$work/${case/:/-}
  read -r fs moment final whole empty partial temporaries others rest <"$dir/result" 2>/dev/null
  if ! [[ ${final:-} =~ ^[0-9]+$ ]]; then
    failures+=("$case: $(cat "$dir/result" 2>/dev/null)")
    continue
  fi
  printf '%-6s %-12s %6s %6s %6s %8s %12s  %s\n' "$fs" "$moment" "$final" "$whole" "$empty" "$partial" "$temporaries" \
    "${rest#| }"
  # Under its final name only a whole copy, and nothing but copies.
  [ "$whole" -eq "$final" ] && [ "$others" -eq 0 ] ||
    failures+=("$case: $empty empty and $partial partial copies under their final names, $others other files")
  # The check reads the copies back once all are on the disk.
  if [ "$moment" = check ] || [ "$moment" = "done" ]; then
    [ "$whole" -eq $files ] || failures+=("$case: $whole of $files copies on the disk after they were all written")
  fi
done
echo "$files files ($((files - 1)) of $size bytes, one of $video), ${#cases[@]} cuts in $((SECONDS - started)) s"
for failure in "${failures[@]}"; do echo "FAILED: $failure"; done
[ ${#failures[@]} -eq 0 ] || exit 1
echo "PASSED: power cut"
