#!/bin/busybox sh
# The test machine's first process: the target disk (vda) mounted as the
# kernel command line says (tavro.fs=ext4, vfat or exfat), the source disk
# (vdb) read-only, and the program run on the serial console, whose terminal
# the host types into. Lines of its own begin with "MACHINE:".
/bin/busybox --install -s /bin
export PATH=/bin
mount -t proc proc /proc
mount -t sysfs sys /sys
mount -t devtmpfs dev /dev
mkdir -p /dev/pts && mount -t devpts devpts /dev/pts
# A machine that cannot do as told stops at once, which the host sees.
stop() { echo "MACHINE: $*"; poweroff -f; }
# One that does not fit this processor (crc32c-intel) leaves the generic one
# to serve; a file system missing shows when it is mounted.
for module in $(cat /modules); do insmod "/lib/modules/$module" 2>/dev/null || echo "MACHINE: not loaded: $module"; done
# The kernel's own messages would break into the program's lines.
dmesg -n 1
fs=$(sed -n 's/.*tavro\.fs=\([a-z0-9]*\).*/\1/p' /proc/cmdline)
# As a desktop mounts them: ext4 committing its journal every second, which
# shows sooner what a longer interval shows too; FAT and exFAT as they come.
options=""
[ "$fs" = ext4 ] && options="-o commit=1"
mkdir -p /target /source
for _ in 1 2 3 4 5 6 7 8 9 10; do [ -b /dev/vdb ] && break; sleep 0.2; done
mount -t ext4 -o ro /dev/vdb /source || stop "cannot mount the source disk"
mount -t "$fs" $options /dev/vda /target || stop "cannot mount the target disk as $fs"
mkdir -p /root/.config/Tavro
printf '[Tavro]\nSourcePath=/source/\nTargetPath=/target/\n' >/root/.config/Tavro/settings.ini
stty -F /dev/ttyS0 cols 160 rows 40
echo "MACHINE: ready $(cut -d' ' -f1 /proc/uptime)"
setsid -c env -i PATH=/bin HOME=/root TERM=linux /bin/tavro </dev/ttyS0 >/dev/ttyS0 2>&1
echo "MACHINE: EXIT=$?"
# Kept running until the host cuts the power.
while :; do sleep 3600; done
