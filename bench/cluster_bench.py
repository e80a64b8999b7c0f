"""Several servers through one balancer on this machine: logins a second
and download throughput with 1, 2 and 3 quorix-ftpd behind HAProxy, beside
one server reached directly, and the CPU the balancer and the servers
spend for them.

Usage: python3 bench/cluster_bench.py --binary build/daemon/quorix-ftpd
           [--nodes 1,2,3] [--seconds 10] [--runs 3] [--only logins,retr]

Every figure is the median of the runs (min and max beside it). The
servers, the balancer and the clients all share this machine's cores, so
the scaling says what one machine's cores give; see bench/README.md for
what limits it across machines. Run as root: it runs in a network
namespace of its own.
"""

import argparse
import multiprocessing
import os
import statistics
import sys
import threading
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests", "cluster"))
from cluster_support import (BALANCER, CLIENT_ADDRESSES, Cluster, enter_own_network, node_address,  # noqa: E402
                             open_session)

USER, PASSWORD = "bench", "bench-secret"
CLIENT_PROCESSES = 6
LOGIN_CLIENTS = 60
DOWNLOAD_CLIENTS = 24
FILE_BYTES = 16 * 1024 * 1024
CHUNK = 256 * 1024


def cpu_seconds(pid):
    with open(f"/proc/{pid}/stat") as f:
        fields = f.read().rsplit(")", 1)[1].split()
    return (int(fields[11]) + int(fields[12])) / os.sysconf("SC_CLK_TCK")


def sum_of_threads(loop, items):
    """loop(item) on a thread of its own for each item; the sum of what
    they give."""
    results = []
    threads = [threading.Thread(target=lambda item=item: results.append(loop(item))) for item in items]
    for t in threads:
        t.start()
    for t in threads:
        t.join()
    return sum(results)


def logins_worker(host, port, sources, data_source, seconds, done):
    """Threads that log in and out again and again until the time is up."""
    deadline = time.monotonic() + seconds

    def loop(source):
        count = 0
        while time.monotonic() < deadline:
            session = open_session(host, port, source, data_source or source, USER, PASSWORD)
            session.quit()
            count += 1
        return count

    done.put(sum_of_threads(loop, sources))


def download_worker(host, port, clients, data_source, seconds, done):
    """Threads each downloading its own file again and again (a file is
    read by one transfer at a time on a server) until the time is up."""
    deadline = time.monotonic() + seconds

    def loop(client):
        number, source = client
        session = open_session(host, port, source, data_source or source, USER, PASSWORD)
        received = 0
        while time.monotonic() < deadline:
            conn = session.transfercmd(f"RETR file-{number:02d}.bin")
            with conn:
                while chunk := conn.recv(CHUNK):
                    received += len(chunk)
            session.voidresp()
        session.quit()
        return received

    done.put(sum_of_threads(loop, clients))


def in_processes(worker, host, port, items, data_source, seconds):
    """The items (client addresses, or (number, address) pairs) shared out
    over the client processes; the sum of what they report."""
    done = multiprocessing.Queue()
    shares = [items[i::CLIENT_PROCESSES] for i in range(CLIENT_PROCESSES)]
    workers = [multiprocessing.Process(target=worker, args=(host, port, share, data_source, seconds, done))
               for share in shares if share]
    for w in workers:
        w.start()
    total = sum(done.get(timeout=seconds + 120) for _ in workers)
    for w in workers:
        w.join(timeout=60)
    return total


