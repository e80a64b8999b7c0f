#!/usr/bin/env python3
"""Long mixed load: N clients for S seconds, each logged in once and doing
LIST, RETR and STOR in passive mode, one after the other, as fast as the
server answers. Prints the operations done and failed (by reply or error),
and the server's memory, threads and open files before the load, at its
peak and after the clients have gone.

    python3 bench/load.py --binary build/daemon/quorix-ftpd --clients 200 --seconds 120
    python3 bench/load.py --binary build/daemon/quorix-ftpd --server vsftpd,proftpd,pure-ftpd
    python3 bench/load.py --binary build/daemon/quorix-ftpd --tls --clients 50 --seconds 60

With --tls both servers run with explicit TLS required for logins and data
(as bench/ftpsbench.py sets them up) and every client secures its control
connection and protects its data connections (ftplib.FTP_TLS, prot_p).

Run it as root (the peers need a local user, see bench/peers.py). It runs in a
network namespace of its own (unshare --net, loopback only), so the hundreds
of thousands of connections it makes, and the TIME_WAIT sockets they leave,
never take ports from anything else on the machine; --shared-network runs it
in the machine's network instead. A failed operation closes its session and
the client logs in again, so one failure never turns into many.
"""
import argparse
import collections
import fcntl
import ftplib
import io
import multiprocessing
import os
import random
import socket
import ssl
import struct
import sys
import threading
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import ftpbench  # noqa: E402
import ftpsbench  # noqa: E402
import peers  # noqa: E402

SMALL_FILES = 20
SMALL_SIZE = 4096
UPLOAD_SIZE = 16384
NAMESPACE_MARK = "QUORIX_LOAD_OWN_NETWORK"
SIOCGIFFLAGS, SIOCSIFFLAGS, IFF_UP = 0x8913, 0x8914, 0x1


def enter_own_network():
    """Runs the script that was started again, in a new network namespace
    whose loopback interface is up (and a mount namespace of its own, so that
    what it mounts is seen by its servers only)."""
    if os.environ.get(NAMESPACE_MARK) != "1":
        env = dict(os.environ, **{NAMESPACE_MARK: "1"})
        os.execvpe("unshare", ["unshare", "--net", "--mount", "--", sys.executable, os.path.abspath(sys.argv[0]),
                               *sys.argv[1:]], env)
    with socket.socket(socket.AF_INET, socket.SOCK_DGRAM) as s:
        request = struct.pack("16sH14s", b"lo", 0, b"")
        flags = struct.unpack("16sH14s", fcntl.ioctl(s, SIOCGIFFLAGS, request))[1]
        fcntl.ioctl(s, SIOCSIFFLAGS, struct.pack("16sH14s", b"lo", flags | IFF_UP, b""))


def make_load_files(files):
    folder = os.path.join(files, "load")
    os.makedirs(os.path.join(folder, "up"), exist_ok=True)
    os.chmod(os.path.join(folder, "up"), 0o777)
    payload = os.urandom(SMALL_SIZE)
    for i in range(SMALL_FILES):
        path = os.path.join(folder, f"f{i:02d}.bin")
        if not os.path.exists(path):
            with open(path, "wb") as f:
                f.write(payload)


class Sampler(threading.Thread):
    """Samples the server's figures once a second and keeps the peaks."""

    def __init__(self, pid):
        super().__init__(daemon=True)
        self.pid, self.peak, self._finished = pid, collections.Counter(), threading.Event()

    def run(self):
        while not self._finished.wait(1.0):
            for key, value in ftpbench.process_figures(self.pid).items():
                self.peak[key] = max(self.peak[key], value)

    def stop(self):
        self._finished.set()
        self.join()


def reason(error):
    text = str(error).strip().splitlines()[0] if str(error).strip() else type(error).__name__
    return f"{type(error).__name__}: {text[:70]}"


def connect(port, user, password, cert):
    """A logged-in session; with a certificate, secured and with its data
    connections protected."""
    if cert is None:
        ftp = ftplib.FTP()
    else:
        ftp = ftplib.FTP_TLS(context=ssl.create_default_context(cafile=cert))
    ftp.connect(ftpbench.HOST, port, timeout=30)
    ftp.login(user, password)
    if cert is not None:
        ftp.prot_p()
    return ftp


def client_loop(port, user, password, cert, deadline, number, counts, failures, lock):
    """One client: logs in, then runs operations until the deadline."""
    upload = os.urandom(UPLOAD_SIZE)
    rng = random.Random(number)
    ftp = None
    done = failed = logins = 0
    local_failures = collections.Counter()
    sink = bytearray()
    while time.time() < deadline:
        kind = "login"
        try:
            if ftp is None:
                ftp = connect(port, user, password, cert)
                ftp.cwd("load")
                logins += 1
            kind = rng.choice(("LIST", "RETR", "STOR"))
            if kind == "LIST":
                ftp.retrlines("LIST", lambda line: None)
            elif kind == "RETR":
                sink.clear()
                ftp.retrbinary(f"RETR f{rng.randrange(SMALL_FILES):02d}.bin", sink.extend)
                if len(sink) != SMALL_SIZE:
                    raise ftplib.Error(f"short download: {len(sink)} bytes")
            else:
                ftp.storbinary(f"STOR up/c{number}.bin", io.BytesIO(upload))
            done += 1
        except (ftplib.all_errors + (EOFError,)) as error:
            failed += 1
            local_failures[f"{kind}: {reason(error)}"] += 1
            try:
                if ftp is not None:
                    ftp.close()
            except Exception:
                pass
            ftp = None
    if ftp is not None:
        try:
            ftp.quit()
        except ftplib.all_errors:
            ftp.close()
    with lock:
        counts["done"] += done
        counts["failed"] += failed
        counts["logins"] += logins
        failures.update(local_failures)


