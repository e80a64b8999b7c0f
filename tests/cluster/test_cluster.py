"""Three quorix-ftpd behind a real HAProxy, sharing one installation's
accounts and one folder of files: the balancer spreads the clients, a
client's data reaches its own node through that node's passive range, and
when one node is killed in the middle of the load its sessions end, their
clients carry on through the other nodes, and nothing on the shared folder
is left corrupt or half renamed.

QUORIX_CLUSTER_CLIENTS and QUORIX_CLUSTER_SECONDS change the size of the
load (60 clients for 60 seconds; the node is killed half-way). Run as root:
it runs in a network namespace of its own.
"""

import hashlib
import io
import os
import re
import socket
import subprocess
import sys
import time
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from cluster_support import BALANCER, CLIENT_ADDRESSES, HAPROXY, WAIT_SECONDS, Cluster, enter_own_network  # noqa: E402
from cluster_load import LoadClient, download_content, download_name  # noqa: E402

CLIENTS = int(os.environ.get("QUORIX_CLUSTER_CLIENTS", "60"))
SECONDS = float(os.environ.get("QUORIX_CLUSTER_SECONDS", "60"))
USER, PASSWORD = "load", "load-secret"
VICTIM = 2


PACKAGED_CONFIG = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "packaging", "haproxy",
                               "haproxy.cfg")


class PackagedConfigurationTest(unittest.TestCase):
    def test_haproxy_accepts_it_and_every_server_has_a_passive_range_of_its_own(self):
        check = subprocess.run([HAPROXY, "-c", "-f", PACKAGED_CONFIG], capture_output=True, text=True,
                               timeout=WAIT_SECONDS)
        self.assertEqual(check.returncode, 0, check.stdout + check.stderr)
        with open(PACKAGED_CONFIG) as f:
            text = f.read()
        control = re.findall(r"^\s+server (\S+) ([\d.]+):21$", text, re.M)
        passive = dict(re.findall(r"^\s+server (\S+) ([\d.]+) send-proxy-v2$", text, re.M))
        ranges = sorted((int(low), int(high)) for low, high in re.findall(r"^\s+bind [\d.]+:(\d+)-(\d+)$", text, re.M))
        self.assertEqual(len(control), 3)
        self.assertEqual(dict(control), passive)
        self.assertEqual(len(ranges), len(control))
        self.assertTrue(all(a[1] < b[0] for a, b in zip(ranges, ranges[1:])), ranges)


class ClusterTestCase(unittest.TestCase):
    def start_cluster(self, **options):
        self.cluster = Cluster(**options)
        self.addCleanup(self.cluster.close)
        self.cluster.add_account(USER, PASSWORD)
        self.cluster.start()
        return self.cluster


class BalancingTest(ClusterTestCase):
    def test_each_node_serves_its_share_with_data_on_its_own_passive_range(self):
        """Both set-ups of the passive ports: the balancer names the client
        on data connections too (the nodes check it), or it does not (the
        nodes take the balancer's word)."""
        for data_header in (True, False):
            with self.subTest(data_header=data_header):
                self.check_balancing(self.start_cluster(data_header=data_header))
                self.cluster.close()

    def check_balancing(self, cluster):
        with open(os.path.join(cluster.shared, "shared.txt"), "wb") as f:
            f.write(b"on the shared folder\n")
        sessions = [cluster.client(CLIENT_ADDRESSES[n], USER, PASSWORD) for n in range(6)]
        try:
            # The fewest sessions take the next one: two on each node.
            self.assertEqual(sorted(session.node for session in sessions), [1, 1, 2, 2, 3, 3])
            for number, session in enumerate(sessions):
                for use_epsv in (False, True):
                    with self.subTest(node=session.node, epsv=use_epsv):
                        session.use_epsv = use_epsv
                        port = session.passive_port()
                        low, high = cluster.ranges[session.node - 1]
                        self.assertTrue(low <= port <= high, f"{port} not in {low}-{high}")
                        content = io.BytesIO()
                        session.retrbinary("RETR shared.txt", content.write)
                        self.assertEqual(content.getvalue(), b"on the shared folder\n")
                        name = f"from-{number}-{int(use_epsv)}.txt"
                        session.storbinary(f"STOR {name}", io.BytesIO(name.encode()))
                # PASV names the balancer, where the client's data goes.
                self.assertIn(f"({BALANCER.replace('.', ',')},", session.sendcmd("PASV"))
            # What one node stored, every node serves.
            for number, session in enumerate(sessions):
                other = sessions[(number + 2) % len(sessions)]
                self.assertNotEqual(other.node, session.node)
                content = io.BytesIO()
                other.retrbinary(f"RETR from-{number}-1.txt", content.write)
                self.assertEqual(content.getvalue(), f"from-{number}-1.txt".encode())
        finally:
            for session in sessions:
                session.close()


