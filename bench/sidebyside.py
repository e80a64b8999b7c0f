#!/usr/bin/env python3
"""The whole side-by-side table: quorix-ftpd against vsftpd, ProFTPD and
Pure-FTPd on loopback, every figure, on all cores and with the servers
pinned to two cores (clients on the others).

    python3 bench/sidebyside.py --binary build/daemon/quorix-ftpd
    python3 bench/sidebyside.py --binary ... --cores 2 --only login --rounds 5

Every figure is measured in interleaved rounds (each round runs every
server once, in an order that turns from round to round). The table shows
the median of each server's rounds and, in the last column, how far ours
is ahead of the best peer: the median over the rounds of ours/best for
figures where more is better and best/ours where less is better, so above
1 means ahead. Run as root on a machine you can spare: it installs Debian's
vsftpd if missing, unpacks ProFTPD and Pure-FTPd into the scratch folder
(bench/peers.py), creates the local account they log in, writes about
1.2 GB of test files, and runs in a network namespace of its own so that
its connections never take ports from the rest of the machine.
"""
import argparse
import os
import statistics
import subprocess
import sys
import tempfile
import time
import traceback

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import ftpbench  # noqa: E402
import ftpsbench  # noqa: E402
import load  # noqa: E402
import peers  # noqa: E402
from ftpbench import COLD_ACCOUNTS, cold_user, free_port, settled_cpu_seconds  # noqa: E402

OURS = "quorix"
PEER_NAMES = ["vsftpd", "proftpd", "pure-ftpd"]
# How a figure compares: more or less is better, or it is shown for each
# server without a ranking (the memory a server keeps after a load is held
# against its own start, not against servers that fork a process per client).
MORE, LESS, OWN = "more", "less", "own"
# Ours after a load against ours before it, at most.
MEMORY_AFTER_LOAD_GOAL = 2.0

# Groups of figures (--only), in the order they run: the wrong passwords
# last, since ours then bans the clients' address for a while.
PLAIN_GROUPS = ["retr", "stor", "par", "small", "list", "sess", "login", "rss", "guesses"]
TLS_GROUPS = ["tls-retr", "tls-stor", "tls-par", "tls-small", "tls-login"]
LOAD_GROUPS = ["load", "tls-load"]


class Table:
    """Values by figure and server, one per round; figures keep the order
    they were first given in."""

    def __init__(self):
        self.rows, self.units, self.better, self.values = [], {}, {}, {}

    def add(self, row, unit, better, server, value):
        if row not in self.units:
            self.rows.append(row)
            self.units[row], self.better[row], self.values[row] = unit, better, {}
        self.values[row].setdefault(server, []).append(value)

    def ahead(self, row, servers):
        """Median over the rounds of ours against the best peer of that round."""
        values = self.values[row]
        ours = values.get(OURS, [])
        ratios = []
        for n, mine in enumerate(ours):
            theirs = [values[p][n] for p in servers if p != OURS and p in values and n < len(values[p])
                      and values[p][n] is not None]
            if mine is None or not theirs:
                continue
            best = max(theirs) if self.better[row] == MORE else min(theirs)
            better, worse = (mine, best) if self.better[row] == MORE else (best, mine)
            ratios.append(1.0 if better == worse else better / worse if worse else float("inf"))
        return statistics.median(ratios) if ratios else None

    def print(self, title, servers):
        print(f"\n## {title}\n")
        print("| figure | unit | " + " | ".join(servers) + " | ours vs best |")
        print("|---|---|" + "---|" * len(servers) + "---|")
        for row in self.rows:
            cells = []
            for server in servers:
                got = [v for v in self.values[row].get(server, []) if v is not None]
                cells.append(number(statistics.median(got)) if got else "-")
            if self.better[row] == OWN:
                mark, arrow = "", "each against itself"
            else:
                ahead = self.ahead(row, servers)
                mark = "" if ahead is None else f"{ahead:.2f}" + ("" if ahead >= 1 else " (behind)")
                arrow = f"{self.better[row]} is better"
            print(f"| {row} | {self.units[row]}, {arrow} | " + " | ".join(cells) + f" | {mark} |")
        sys.stdout.flush()


def number(value):
    if abs(value) >= 100:
        return f"{value:,.0f}"
    if abs(value) >= 10:
        return f"{value:.1f}"
    return f"{value:.2f}"


