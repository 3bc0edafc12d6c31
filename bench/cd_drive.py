#!/usr/bin/env python3
"""A CD drive for the benchmarks: a FUSE file system that serves a folder read-only at the speed
of a drive, and logs every read it serves.

Every read costs size / rate, and a read that does not start where the last one ended (another
file, or another place in the same file) costs the seek time first; reads are served one at a
time, as a drive's head serves them. The default is a 52x drive: 7.8 MB/s, 100 ms a seek.
Folders and file attributes cost nothing: a system reads a CD's directory once and keeps it, and
the kernel keeps them here too (for the mount's life). The kernel also keeps the pages read for
the mount's life, as a system's cache would, so a fresh mount is a drive whose cache is cold.

Each read served is logged as a line "start end seek bytes path" (wall-clock seconds) into
--log, written out when the drive is unmounted; read_log() and counts() read it back.

Usage (as root, so that the Wine user may read it: allow_other):
    bench/cd_drive.py FOLDER MOUNTPOINT [--rate-mb 7.8] [--seek-ms 100] [--log FILE]
It runs until unmounted (fusermount3 -u MOUNTPOINT, or umount). Needs Debian's python3-fusepy
and fuse3 (bench/README.md).
"""

import argparse
import errno
import os
import stat
import sys
import threading
import time

MB = 1000 * 1000
DEFAULT_RATE_MB = 7.8
DEFAULT_SEEK_MS = 100.0


def _fusepy():
    try:
        import fusepy
    except ImportError:
        # Debian installs it for its own Python only.
        sys.path.append("/usr/lib/python3/dist-packages")
        import fusepy
    return fusepy


class Drive:
    """The drive's state: where the head is, and what it has served."""

    def __init__(self, rate, seek_seconds):
        self.rate = rate
        self.seek_seconds = seek_seconds
        self.head = None  # (path, offset) where the last read ended
        self.lock = threading.Lock()
        self.reads = []  # (start, end, seek, bytes, path)

    def serve(self, path, offset, read):
        """Calls read() for the bytes, taking as long as the drive would."""
        with self.lock:
            start = time.time()
            seek = self.head != (path, offset)
            data = read()
            end = start + (self.seek_seconds if seek else 0.0) + len(data) / self.rate
            left = end - time.time()
            if left > 0:
                time.sleep(left)
            self.head = (path, offset + len(data))
            self.reads.append((start, time.time(), seek, len(data), path))
            return data


def make_operations(folder, drive):
    fusepy = _fusepy()

    class CdOperations(fusepy.Operations):
        use_ns = True

        def _source(self, path):
            return os.path.join(folder, path.lstrip("/"))

        def getattr(self, path, fh=None):
            try:
                st = os.lstat(self._source(path))
            except OSError as error:
                raise fusepy.FuseOSError(error.errno)
            read_only = stat.S_IMODE(st.st_mode) & ~0o222
            read_only |= 0o555 if stat.S_ISDIR(st.st_mode) else 0o444
            return {"st_mode": stat.S_IFMT(st.st_mode) | read_only, "st_nlink": st.st_nlink,
                    "st_size": st.st_size, "st_uid": 0, "st_gid": 0, "st_atime": st.st_mtime_ns,
                    "st_mtime": st.st_mtime_ns, "st_ctime": st.st_mtime_ns, "st_blocks": st.st_blocks}

        def readdir(self, path, fh):
            return [".", ".."] + sorted(os.listdir(self._source(path)))

        def open(self, path, flags):
            if flags & (os.O_WRONLY | os.O_RDWR | os.O_CREAT | os.O_TRUNC | os.O_APPEND):
                raise fusepy.FuseOSError(errno.EROFS)
            return os.open(self._source(path), os.O_RDONLY)

        def read(self, path, size, offset, fh):
            return drive.serve(path, offset, lambda: os.pread(fh, size, offset))

        def release(self, path, fh):
            os.close(fh)
            return 0

        def statfs(self, path):
            st = os.statvfs(folder)
            return {"f_bsize": st.f_bsize, "f_frsize": st.f_frsize, "f_blocks": st.f_blocks, "f_bfree": 0,
                    "f_bavail": 0, "f_files": st.f_files, "f_ffree": 0, "f_namemax": st.f_namemax}

        def access(self, path, mode):
            if mode & os.W_OK:
                raise fusepy.FuseOSError(errno.EROFS)
            if not os.path.lexists(self._source(path)):
                raise fusepy.FuseOSError(errno.ENOENT)
            return 0

    return fusepy, CdOperations()


def write_log(drive, path):
    with open(path, "w") as log:
        for start, end, seek, size, name in drive.reads:
            log.write(f"{start:.6f} {end:.6f} {int(seek)} {size} {name}\n")


def read_log(path):
    """The reads a drive logged: [(start, end, seek, bytes, path)]."""
    reads = []
    with open(path) as log:
        for line in log:
            start, end, seek, size, name = line.rstrip("\n").split(" ", 4)
            reads.append((float(start), float(end), seek == "1", int(size), name))
    return reads


def counts(reads, begin=None, until=None, rate=DEFAULT_RATE_MB * MB, seek_seconds=DEFAULT_SEEK_MS / 1000):
    """What the drive served between two moments (reads started in [begin, until]): bytes, seeks,
    the seconds it was busy, and its limit, the least time a drive takes for them (bytes / rate
    + seeks x seek time)."""
    chosen = [r for r in reads if (begin is None or r[0] >= begin) and (until is None or r[0] <= until)]
    size = sum(r[3] for r in chosen)
    seeks = sum(1 for r in chosen if r[2])
    return {"bytes": size, "seeks": seeks, "reads": len(chosen), "busy": sum(r[1] - r[0] for r in chosen),
            "limit": size / rate + seeks * seek_seconds}


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("folder")
    parser.add_argument("mountpoint")
    parser.add_argument("--rate-mb", type=float, default=DEFAULT_RATE_MB, help="MB (10^6 bytes) a second")
    parser.add_argument("--seek-ms", type=float, default=DEFAULT_SEEK_MS, help="ms for a read that does not "
                        "follow the last")
    parser.add_argument("--log", help="the reads served, written when the drive is unmounted")
    args = parser.parse_args()
    drive = Drive(args.rate_mb * MB, args.seek_ms / 1000)
    fusepy, operations = make_operations(os.path.abspath(args.folder), drive)
    try:
        # One request at a time, in the order the kernel sends them: one head. The kernel keeps
        # names, attributes and pages for the mount's life (a CD does not change).
        fusepy.FUSE(operations, args.mountpoint, foreground=True, nothreads=True, ro=True,
                    allow_other=os.geteuid() == 0, kernel_cache=True, attr_timeout=86400,
                    entry_timeout=86400, negative_timeout=86400, fsname="zeq-cd-drive")
    finally:
        if args.log:
            write_log(drive, args.log)


if __name__ == "__main__":
    main()