def worker(port, user, password, cert, deadline, numbers, results):
    counts, failures, lock = collections.Counter(), collections.Counter(), threading.Lock()
    threads = [threading.Thread(target=client_loop,
                                args=(port, user, password, cert, deadline, n, counts, failures, lock))
               for n in numbers]
    for t in threads:
        t.start()
    for t in threads:
        t.join()
    results.put((dict(counts), dict(failures)))


def run_load(server, clients, seconds, processes, cert):
    pid = server.pid
    before = ftpbench.process_figures(pid)
    results = multiprocessing.Queue()
    deadline = time.time() + seconds
    groups = [list(range(i, clients, processes)) for i in range(processes)]
    workers = [multiprocessing.Process(target=worker,
                                       args=(server.port, server.user, server.password, cert, deadline, group,
                                             results))
               for group in groups if group]
    started = time.time()
    for w in workers:
        w.start()
    sampler = Sampler(pid)  # after the fork: the workers need no copy of it
    sampler.start()
    counts, failures = collections.Counter(), collections.Counter()
    for _ in workers:
        c, f = results.get(timeout=seconds + 300)
        counts.update(c)
        failures.update(f)
    for w in workers:
        w.join(timeout=60)
    elapsed = time.time() - started
    sampler.stop()
    time.sleep(3)  # let the server finish ending the sessions
    after = ftpbench.process_figures(pid)
    return counts, failures, elapsed, before, sampler.peak, after


def report(name, clients, seconds, counts, failures, elapsed, before, peak, after):
    total = counts["done"] + counts["failed"]
    share = 100.0 * counts["failed"] / total if total else 0.0
    print(f"{name}: {clients} clients x {seconds} s: {total} operations ({total / elapsed:.0f}/s), "
          f"{counts['failed']} failed ({share:.2f} %), {counts['logins']} logins")
    for text, number in failures.most_common(8):
        print(f"    {number:8d}  {text}")
    print(f"    {'':12} {'before':>10} {'peak':>10} {'after':>10}")
    for key, unit in (("rss", "KiB"), ("pss", "KiB"), ("threads", ""), ("fds", ""), ("processes", "")):
        print(f"    {key + (' ' + unit if unit else ''):12} {before[key]:10d} {peak[key]:10d} {after[key]:10d}")
    sys.stdout.flush()


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--binary", required=True, help="the built quorix-ftpd")
    parser.add_argument("--clients", type=int, default=200)
    parser.add_argument("--seconds", type=int, default=120)
    parser.add_argument("--processes", type=int, default=8, help="client processes the clients are spread over")
    parser.add_argument("--server", default="quorix,vsftpd",
                        help="quorix, vsftpd, proftpd, pure-ftpd, comma-separated")
    parser.add_argument("--scratch", default=os.path.join("/tmp", "quorix-bench-load"))
    parser.add_argument("--shared-network", action="store_true", help="run in the machine's own network")
    parser.add_argument("--tls", action="store_true", help="explicit TLS for logins and data on both servers")
    args = parser.parse_args()
    names = args.server.split(",")
    for name in names:
        if name != "quorix" and name not in peers.PEERS:
            parser.error(f"unknown server {name}")
    if any(name in ("proftpd", "pure-ftpd") for name in names) and os.environ.get(NAMESPACE_MARK) != "1":
        peers.unpack_peers(args.scratch)  # needs the machine's network
    if not args.shared_network:
        enter_own_network()

    files = os.path.join(args.scratch, "files")
    make_load_files(files)
    cert = key = None
    if args.tls:
        cert, key = ftpsbench.make_certificate(args.scratch)
    for name in names:
        # Uploads of the last run may belong to another server's user.
        uploads = os.path.join(files, "load", "up")
        for entry in os.listdir(uploads):
            os.remove(os.path.join(uploads, entry))
        if name == "quorix" and args.tls:
            server = ftpsbench.start_quorix_tls(os.path.abspath(args.binary), args.scratch, files,
                                                ftpbench.free_port(), cert, key)
        elif name == "quorix":
            server = ftpbench.start_quorix(os.path.abspath(args.binary), args.scratch, files,
                                           ftpbench.free_port(), with_password=True)
        else:
            server = peers.PEERS[name](args.scratch, files, ftpbench.free_port(), tls=(cert, key) if args.tls else None)
        try:
            report(name + (" (TLS)" if args.tls else ""), args.clients, args.seconds,
                   *run_load(server, args.clients, args.seconds, min(args.processes, args.clients), cert))
        finally:
            server.stop()


if __name__ == "__main__":
    main()
