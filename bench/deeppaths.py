#!/usr/bin/env python3
"""Deep paths side by side with vsftpd: what one command on a long path costs.

Both servers serve a folder that holds 2,000 nested folders "d" with a file
at the bottom (a local path of about 4,000 bytes, near the system's limit);
vsftpd is chrooted there, so that "/" names that folder for both.
Over one logged-in control connection each, and for every run, the median
time from sending a command to its reply over 50 of them (microseconds):

  size   SIZE of the file at the bottom, by its 2,000-level relative path
  cwd    CWD into the deepest folder (and, untimed, CWD / again)
  mkd    MKD of "./" 2,200 times and a name (a folder is made, or the
         command refused, at once; one made is removed again, untimed)

Each figure is the median of the runs with min and max, and ours/vsftpd the
median of the ratios of runs made back to back (lower is better). The goal:
within 2x of vsftpd.
"""
import argparse
import os
import socket
import statistics
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import ftpbench  # noqa: E402

DEPTH = 2000
DOTS = 2200
REPEATS = 50
FILE_NAME = "bottom.txt"


def make_deep_tree(root):
    """DEPTH nested folders "d" below root, each made inside the one before
    (a path this long cannot be made in one call), and a file at the bottom."""
    os.makedirs(root, exist_ok=True)
    folder = os.open(root, os.O_RDONLY | os.O_DIRECTORY)
    try:
        for _ in range(DEPTH):
            try:
                os.mkdir("d", dir_fd=folder)
            except FileExistsError:
                pass
            below = os.open("d", os.O_RDONLY | os.O_DIRECTORY, dir_fd=folder)
            os.close(folder)
            folder = below
        with open(os.open(FILE_NAME, os.O_WRONLY | os.O_CREAT, 0o644, dir_fd=folder), "w") as f:
            f.write("at the bottom\n")
    finally:
        os.close(folder)


class ControlConnection:
    """A logged-in control connection that times single commands."""

    def __init__(self, server):
        self.sock = socket.create_connection((ftpbench.HOST, server.port), timeout=60)
        self.buffer = b""
        self.reply()
        self.command(f"USER {server.user}")
        self.command(f"PASS {server.password}")

    def reply(self):
        """The next whole reply (multi-line ones to their last line)."""
        first = None
        while True:
            while b"\r\n" not in self.buffer:
                chunk = self.sock.recv(65536)
                if not chunk:
                    raise RuntimeError("connection closed")
                self.buffer += chunk
            line, self.buffer = self.buffer.split(b"\r\n", 1)
            if first is None:
                first = line
            if len(line) >= 4 and line[:3] == first[:3] and line[3:4] == b" ":
                return first.decode("latin-1")

    def command(self, line):
        self.sock.sendall(line.encode() + b"\r\n")
        return self.reply()

    def timed(self, line):
        """Microseconds from sending the line to its reply, and the reply."""
        started = time.perf_counter()
        reply = self.command(line)
        return (time.perf_counter() - started) * 1e6, reply

    def in_step(self):
        """NOOP until its reply, so that a server that answered a long line
        twice is in step again; FALSE when it has closed the connection
        (vsftpd does after a line longer than 4,096 bytes)."""
        try:
            self.sock.sendall(b"NOOP\r\n")
            while not self.reply().startswith("200"):
                pass
            return True
        except (OSError, RuntimeError):
            return False

    def close(self):
        self.sock.close()


def median_of(server, line, expected, after=None):
    """The median time of the line's reply, which must start with one of
    the expected codes (a refusal would be quick for the wrong reason); a
    connection the server closed is made again, untimed."""
    times = []
    connection = ControlConnection(server)
    try:
        for _ in range(REPEATS):
            elapsed, reply = connection.timed(line)
            if not reply.startswith(expected):
                raise RuntimeError(f"{server.name} answered {line[:20]}... with {reply[:80]}")
            times.append(elapsed)
            if not connection.in_step():
                connection.close()
                connection = ControlConnection(server)
            elif after:
                after(connection, reply)
    finally:
        connection.close()
    return statistics.median(times)


def bench_size(server):
    return median_of(server, "SIZE " + "d/" * DEPTH + FILE_NAME, "213")


def bench_cwd(server):
    return median_of(server, "CWD " + "/d" * DEPTH, "250", lambda c, reply: c.command("CWD /"))


# Made (ours: the "." segments name the folder they are in) or refused
# (vsftpd takes no line longer than 4,096 bytes, and closes the connection).
def bench_mkd(server):
    def remove_made(c, reply):
        if reply.startswith(("250", "257")):
            c.command("RMD made-by-mkd")
    return median_of(server, "MKD " + "./" * DOTS + "made-by-mkd", ("250", "257", "500", "550"), remove_made)


def summary(name, unit, ours, theirs, higher_is_better=True):
    def stats(values):
        return f"{statistics.median(values):10.1f} [{min(values):.1f} .. {max(values):.1f}]"
    ratios = [a / b if b else float("inf") for a, b in zip(ours, theirs)]
    print(f"{name:<18} {unit:<10} quorix {stats(ours)}   vsftpd {stats(theirs)}   "
          f"ours/vsftpd {statistics.median(ratios):.2f}" + ("" if higher_is_better else " (lower is better)"))
    sys.stdout.flush()


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--binary", required=True, help="the built quorix-ftpd")
    parser.add_argument("--runs", type=int, default=5)
    parser.add_argument("--only", default="size,cwd,mkd")
    parser.add_argument("--scratch", default=os.path.join(tempfile.gettempdir(), "quorix-bench-deep"))
    args = parser.parse_args()
    wanted = set(args.only.split(","))

    files = os.path.join(args.scratch, "files")
    make_deep_tree(files)
    os.chmod(files, 0o777)  # vsftpd's local user makes and removes folders here
    ours = ftpbench.start_quorix(os.path.abspath(args.binary), args.scratch, files, ftpbench.free_port(),
                                 with_password=False)
    theirs = ftpbench.start_vsftpd(args.scratch, files, ftpbench.free_port(),
                                   extra_settings=("chroot_local_user=YES", "allow_writeable_chroot=YES"))
    try:
        figures = (("size", bench_size, "SIZE 2000 levels"), ("cwd", bench_cwd, "CWD 2000 levels"),
                   ("mkd", bench_mkd, "MKD ./ x 2200"))
        for key, fn, name in figures:
            if key not in wanted:
                continue
            a, b = [], []
            for _ in range(args.runs):
                a.append(fn(ours))
                b.append(fn(theirs))
            summary(name, "us", a, b, higher_is_better=False)
    finally:
        ours.stop()
        theirs.stop()


if __name__ == "__main__":
    main()
