#!/usr/bin/env python3
"""The limits of one address and the rate caps, measured on loopback.

  retr    a 1 GiB download without any cap (MB/s and server CPU per GiB),
          quorix beside vsftpd, and beside an earlier quorix-ftpd given
          with --before: the caps cost nothing when none is set.
  caps    how close capped transfers come to their cap: 20 MiB down and up
          at 2 MiB/s on one connection (MaxDownloadKBps, MaxUploadKBps =
          2048), and 4 connections of 20 MiB each at 4 MiB/s in total
          (TotalDownloadKBps, TotalUploadKBps = 4096); vsftpd's
          local_max_rate beside the one-connection figures.
  guess   password guesses answered per minute from one address with the
          default settings (10 connections, each guessing again as soon as
          it is refused, connecting again when it is turned away), and the
          connections turned away meanwhile; with --before for the earlier
          binary too.
"""
import argparse
import os
import socket
import statistics
import subprocess
import sys
import tempfile
import threading
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from ftpbench import (GIB, HOST, MB, TIMES, bench_retr, free_port, make_files, start_quorix,  # noqa: E402
                      start_vsftpd)

MIB = 1 << 20
CAP_FILE = "cap.bin"
CAP_SIZE = 20 * MIB


def curl_command(server, *args):
    return ["curl", "-s", "--max-time", "300", "-w", TIMES, *args]


def timed_transfers(commands):
    """Runs the curl commands at once; the bytes moved (either way) and the
    window from the start of the first transfer to the end of the last."""
    results = []

    def run(command):
        started = time.monotonic()
        fields = subprocess.run(command, capture_output=True, text=True, check=True).stdout.split()
        ended = time.monotonic()
        # curl's own clock starts with its process: the transfer begins at
        # time_pretransfer (the data connection is set up, the command sent).
        results.append((started + float(fields[2]), ended, int(fields[0]) + int(fields[1])))

    threads = [threading.Thread(target=run, args=(command,)) for command in commands]
    for thread in threads:
        thread.start()
    for thread in threads:
        thread.join()
    first = min(start for start, _, _ in results)
    last = max(end for _, end, _ in results)
    return sum(moved for _, _, moved in results), last - first


def capped_rate(server, files, upload, connections):
    """MiB/s of `connections` transfers of the 20 MiB file at once."""
    if upload:
        # A file of its own for each server: one left by the other server's
        # user could not be replaced.
        names = [f"up/cap-{server.port}-{n}.bin" for n in range(connections)]
        for name in names:
            if os.path.exists(os.path.join(files, name)):
                os.remove(os.path.join(files, name))
        commands = [curl_command(server, "-T", os.path.join(files, CAP_FILE), server.url(name)) for name in names]
    else:
        commands = [curl_command(server, "-o", "/dev/null", server.url(CAP_FILE)) for _ in range(connections)]
    moved, window = timed_transfers(commands)
    assert moved == connections * CAP_SIZE, moved
    return moved / window / MIB


def guesses(server, connections, seconds):
    """(530 replies a minute, connections turned away a minute)."""
    deadline = time.monotonic() + seconds
    refused, turned_away = [], []

    def guesser():
        n_refused = n_away = 0
        while time.monotonic() < deadline:
            try:
                with socket.create_connection((HOST, server.port), timeout=30) as s:
                    replies = s.makefile("rb")
                    if not replies.readline().startswith(b"220"):
                        n_away += 1
                        time.sleep(0.01)
                        continue
                    while time.monotonic() < deadline:
                        s.sendall(f"USER {server.user}\r\n".encode())
                        if not replies.readline().startswith(b"331"):
                            break
                        s.sendall(b"PASS wrong-guess\r\n")
                        reply = replies.readline()
                        if not reply.startswith(b"530"):
                            n_away += 1
                            break
                        n_refused += 1
            except OSError:
                time.sleep(0.01)
        refused.append(n_refused)
        turned_away.append(n_away)

    threads = [threading.Thread(target=guesser) for _ in range(connections)]
    for thread in threads:
        thread.start()
    for thread in threads:
        thread.join()
    return sum(refused) * 60 / seconds, sum(turned_away) * 60 / seconds


