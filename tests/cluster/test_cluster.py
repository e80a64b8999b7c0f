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
import subprocess
import sys
import time
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from cluster_support import CLIENT_ADDRESSES, HAPROXY, WAIT_SECONDS, Cluster, enter_own_network  # noqa: E402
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
        cluster = self.start_cluster()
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