def turned(servers, round_number):
    """The servers in the order of this round: each round starts one later."""
    n = round_number % len(servers)
    return servers[n:] + servers[:n]


def measured(table, rounds, servers, figures):
    """Runs figures(server) -> [(row, unit, better, value)] for every server
    in every round; a failed measurement counts as missing, and says why."""
    for r in range(rounds):
        # Other work on the machine shows here: a round run while it was busy
        # can be told from the rest, and run again.
        print(f"    round {r + 1}: load average {os.getloadavg()[0]:.1f}", file=sys.stderr)
        for server in turned(servers, r):
            try:
                results = figures(server)
            except Exception as error:  # one peer's failure must not end the table
                print(f"    {server.name}: {type(error).__name__}: {str(error)[:200]}", file=sys.stderr)
                traceback.print_exc(limit=2, file=sys.stderr)
                continue
            for row, unit, better, value in results:
                table.add(row, unit, better, server.name, value)


def login_figures(server, users, parallel, count, fresh):
    """Sessions a second with a login, the server's CPU per session (ms),
    and its peak memory above idle (MiB)."""
    if fresh:
        server.restart()  # ours forgets every earlier login
    before = settled_cpu_seconds(server)
    rate, idle_rss, peak_rss, _, _ = ftpbench.bench_login(server, users, parallel, count)
    return rate, (settled_cpu_seconds(server) - before) / count * 1000, (peak_rss - idle_rss) / 1024


def plain_figures(group, files):
    def retr(s):
        speed, cpu = ftpbench.bench_retr(s)
        return [("retr 1 GiB", "MB/s", MORE, speed), ("retr CPU", "s/GiB", LESS, cpu)]

    def stor(s):
        speed, cpu = ftpbench.bench_stor(s, files)
        return [("stor 1 GiB", "MB/s", MORE, speed), ("stor CPU", "s/GiB", LESS, cpu)]

    def par(s):
        speed, cpu = ftpbench.bench_par(s.anonymous)
        return [("par 20 x 100 MiB", "MB/s", MORE, speed), ("par CPU", "s/GiB", LESS, cpu)]

    def small(s):
        return [("small 1,000 x 4 KiB", "files/s", MORE, ftpbench.bench_small(s))]

    def listing(s):
        return [("LIST 10,000 entries", "ms", LESS, ftpbench.bench_list(s))]

    def sess(s):
        anonymous = s.anonymous
        return [(f"sessions x{parallel}, no password", "sess/s", MORE,
                 ftpbench.bench_login(anonymous, [anonymous.user], parallel, count)[0])
                for parallel, count in ((1, 300), (50, 2000))]

    def login(s):
        rows = []
        cold_users = [cold_user(n) for n in range(COLD_ACCOUNTS)] if s.name == OURS else [s.user]
        for kind, users in (("cold", cold_users), ("warm", [s.user])):
            for parallel, count in ((1, 100), (50, COLD_ACCOUNTS)):
                rate, cpu, peak = login_figures(s, users, parallel, count, fresh=kind == "cold")
                rows.append((f"login x{parallel} {kind}", "sess/s", MORE, rate))
                if kind == "cold":
                    rows.append((f"login x{parallel} cold, server CPU", "ms/session", LESS, cpu))
                if parallel > 1 and kind == "cold":
                    rows.append((f"login x{parallel} cold, peak memory", "MiB RSS above idle", LESS, peak))
        return rows

    def guesses(s):
        return [("wrong passwords, 10 connections", "answered/s", LESS, ftpbench.bench_guesses(s, 10, 5))]

    def rss(s):
        return [("idle session memory (100)", "KiB PSS", LESS, ftpbench.bench_rss(s))]

    return {"retr": retr, "stor": stor, "par": par, "small": small, "list": listing, "sess": sess,
            "login": login, "guesses": guesses, "rss": rss}[group]