def stats(values):
    return f"{statistics.median(values):9.2f} [{min(values):.2f} .. {max(values):.2f}]"


def row(name, unit, figures):
    print(f"{name:<28} {unit:<8} " + "   ".join(f"{who} {stats(values)}" for who, values in figures))
    sys.stdout.flush()


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--binary", required=True, help="the built quorix-ftpd")
    parser.add_argument("--before", help="an earlier quorix-ftpd to set beside it (retr, guess)")
    parser.add_argument("--runs", type=int, default=3)
    parser.add_argument("--only", default="retr,caps,guess")
    parser.add_argument("--guess-seconds", type=int, default=60)
    parser.add_argument("--scratch", default=os.path.join(tempfile.gettempdir(), "quorix-bench"))
    args = parser.parse_args()
    wanted = set(args.only.split(","))
    files = os.path.join(args.scratch, "files")
    make_files(files)
    with open(os.path.join(files, CAP_FILE), "wb") as f:
        f.write(os.urandom(CAP_SIZE))
    binaries = [("quorix", os.path.abspath(args.binary))]
    if args.before:
        binaries.append(("before", os.path.abspath(args.before)))

    def quorix(name, binary, settings=""):
        return start_quorix(binary, os.path.join(args.scratch, "limits-" + name), files, free_port(),
                            with_password=True, extra_settings=settings)

    servers = []
    try:
        if "retr" in wanted:
            plain = [(name, quorix(name, binary)) for name, binary in binaries]
            plain.append(("vsftpd", start_vsftpd(args.scratch, files, free_port(), config_name="limits-vsftpd.conf")))
            servers += [server for _, server in plain]
            runs = {name: [] for name, _ in plain}
            for _ in range(args.runs):
                for name, server in plain:
                    runs[name].append(bench_retr(server))
            row("retr no cap", "MB/s", [(name, [r[0] for r in values]) for name, values in runs.items()])
            row("retr no cap cpu", "s/GiB", [(name, [r[1] for r in values]) for name, values in runs.items()])
        if "caps" in wanted:
            per_connection = quorix("per-connection", binaries[0][1], "MaxDownloadKBps=2048\nMaxUploadKBps=2048\n")
            total = quorix("total", binaries[0][1], "TotalDownloadKBps=4096\nTotalUploadKBps=4096\n")
            capped_vsftpd = start_vsftpd(args.scratch, files, free_port(), ["local_max_rate=2097152"],
                                         config_name="limits-capped-vsftpd.conf")
            servers += [per_connection, total, capped_vsftpd]
            for name, server, upload, connections, cap in (
                    ("down 1 conn at 2 MiB/s", per_connection, False, 1, 2.0),
                    ("up 1 conn at 2 MiB/s", per_connection, True, 1, 2.0),
                    ("down 4 conns at 4 MiB/s", total, False, 4, 4.0),
                    ("up 4 conns at 4 MiB/s", total, True, 4, 4.0)):
                ours = [capped_rate(server, files, upload, connections) for _ in range(args.runs)]
                figures = [("quorix", ours), ("error %", [100 * (rate - cap) / cap for rate in ours])]
                if connections == 1:
                    theirs = [capped_rate(capped_vsftpd, files, upload, 1) for _ in range(args.runs)]
                    figures += [("vsftpd", theirs), ("error %", [100 * (rate - cap) / cap for rate in theirs])]
                row(name, "MiB/s", figures)
        if "guess" in wanted:
            figures = []
            for name, binary in binaries:
                server = quorix("guess-" + name, binary, "MaxUsers=10\n")
                servers.append(server)
                answered, away = guesses(server, 10, args.guess_seconds)
                figures.append((name, answered, away))
                server.stop()
                servers.remove(server)
            for name, answered, away in figures:
                print(f"{'guess (defaults, 1 address)':<28} {name}: {answered:.0f} guesses answered a minute, "
                      f"{away:.0f} connections or passwords turned away a minute "
                      f"({args.guess_seconds} s, 10 connections)")
    finally:
        for server in servers:
            server.stop()


if __name__ == "__main__":
    main()