class Setup:
    """One way of reaching the servers: through the balancer to N nodes, or
    straight to one node."""

    def __init__(self, binary, nodes, direct):
        self.nodes, self.direct = nodes, direct
        self.cluster = Cluster(node_count=nodes, binary=binary, max_users=1000)
        self.cluster.add_account(USER, PASSWORD)
        for number in range(DOWNLOAD_CLIENTS):
            with open(os.path.join(self.cluster.shared, f"file-{number:02d}.bin"), "wb") as f:
                f.write(os.urandom(FILE_BYTES))
        self.cluster.start()

    @property
    def name(self):
        return "direct, 1 server" if self.direct else f"balancer, {self.nodes} server{'s' * (self.nodes > 1)}"

    @property
    def host(self):
        return node_address(1) if self.direct else BALANCER

    def cpu(self):
        return (cpu_seconds(self.cluster.balancer.process.pid),
                sum(cpu_seconds(node.process.pid) for node in self.cluster.nodes.values()))

    def measure(self, worker, items, seconds):
        before = self.cpu()
        start = time.monotonic()
        # Straight to a node, data connections come from the client; through
        # the balancer, from where the cluster has them come.
        data_source = None if self.direct else self.cluster.data_source(None)
        total = in_processes(worker, self.host, self.cluster.port, items, data_source, seconds)
        elapsed = time.monotonic() - start
        after = self.cpu()
        return total, elapsed, after[0] - before[0], after[1] - before[1]

    def logins(self, seconds):
        sources = [CLIENT_ADDRESSES[i % len(CLIENT_ADDRESSES)] for i in range(LOGIN_CLIENTS)]
        count, elapsed, balancer_cpu, server_cpu = self.measure(logins_worker, sources, seconds)
        return {"logins/s": count / elapsed, "balancer CPU ms/1000": 1e6 * balancer_cpu / max(count, 1),
                "server CPU ms/1000": 1e6 * server_cpu / max(count, 1)}

    def retr(self, seconds):
        clients = [(n, CLIENT_ADDRESSES[n % len(CLIENT_ADDRESSES)]) for n in range(DOWNLOAD_CLIENTS)]
        received, elapsed, balancer_cpu, server_cpu = self.measure(download_worker, clients, seconds)
        gib = received / 2 ** 30
        return {"MB/s": received / elapsed / 1e6, "balancer CPU s/GiB": balancer_cpu / max(gib, 1e-9),
                "server CPU s/GiB": server_cpu / max(gib, 1e-9)}

    def close(self):
        self.cluster.close()


def median_row(runs):
    keys = runs[0].keys()
    return {key: (statistics.median(r[key] for r in runs), min(r[key] for r in runs), max(r[key] for r in runs))
            for key in keys}


def print_table(title, rows):
    print(f"\n{title}")
    keys = list(next(iter(rows.values())).keys())
    print("| set-up | " + " | ".join(keys) + " |")
    print("|---|" + "---|" * len(keys))
    for name, row in rows.items():
        cells = [f"{median:.0f} ({low:.0f}-{high:.0f})" if median >= 10 else f"{median:.2f} ({low:.2f}-{high:.2f})"
                 for median, low, high in (row[key] for key in keys)]
        print(f"| {name} | " + " | ".join(cells) + " |")


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--binary", required=True)
    parser.add_argument("--nodes", default="1,2,3")
    parser.add_argument("--seconds", type=float, default=10)
    parser.add_argument("--runs", type=int, default=3)
    parser.add_argument("--only", default="logins,retr")
    args = parser.parse_args()
    enter_own_network()
    figures = args.only.split(",")
    setups = [(1, True)] + [(int(n), False) for n in args.nodes.split(",")]
    results = {figure: {} for figure in figures}
    for nodes, direct in setups:
        setup = Setup(args.binary, nodes, direct)
        try:
            if setup.cluster.data_via_balancer is False and not direct and "retr" in figures:
                print(f"{setup.name}: data connections go from the balancer's address to the server's port, "
                      "not through the balancer", file=sys.stderr)
            for figure in figures:
                runs = [getattr(setup, figure)(args.seconds) for _ in range(args.runs)]
                results[figure][setup.name] = median_row(runs)
                print(f"{setup.name} {figure}: {results[figure][setup.name]}", file=sys.stderr)
        finally:
            setup.close()
    titles = {"logins": f"Logins (connect, USER, PASS, QUIT), {LOGIN_CLIENTS} clients at once",
              "retr": f"Downloads, {DOWNLOAD_CLIENTS} clients at once, {FILE_BYTES >> 20} MiB files"}
    for figure in figures:
        print_table(titles[figure], results[figure])


if __name__ == "__main__":
    main()