def tls_figures(group, files, cert):
    def retr(s):
        speed, cpu = ftpsbench.bench_retr(s, cert)
        return [("FTPS retr 1 GiB", "MB/s", MORE, speed), ("FTPS retr CPU", "s/GiB", LESS, cpu)]

    def stor(s):
        speed, cpu = ftpsbench.bench_stor(s, cert, files)
        return [("FTPS stor 1 GiB", "MB/s", MORE, speed), ("FTPS stor CPU", "s/GiB", LESS, cpu)]

    def par(s):
        speed, cpu = ftpsbench.bench_par(s, cert)
        return [("FTPS par 20 x 100 MiB", "MB/s", MORE, speed), ("FTPS par CPU", "s/GiB", LESS, cpu)]

    def small(s):
        down, up = ftpsbench.bench_small(s, cert)
        return [("FTPS small down 500 x 4 KiB", "files/s", MORE, down),
                ("FTPS small up 500 x 4 KiB", "files/s", MORE, up)]

    def login(s):
        return [(f"FTPS login x{parallel}", "sess/s", MORE, ftpsbench.bench_login(s, cert, parallel, count))
                for parallel, count in ((1, 100), (50, 500))]

    return {"tls-retr": retr, "tls-stor": stor, "tls-par": par, "tls-small": small, "tls-login": login}[group]


class Setup:
    """What every server is started with in one part of the table."""

    def __init__(self, args, cpus):
        self.binary, self.scratch, self.cpus = os.path.abspath(args.binary), args.scratch, cpus
        self.files = os.path.join(args.scratch, "files")

    def ours(self, tls=None, cold=False):
        if tls:
            return ftpsbench.start_quorix_tls(self.binary, self.scratch, self.files, free_port(), *tls,
                                              cpus=self.cpus)
        server = ftpbench.start_quorix(self.binary, self.scratch, self.files, free_port(), with_password=True,
                                       cold_accounts=COLD_ACCOUNTS if cold else 0, cpus=self.cpus)
        # The same server without the password check: an account without one.
        server.anonymous = ftpbench.start_quorix(self.binary, os.path.join(self.scratch, "nopass"), self.files,
                                                 free_port(), with_password=False, cpus=self.cpus)
        return server

    def peer(self, name, tls=None):
        return peers.PEERS[name](self.scratch, self.files, free_port(), tls=tls, cpus=self.cpus)

    def start(self, names, tls=None, cold=False):
        servers = []
        try:
            for name in names:
                servers.append(self.ours(tls, cold) if name == OURS else self.peer(name, tls))
        except Exception:
            stop_all(servers)
            raise
        return servers


def stop_all(servers):
    for server in servers:
        server.stop()
        if server.anonymous is not None and server.anonymous.pid != server.pid:
            server.anonymous.stop()


def run_loads(setup, names, tls, table, args):
    """The long mixed load once per server, each freshly started: operations
    a second, and memory before and after (the server's whole process tree)."""
    cert = tls[0] if tls else None
    kind = "FTPS load" if tls else "load"
    for name in names:
        uploads = os.path.join(setup.files, "load", "up")
        for entry in os.listdir(uploads):
            os.remove(os.path.join(uploads, entry))
        try:
            server = setup.start([name], tls)[0]
        except Exception as error:
            print(f"    {name}: {error}", file=sys.stderr)
            continue
        try:
            print(f"  {kind} {name}: load average {os.getloadavg()[0]:.1f}", file=sys.stderr)
            cpu = settled_cpu_seconds(server)
            counts, failures, elapsed, before, peak, after = load.run_load(
                server, args.load_clients, args.load_seconds, min(8, args.load_clients), cert)
            cpu = settled_cpu_seconds(server) - cpu
            label = f"{kind} {args.load_clients} clients x {args.load_seconds} s"
            done = max(1, counts["done"])
            table.add(f"{label}: operations", "ops/s", MORE, name, counts["done"] / elapsed)
            table.add(f"{label}: server CPU", "us/operation", LESS, name, cpu / done * 1e6)
            table.add(f"{label}: failed", "%", LESS, name,
                      100.0 * counts["failed"] / max(1, counts["done"] + counts["failed"]))
            table.add(f"{label}: memory at peak", "MiB RSS", LESS, name, peak["rss"] / 1024)
            table.add(f"{label}: memory before", "MiB RSS", OWN, name, before["rss"] / 1024)
            table.add(f"{label}: memory after", "MiB RSS", OWN, name, after["rss"] / 1024)
            table.add(f"{label}: after / before (ours: at most {MEMORY_AFTER_LOAD_GOAL:g})", "x", OWN, name,
                      after["rss"] / max(1, before["rss"]))
            for text, number_of in failures.most_common(3):
                print(f"    {name}: {number_of} x {text}", file=sys.stderr)
        finally:
            stop_all([server])