def read_line(control):
    """One reply line (a byte at a time: nothing after it is taken)."""
    line = b""
    while not line.endswith(b"\r\n"):
        byte = control.recv(1)
        if not byte:
            break
        line += byte
    return line.decode().rstrip("\r\n")


def greeting_from(source, port):
    """The first reply a connection from the address gets through the
    balancer, and the connection (None when it was refused)."""
    control = socket.create_connection((BALANCER, port), timeout=WAIT_SECONDS, source_address=(source, 0))
    first = read_line(control)
    if not first.startswith("220"):
        control.close()
        return first, None
    return first, control


def node_of(greeting):
    return int(greeting.rsplit(" ", 1)[1])


class ClientAddressTest(ClusterTestCase):
    def test_the_nodes_see_each_clients_own_address_and_a_block_refuses_only_that_client(self):
        cluster = self.start_cluster(log_level=3)
        sessions = [cluster.client(CLIENT_ADDRESSES[n], USER, PASSWORD) for n in range(6)]
        for number, session in enumerate(sessions):
            with self.subTest(client=CLIENT_ADDRESSES[number]):
                cluster.wait_output(session.node, f"Client connected from {CLIENT_ADDRESSES[number]} "
                                                  f"through {BALANCER}.")
            session.close()
        # Blocked on node 1's command line: every node reads the shared
        # security.dat again by itself.
        blocked, other = CLIENT_ADDRESSES[1], CLIENT_ADDRESSES[2]
        self.assertEqual(cluster.run_command("block", "add", blocked).returncode, 0)
        for index in range(1, 4):
            cluster.wait_output(index, "security.dat: it changed on disk.")
        # Every node refuses it, and only it.
        refusal = f"Refused connection from {blocked}: rejected by the address filter."
        refused_on = set()
        for _ in range(30):
            if len(refused_on) == 3:
                break
            first, _ = greeting_from(blocked, cluster.port)
            self.assertEqual(first, "421 Access denied, IP address was rejected by the server.")
            time.sleep(0.05)
            refused_on = {n for n in range(1, 4) if any(refusal in line for line in cluster.nodes[n].collect())}
        self.assertEqual(refused_on, {1, 2, 3})
        served_on = set()
        for _ in range(6):
            first, connection = greeting_from(other, cluster.port)
            self.assertTrue(first.startswith("220 Quorix node"), first)
            served_on.add(node_of(first))
            connection.close()
        self.assertEqual(served_on, {1, 2, 3})
        for index in range(1, 4):
            self.assertFalse([line for line in cluster.nodes[index].collect() if f"from {other}: rejected" in line])

    def test_a_ban_from_one_nodes_failures_holds_on_that_node(self):
        cluster = self.start_cluster(extra_settings={"AutoBanFailures": 3, "FailedLoginDelay": 0}, log_level=3)
        guesser, other = CLIENT_ADDRESSES[3], CLIENT_ADDRESSES[4]
        failures = {1: 0, 2: 0, 3: 0}
        while max(failures.values()) < 3:
            self.assertLess(sum(failures.values()), 12, failures)
            first, control = greeting_from(guesser, cluster.port)
            node = node_of(first)
            control.sendall(f"USER {USER}\r\nPASS wrong\r\n".encode())
            self.assertTrue(read_line(control).startswith("331"))
            self.assertTrue(read_line(control).startswith("530"))
            control.close()
            failures[node] += 1
        banned_on = max(failures, key=failures.get)
        cluster.wait_output(banned_on, f"Address {guesser} banned for 900 s after 3 failed logins")

        # Turn about, the guesser and another client, until the balancer has
        # given each a node where the other had been: the node that banned
        # refuses the guesser and serves the other; the others serve both.
        refused, served_elsewhere, other_served_there = 0, set(), False
        for attempt in range(30):
            if refused and len(served_elsewhere) == 2 and other_served_there:
                break
            source = guesser if attempt % 2 == 0 else other
            first, connection = greeting_from(source, cluster.port)
            if connection is None:
                self.assertEqual(source, guesser)
                self.assertEqual(first, "421 Too many failed logins from your address; try again later.")
                refused += 1
                continue
            connection.close()
            if source == guesser:
                self.assertNotEqual(node_of(first), banned_on)
                served_elsewhere.add(node_of(first))
            else:
                other_served_there |= node_of(first) == banned_on
        self.assertTrue(refused and len(served_elsewhere) == 2 and other_served_there,
                        (refused, served_elsewhere, other_served_there))
        cluster.wait_output(banned_on, f"Refused connection from {guesser}: banned after failed logins.")
        for index in set(failures) - {banned_on}:
            self.assertFalse([line for line in cluster.nodes[index].collect() if f"from {guesser}: banned" in line])
        # Each node answers `ban list` at its own socket, with its own bans.
        for index in failures:
            listed = cluster.run_command("ban", "list", node=index)
            self.assertEqual(listed.returncode, 0, listed.stderr)
            banned = [line.split()[0] for line in listed.stdout.splitlines()[1:]]
            self.assertEqual(banned, [guesser] if index == banned_on else [], (index, listed.stdout))


