#!/usr/bin/python3
"""A FUSE passthrough of a folder that ignores the case of names, as FAT, exFAT and SMB do.

    casefold_fs.py BACKING MOUNTPOINT

A name that matches an entry of its folder but for case means that entry; new entries
keep the case they were made with. Runs in the foreground until unmounted. Hard links
are refused, as on FAT; renameat2's RENAME_NOREPLACE is not offered (libfuse 2).
"""
import errno
import os
import sys

from fusepy import FUSE, FuseOSError, Operations


class CaseFolding(Operations):
    def __init__(self, root):
        self.root = root

    def _real(self, path):
        cur = self.root
        for part in [p for p in path.split("/") if p]:
            cand = os.path.join(cur, part)
            if not os.path.lexists(cand):
                try:
                    for name in os.listdir(cur):
                        if name.casefold() == part.casefold():
                            cand = os.path.join(cur, name)
                            break
                except OSError:
                    pass
            cur = cand
        return cur

    def _call(self, fn, *args):
        try:
            return fn(*args)
        except OSError as e:
            raise FuseOSError(e.errno or errno.EIO)

    def getattr(self, path, fh=None):
        st = self._call(os.lstat, self._real(path))
        keys = ("st_atime", "st_ctime", "st_gid", "st_mode", "st_mtime", "st_nlink", "st_size", "st_uid", "st_ino")
        return {k: getattr(st, k) for k in keys}

    def readdir(self, path, fh):
        return [".", ".."] + self._call(os.listdir, self._real(path))

    def readlink(self, path):
        return self._call(os.readlink, self._real(path))

    def mkdir(self, path, mode):
        self._call(os.mkdir, self._real(path), mode)

    def rmdir(self, path):
        self._call(os.rmdir, self._real(path))

    def unlink(self, path):
        self._call(os.unlink, self._real(path))

    def symlink(self, target, source):
        self._call(os.symlink, source, self._real(target))

    def link(self, target, source):
        raise FuseOSError(errno.EPERM)

    def rename(self, old, new):
        self._call(os.rename, self._real(old), self._real(new))

    def chmod(self, path, mode):
        self._call(os.chmod, self._real(path), mode)

    def chown(self, path, uid, gid):
        self._call(os.chown, self._real(path), uid, gid)

    def truncate(self, path, length, fh=None):
        self._call(os.truncate, self._real(path), length)

    def utimens(self, path, times=None):
        self._call(os.utime, self._real(path), times)

    def create(self, path, mode, fi=None):
        return self._call(os.open, self._real(path), os.O_WRONLY | os.O_CREAT | os.O_EXCL, mode)

    def open(self, path, flags):
        return self._call(os.open, self._real(path), flags)

    def read(self, path, size, offset, fh):
        return self._call(os.pread, fh, size, offset)

    def write(self, path, data, offset, fh):
        return self._call(os.pwrite, fh, data, offset)

    def flush(self, path, fh):
        return 0

    def fsync(self, path, datasync, fh):
        self._call(os.fsync, fh)

    def release(self, path, fh):
        os.close(fh)

    def statfs(self, path):
        st = os.statvfs(self._real(path))
        keys = ("f_bavail", "f_bfree", "f_blocks", "f_bsize", "f_favail", "f_ffree", "f_files", "f_flag",
                "f_frsize", "f_namemax")
        return {k: getattr(st, k) for k in keys}


if __name__ == "__main__":
    FUSE(CaseFolding(sys.argv[1]), sys.argv[2], foreground=True, nothreads=True, use_ino=True)