def run_part(args, title, cpus):
    setup = Setup(args, cpus)
    names = [n for n in args.servers.split(",")]
    wanted = args.only.split(",")
    table = Table()
    started, load_at_start = time.time(), os.getloadavg()[0]
    plain = [g for g in PLAIN_GROUPS if g in wanted]
    if plain:
        servers = setup.start(names, cold="login" in plain)
        try:
            for group in plain:
                print(f"  {group}", file=sys.stderr)
                measured(table, args.rounds, servers, plain_figures(group, setup.files))
        finally:
            stop_all(servers)
    secure = [g for g in TLS_GROUPS if g in wanted]
    tls = ftpsbench.make_certificate(args.scratch)
    if secure:
        servers = setup.start(names, tls)
        try:
            for server in servers:
                control, data = ftpsbench.negotiated(server, tls[0])
                print(f"    {server.name}: control {control}, data {data}", file=sys.stderr)
            for group in secure:
                print(f"  {group}", file=sys.stderr)
                measured(table, args.rounds, servers, tls_figures(group, setup.files, tls[0]))
        finally:
            stop_all(servers)
    if "load" in wanted:
        run_loads(setup, names, None, table, args)
    if "tls-load" in wanted:
        run_loads(setup, names, tls, table, args)
    table.print(f"{title} ({args.rounds} rounds, {time.time() - started:.0f} s; load average "
                f"{load_at_start:.1f} at the start, {os.getloadavg()[0]:.1f} at the end)", names)


def prepare(args):
    """Everything that needs the network or takes long, before the run
    moves into a network namespace of its own."""
    if not os.path.exists("/usr/sbin/vsftpd"):
        ftpbench.install_vsftpd()
    peers.unpack_peers(args.scratch)
    files = os.path.join(args.scratch, "files")
    ftpbench.make_files(files)
    load.make_load_files(files)
    ftpsbench.make_certificate(args.scratch)


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--binary", required=True, help="the built quorix-ftpd")
    parser.add_argument("--rounds", type=int, default=3)
    parser.add_argument("--cores", default="all,2",
                        help="'all' and/or a number of cores the servers are pinned to (comma-separated)")
    parser.add_argument("--servers", default=",".join([OURS] + PEER_NAMES))
    parser.add_argument("--only", default=",".join(PLAIN_GROUPS + TLS_GROUPS + LOAD_GROUPS))
    parser.add_argument("--load-clients", type=int, default=100)
    parser.add_argument("--load-seconds", type=int, default=30)
    parser.add_argument("--scratch", default=os.path.join(tempfile.gettempdir(), "quorix-bench"))
    args = parser.parse_args()
    if os.environ.get(load.NAMESPACE_MARK) != "1":
        prepare(args)
    load.enter_own_network()
    # Uploads go to memory: 1 GiB written to this machine's disk measures its
    # write-back (a third of the speed when other writers have filled the
    # dirty pages), not the servers.
    uploads = os.path.join(args.scratch, "files", "up")
    subprocess.run(["mount", "-t", "tmpfs", "-o", "size=3g,mode=1777", "tmpfs", uploads], check=True, timeout=30)

    machine = sorted(os.sched_getaffinity(0))
    started = time.time()
    print(f"# quorix-ftpd against {', '.join(p for p in args.servers.split(',') if p != OURS)}: "
          f"{len(machine)} cores, load average {os.getloadavg()[0]:.1f} at the start")
    for part in args.cores.split(","):
        if part == "all":
            os.sched_setaffinity(0, machine)
            run_part(args, f"All {len(machine)} cores, servers and clients together", None)
        else:
            servers = set(machine[: int(part)])
            clients = set(machine) - servers
            os.sched_setaffinity(0, clients)  # the clients, curl and Python, inherit it
            try:
                run_part(args, f"Servers pinned to {len(servers)} cores ({','.join(map(str, sorted(servers)))}), "
                               f"clients on the other {len(clients)}", servers)
            finally:
                os.sched_setaffinity(0, machine)
    print(f"\nWhole run: {time.time() - started:.0f} s; load average {os.getloadavg()[0]:.1f} at the end")


if __name__ == "__main__":
    main()
