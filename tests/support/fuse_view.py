#!/usr/bin/python3
"""A view of a folder through FUSE, as network shares and cloud mounts make
them: file numbers of its own, and optionally names that begin with a dot
hidden (left out of listings and lookups) or refused, one file that grows
whenever its size is asked for (by a megabyte, up to 256), a folder that it
shows but cannot open (lost, as a stale cache answers), or permissions that
it refuses to set (no-modes, as phones and some shares answer), or last
write times it keeps only for hidden names (no-times, as a file system that
loses them on a rename). Or a bad
stick: files whose name holds NAME read back other bytes than were written
(corrupt=NAME) or cannot be read at all (unreadable=NAME), or once BYTES
have been written, every further write also lands over the start of the
first file written (wrap=BYTES, a stick that reports more room than it has),
or a file cut short while it is read (shrink=NAME: to a megabyte, once read
past two).
Or a disk in a file, seen through the view by a loop device: the blocks of
4 KiB written that begin with MARK read back other bytes (disk-lies=MARK), or
cannot be written at all (disk-fails=MARK); the view then passes every read
and write on to the folder, past any cache.

    fuse_view.py plain|hide-dots|refuse-dots|grow=NAME|shrink=NAME|lost|no-modes|no-times|corrupt=NAME|unreadable=NAME|
                 wrap=BYTES|disk-lies=MARK|disk-fails=MARK FOLDER MOUNTPOINT
"""
import errno
import itertools
import os
import sys

from fusepy import FUSE, FuseOSError, Operations  # Debian's python3-fusepy


class View(Operations):
    def __init__(self, root, mode):
        self.root, self.mode = root, mode
        self.numbers, self.counter = {}, itertools.count(1000)
        self.grow = mode[5:] if mode.startswith("grow=") else None
        self.grown = 0
        self.corrupt = mode[8:] if mode.startswith("corrupt=") else None
        self.unreadable = mode[11:] if mode.startswith("unreadable=") else None
        self.wrap = int(mode[5:]) if mode.startswith("wrap=") else None
        self.written, self.first = 0, None
        self.shrink = mode[7:] if mode.startswith("shrink=") else None
        self.mark = mode.split("=", 1)[1].encode() if mode.startswith("disk-") else None
        self.marked = set()  # offsets of the blocks written with the mark

    def real(self, path, creating=False):
        dotted = os.path.basename(path).startswith(".")
        if dotted and self.mode == "refuse-dots":
            raise FuseOSError(errno.EACCES)
        # A hiding view still makes the file where asked: it is only never seen.
        if dotted and self.mode == "hide-dots" and not creating:
            raise FuseOSError(errno.ENOENT)
        return self.root + path

    def getattr(self, path, fh=None):
        st = os.lstat(self.real(path))
        keys = ("st_mode", "st_nlink", "st_uid", "st_gid", "st_size", "st_blocks", "st_atime", "st_mtime", "st_ctime")
        attrs = {key: getattr(st, key) for key in keys}
        attrs["st_ino"] = self.numbers.setdefault(path, next(self.counter))
        if path == "/" + str(self.grow):
            self.grown = min(self.grown + (1 << 20), 256 << 20)
            attrs["st_size"] += self.grown
            attrs["st_blocks"] = (attrs["st_size"] + 511) // 512
        return attrs

    def opendir(self, path):
        if self.mode == "lost":
            raise FuseOSError(errno.ENOENT)
        return 0

    def readdir(self, path, fh):
        names = os.listdir(self.real(path))
        return [".", ".."] + [n for n in names if not (self.mode == "hide-dots" and n.startswith("."))]

    def read(self, path, size, offset, fh):
        if self.unreadable and self.unreadable in path:
            raise FuseOSError(errno.EIO)
        if path == "/" + str(self.shrink) and offset >= 2 << 20:
            os.truncate(self.real(path), 1 << 20)
            self.shrink = None
        data = os.pread(fh, size, offset)
        if self.mark and data:
            lied = bytearray(data)
            for block in range(offset - offset % 4096, offset + len(data), 4096):
                if block in self.marked:
                    for i in range(max(block, offset), min(block + 4096, offset + len(data))):
                        lied[i - offset] ^= 0x5A
            data = bytes(lied)
        if self.corrupt and self.corrupt in path and data:
            data = bytes([data[0] ^ 0xFF]) + data[1:]
        if path == "/" + str(self.grow):
            end = min(offset + size, os.fstat(fh).st_size + self.grown)
            data += bytes(max(0, end - offset - len(data)))
        return data

    def create(self, path, mode, fi=None):
        return os.open(self.real(path, True), os.O_RDWR | os.O_CREAT | os.O_EXCL, mode)

    def open(self, path, flags):
        return os.open(self.real(path), flags & ~os.O_CREAT)

    def write(self, path, data, offset, fh):
        if self.mark:
            first = -offset % 4096
            marked = {offset + i for i in range(first, len(data), 4096) if data[i:i + len(self.mark)] == self.mark}
            if marked and self.mode.startswith("disk-fails="):
                raise FuseOSError(errno.EIO)
            self.marked |= marked
        if self.wrap is not None:
            self.first = self.first or self.real(path, True)
            if self.written >= self.wrap and self.real(path, True) != self.first:
                with open(self.first, "r+b") as first:
                    first.write(data[:max(0, os.path.getsize(self.first))])
            self.written += len(data)
        return os.pwrite(fh, data, offset)

    def release(self, path, fh):
        os.close(fh)

    def fsync(self, path, datasync, fh):
        os.fsync(fh)

    def truncate(self, path, length, fh=None):
        os.truncate(self.real(path), length)

    def unlink(self, path):
        os.unlink(self.real(path))

    def rename(self, old, new):
        if self.first == self.real(old, True):
            self.first = self.real(new, True)
        os.rename(self.real(old), self.real(new, True))

    def chmod(self, path, mode):
        if self.mode == "no-modes":
            raise FuseOSError(errno.EPERM)
        os.chmod(self.real(path), mode)

    def chown(self, path, uid, gid):
        os.chown(self.real(path), uid, gid)

    def utimens(self, path, times=None):
        if self.mode == "no-times" and not os.path.basename(path).startswith("."):
            raise FuseOSError(errno.EPERM)
        os.utime(self.real(path), times)

    def statfs(self, path):
        st = os.statvfs(self.real(path))
        return {key: getattr(st, key) for key in ("f_bsize", "f_frsize", "f_blocks", "f_bfree", "f_bavail",
                                                  "f_files", "f_ffree", "f_favail", "f_namemax")}


if __name__ == "__main__":
    disk = sys.argv[1].startswith("disk-")
    FUSE(View(os.path.realpath(sys.argv[2]), sys.argv[1]), sys.argv[3],
         foreground=False, allow_other=True, use_ino=True, attr_timeout=0, entry_timeout=0, direct_io=disk)
