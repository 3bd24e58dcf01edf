#!/usr/bin/env python3
"""A read-only passthrough FUSE file system for tests of a mount that stops answering.

    stallfs.py SOURCE MOUNTPOINT

Mounts SOURCE at MOUNTPOINT and stays in the foreground. The kernel keeps names
and attributes it was given for a minute (a stat of a listed file is answered
without this process) but asks for every listing, open and read. Stopped with
SIGSTOP, this process leaves those waiting until SIGCONT; as it never took them,
the processes that asked can still be killed.
"""
import errno
import os
import sys

try:
    from fusepy import FUSE, FuseOSError, Operations  # Debian's python3-fusepy
except ImportError:
    from fuse import FUSE, FuseOSError, Operations  # the same module installed by pip


class PassthroughFS(Operations):
    def __init__(self, root):
        self.root = os.path.realpath(root)

    def _full(self, path):
        return os.path.join(self.root, path.lstrip("/"))

    def getattr(self, path, fh=None):
        try:
            st = os.lstat(self._full(path))
        except OSError as e:
            raise FuseOSError(e.errno)
        keys = ("st_mode", "st_nlink", "st_size", "st_uid", "st_gid", "st_atime", "st_mtime", "st_ctime")
        return {k: getattr(st, k) for k in keys}

    def access(self, path, amode):
        if not os.access(self._full(path), amode):
            raise FuseOSError(errno.EACCES)
        return 0

    def readdir(self, path, fh):
        try:
            return [".", ".."] + os.listdir(self._full(path))
        except OSError as e:
            raise FuseOSError(e.errno)

    def readlink(self, path):
        return os.readlink(self._full(path))

    def open(self, path, flags):
        if flags & (os.O_WRONLY | os.O_RDWR):
            raise FuseOSError(errno.EROFS)
        try:
            return os.open(self._full(path), os.O_RDONLY)
        except OSError as e:
            raise FuseOSError(e.errno)

    def read(self, path, size, offset, fh):
        return os.pread(fh, size, offset)

    def release(self, path, fh):
        os.close(fh)
        return 0

    def statfs(self, path):
        st = os.statvfs(self._full(path))
        keys = ("f_bavail", "f_bfree", "f_blocks", "f_bsize", "f_favail", "f_ffree", "f_files", "f_flag",
                "f_frsize", "f_namemax")
        return {k: getattr(st, k) for k in keys}


def main():
    if len(sys.argv) != 3:
        sys.exit("usage: stallfs.py SOURCE MOUNTPOINT")
    source, mountpoint = sys.argv[1:]
    FUSE(PassthroughFS(source), mountpoint, foreground=True, ro=True, nothreads=False,
         entry_timeout=60, attr_timeout=60, negative_timeout=0)


if __name__ == "__main__":
    main()