class SharedAccountsTest(ClusterTestCase):
    def test_an_account_added_on_node_1_logs_in_through_the_balancer_on_every_node(self):
        # A login tried before the account is there is refused at once.
        cluster = self.start_cluster(extra_settings={"FailedLoginDelay": 0})
        began = time.monotonic()
        cluster.add_account("fresh", "fresh-secret", node=1)
        added = time.monotonic()
        first_login = {}
        deadline = added + WAIT_SECONDS
        while len(first_login) < 3 and time.monotonic() < deadline:
            first, control = greeting_from(CLIENT_ADDRESSES[6], cluster.port)
            node = node_of(first)
            control.sendall(b"USER fresh\r\nPASS fresh-secret\r\n")
            read_line(control)
            if read_line(control).startswith("230"):
                first_login.setdefault(node, time.monotonic() - added)
            control.close()
            time.sleep(0.02)
        print(f"\nfirst login of an account added on node 1 (the command took {added - began:.2f} s), seconds "
              "after the command: " + ", ".join(f"node {n} {at:.2f}" for n, at in sorted(first_login.items())),
              file=sys.stderr)
        self.assertEqual(sorted(first_login), [1, 2, 3])


class NodeFailureTest(ClusterTestCase):
    def test_clients_carry_on_through_the_other_nodes_when_one_is_killed(self):
        cluster = self.start_cluster(check_interval_ms=1000)
        for number in range(CLIENTS):
            with open(os.path.join(cluster.shared, download_name(number)), "wb") as f:
                f.write(download_content(number))

        start = time.monotonic()
        clients = [LoadClient(cluster, number, CLIENT_ADDRESSES[number % len(CLIENT_ADDRESSES)], USER, PASSWORD,
                              start, SECONDS) for number in range(CLIENTS)]
        for client in clients:
            client.start()
        time.sleep(max(0.0, start + SECONDS / 2 - time.monotonic()))
        on_victim = [client for client in clients if client.node == VICTIM]
        kill_at = time.monotonic() - start
        cluster.kill_node(VICTIM)
        marked_down = cluster.wait_node_state(VICTIM, "DOWN") - start
        for client in clients:
            client.join(timeout=SECONDS + 4 * WAIT_SECONDS)
        self.assertFalse([c.number for c in clients if c.is_alive()], "clients still running")

        failures = [f for c in clients for f in c.failures]
        self.report(clients, on_victim, kill_at, marked_down)
        self.assertEqual([(c.number, c.error) for c in clients if c.error], [])
        self.assertEqual([f for c in clients for f in c.corrupt], [])
        # Every operation cut off was one of the victim's sessions, after the
        # kill; the other nodes' sessions saw no error at all.
        self.assertEqual([f for f in failures if f.node != VICTIM or f.at < kill_at], [])
        self.assertTrue(on_victim, "the killed node had no sessions")
        self.assertTrue(failures, "killing the node cut off no operation")
        for client in on_victim:
            with self.subTest(client=client.number):
                later = [node for at, node in client.sessions if at > kill_at]
                self.assertTrue(later, "never came back")
                self.assertNotIn(VICTIM, later)
        self.assertGreater(sum(c.resumed_uploads for c in clients), 0, "no upload was resumed")
        self.assertTrue(all(sum(c.counts.values()) >= 3 for c in clients))
        self.check_shared_folder(cluster, clients)
        self.assertEqual(cluster.stop_nodes(), {n: 0 for n in range(1, 4) if n != VICTIM})

    def check_shared_folder(self, cluster, clients):
        """Every finished upload is there under its final name, whole and as
        sent; no upload is left under its temporary name; nothing else."""
        expected = {download_name(c.number) for c in clients}
        for client in clients:
            for name, digest in client.completed_uploads.items():
                with self.subTest(upload=name):
                    with open(os.path.join(cluster.shared, name), "rb") as f:
                        self.assertEqual(hashlib.sha256(f.read()).hexdigest(), digest)
            expected |= set(client.completed_uploads)
        self.assertEqual(sorted(set(os.listdir(cluster.shared)) - expected), [])
        self.assertEqual(sorted(expected - set(os.listdir(cluster.shared))), [])
        listed = cluster.run_command("user", "list")
        self.assertEqual(listed.returncode, 0, listed.stderr)
        self.assertIn(USER, listed.stdout)

    @staticmethod
    def report(clients, on_victim, kill_at, marked_down):
        failures = [f for c in clients for f in c.failures]
        counts = {kind: sum(c.counts[kind] for c in clients) for kind in ("LIST", "RETR", "STOR")}
        back = [max(at for at, _ in c.sessions) for c in on_victim if c.sessions]
        print(f"\n{len(clients)} clients for {SECONDS:.0f} s; node {VICTIM} killed at {kill_at:.1f} s "
              f"with {len(on_victim)} sessions, marked down by the balancer at {marked_down:.1f} s", file=sys.stderr)
        print(f"operations: {counts}; MB down {sum(c.bytes_down for c in clients) / 1e6:.0f}, "
              f"MB up {sum(c.bytes_up for c in clients) / 1e6:.0f}", file=sys.stderr)
        print(f"cut off: {len(failures)} operations ({sorted({f.operation for f in failures})}); "
              f"logins refused while reconnecting: {sum(len(c.connect_refusals) for c in clients)}; "
              f"resumed: {sum(c.resumed_uploads for c in clients)} uploads, "
              f"{sum(c.resumed_downloads for c in clients)} downloads; "
              f"last session back {max(back, default=kill_at) - kill_at:.2f} s after the kill", file=sys.stderr)
        for failure in failures[:10]:
            print(f"  {failure}", file=sys.stderr)


if __name__ == "__main__":
    enter_own_network()
    unittest.main()
