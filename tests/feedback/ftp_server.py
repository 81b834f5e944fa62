"""An FTP server for the feedback tests, on 127.0.0.1 and a port the system picks.

Usage: ftp_server.py ROOT USER PASSWORD [--quota BYTES]
ROOT is the user's home (the server's "/"). With --quota, a stored file that grows past BYTES
fails as a full disk does. Prints "PORT <n>" once it listens and serves until it is killed.
"""
import errno
import sys

from pyftpdlib.authorizers import DummyAuthorizer
from pyftpdlib.filesystems import AbstractedFS
from pyftpdlib.handlers import FTPHandler
from pyftpdlib.servers import FTPServer


class QuotaFile:
    def __init__(self, inner, quota):
        self._inner = inner
        self._left = quota

    def write(self, data):
        if len(data) > self._left:
            raise OSError(errno.ENOSPC, "No space left on device")
        self._left -= len(data)
        return self._inner.write(data)

    def __getattr__(self, name):
        return getattr(self._inner, name)


def main():
    root, user, password = sys.argv[1:4]
    quota = None
    if "--quota" in sys.argv:
        quota = int(sys.argv[sys.argv.index("--quota") + 1])

    class QuotaFS(AbstractedFS):
        def open(self, filename, mode):
            inner = super().open(filename, mode)
            return QuotaFile(inner, quota) if quota is not None and "w" in mode else inner

    authorizer = DummyAuthorizer()
    authorizer.add_user(user, password, root, perm="elradfmw")
    handler = FTPHandler
    handler.authorizer = authorizer
    handler.abstracted_fs = QuotaFS
    handler.passive_ports = None
    server = FTPServer(("127.0.0.1", 0), handler)
    print("PORT", server.address[1], flush=True)
    server.serve_forever(handle_exit=True)


if __name__ == "__main__":
    main()
