#!/bin/sh
# Installs the Debian packages Tavro needs, where any is missing:
#   install-deps.sh run   what building, running and packing the Linux program
#                         needs, no more (tools/run.sh);
#   install-deps.sh       that, and what the tests, the Windows builds and their
#                         runs under Wine, the package checks and the
#                         benchmarks need (tools/test-all.sh, CI).
# Runs as root (or through sudo when it is there), without input.
set -e
# dpkg-buildflags (dpkg-dev) gives the program's build flags; cpack reads the
# program's libraries with file and dpkg-shlibdeps; libxxhash-dev has the
# header whose code the copies' checksums are (the Windows programs compile
# it in too: Debian has no mingw build of it).
program_packages="cmake ninja-build g++ pkg-config libgtk-3-dev libedit-dev libxxhash-dev dpkg-dev file"
# What the tests, tools and benchmarks call, by the package that has it
# (dpkg -S); minimal Debian (debootstrap minbase) lacks most of them:
#   gcc: cc for the end-to-end runs' slow disk; mount: mount, umount, losetup;
#   e2fsprogs: mkfs.ext4; procps: pgrep, pkill; util-linux: unshare, setpriv,
#   flock, setsid; python3, python3-fusepy: the tests' FUSE view; fuse3:
#   fusermount3; bindfs, exfat-fuse (mount.exfat-fuse), exfatprogs
#   (mkfs.exfat), fusefat, dosfstools (mkfs.vfat): file systems of the tests'
#   own; strace; dbus: dbus-daemon, dbus-run-session, dbus-monitor; locales:
#   the locale sources localedef makes Japanese from, for Wine's code page
#   932; xvfb, xauth: Xvfb, xvfb-run; xdotool; x11-utils: xprop, xev;
#   imagemagick: import, convert, identify, compare; fonts-dejavu-core: the
#   terminal's picture; librsvg2-bin: rsvg-convert; time: /usr/bin/time;
#   diffutils: cmp; the power-cut machine: qemu-system-x86
#   (qemu-system-x86_64), linux-image-amd64 (its kernel and modules in /boot
#   and /lib/modules), kmod (modprobe), busybox-static (busybox), cpio.
test_packages="googletest libgtest-dev libbenchmark-dev
  g++-mingw-w64-x86-64-posix g++-mingw-w64-i686-posix binutils-mingw-w64 wine64
  xvfb xauth xdotool imagemagick fonts-dejavu-core librsvg2-bin tmux perl time bc x11-utils
  lintian desktop-file-utils appstream unzip man-db
  gcc mount e2fsprogs procps util-linux python3 python3-fusepy fuse3
  bindfs exfat-fuse exfatprogs fusefat dosfstools strace dbus locales diffutils
  qemu-system-x86 linux-image-amd64 kmod busybox-static cpio
  qemu-user-static wine32:i386"
case "${1:-all}" in
  run) packages=$program_packages ;;
  all) packages="$program_packages $test_packages" ;;
  *) echo "usage: $0 [run]" >&2; exit 2 ;;
esac
sudo=""
[ "$(id -u)" -ne 0 ] && sudo=sudo
# The shipped 32-bit program runs under Debian's 32-bit Wine loader.
if [ "${1:-all}" = all ]; then
  dpkg --print-foreign-architectures | grep -qx i386 || $sudo dpkg --add-architecture i386
fi
missing=""
for package in $packages; do
  dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed" || missing="$missing $package"
done
[ -z "$missing" ] && exit 0
echo "Installing:$missing"
$sudo apt-get update -qq
DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends $missing </dev/null
