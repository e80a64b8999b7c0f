"""Several quorix-ftpd behind a real HAProxy, all on loopback.

The balancer listens on 127.0.0.10, the servers ("nodes") on 127.0.0.11 and
up, clients connect from 127.0.0.20-29. The nodes run one installation (one
copy of the binary, so users.dat and security.dat are one shared pair of
files beside it) with a settings file each, and serve one shared folder.
Every wait is bounded; every process is ended by its pid.
"""

import fcntl
import ftplib
import os
import random
import shutil
import socket
import struct
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "daemon"))
from daemon_support import ServerProcess, SETTINGS_FOLDER  # noqa: E402

BINARY = os.environ.get("QUORIX_FTPD", "")
HAPROXY = shutil.which("haproxy") or "/usr/sbin/haproxy"
BALANCER = "127.0.0.10"
CLIENT_ADDRESSES = [f"127.0.0.{n}" for n in range(20, 30)]
WAIT_SECONDS = 30
PASSIVE_WIDTH = 40


OWN_NETWORK_MARK = "QUORIX_CLUSTER_OWN_NETWORK"
SIOCGIFFLAGS, SIOCSIFFLAGS, IFF_UP = 0x8913, 0x8914, 0x1


def enter_own_network():
    """Runs the calling script again in a network namespace of its own
    (unshare --net) whose loopback interface is up. The cluster's many
    connections are made from addresses bound beforehand, and those ports,
    and their TIME_WAIT sockets, would otherwise keep other programs on
    the machine from listening on them."""
    if os.environ.get(OWN_NETWORK_MARK) != "1":
        env = dict(os.environ, **{OWN_NETWORK_MARK: "1"})
        os.execvpe("unshare", ["unshare", "--net", "--", sys.executable, os.path.abspath(sys.argv[0]),
                               *sys.argv[1:]], env)
    with socket.socket(socket.AF_INET, socket.SOCK_DGRAM) as s:
        request = struct.pack("16sH14s", b"lo", 0, b"")
        flags = struct.unpack("16sH14s", fcntl.ioctl(s, SIOCGIFFLAGS, request))[1]
        fcntl.ioctl(s, SIOCSIFFLAGS, struct.pack("16sH14s", b"lo", flags | IFF_UP, b""))


def node_address(index):
    """The address of node 1, 2, ..."""
    return f"127.0.0.{10 + index}"


def _free_on(address, port):
    with socket.socket() as probe:
        probe.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
        try:
            probe.bind((address, port))
        except OSError:
            return False
    return True


def _free_everywhere(ports, addresses):
    return all(_free_on(address, port) for port in ports for address in addresses)


def pick_ports(node_count):
    """A control port free on the balancer's and every node's address, and
    one passive range per node free on every address (the balancer's and
    the node's at least). Random, so that two runs on one machine rarely
    meet; checked, so that a port in use is not taken."""
    addresses = [BALANCER] + [node_address(i) for i in range(1, node_count + 1)]
    # Below the system's range of ports for outgoing connections, which
    # would otherwise take passive ports now and then.
    with open("/proc/sys/net/ipv4/ip_local_port_range") as f:
        ephemeral = int(f.read().split()[0])
    chooser = random.Random()
    for _ in range(200):
        control = chooser.randrange(10000, 15000)
        first = chooser.randrange(15000, ephemeral - PASSIVE_WIDTH * node_count)
        ranges = [(first + i * PASSIVE_WIDTH, first + (i + 1) * PASSIVE_WIDTH - 1) for i in range(node_count)]
        passive = [port for low, high in ranges for port in range(low, high + 1)]
        if _free_everywhere([control], addresses) and _free_everywhere(passive, ["0.0.0.0"]):
            return control, ranges
    raise RuntimeError("no free ports for the cluster")


def balancer_config(control_port, ranges, stats_socket, proxy_protocol, data_via_balancer, data_header,
                    check_interval_ms):
    """The balancer's configuration, shaped as packaging/haproxy/haproxy.cfg
    but on loopback, in the foreground and with a stats socket to ask which
    nodes are up."""
    proxy = " send-proxy-v2 check-send-proxy" if proxy_protocol else ""
    lines = [
        "global",
        "    maxconn 4000",
        "    nbthread 4",
        f"    stats socket {stats_socket} mode 600 level admin",
        "",
        "defaults",
        "    mode tcp",
        "    timeout connect 5s",
        "    timeout client 10m",
        "    timeout server 10m",
        "    retries 3",
        "    option redispatch 1",
        # The nodes see every connection from the balancer's own address.
        f"    source {BALANCER}",
        "",
        "frontend ftp_control",
        f"    bind {BALANCER}:{control_port}",
        "    maxconn 2000",
        "    default_backend ftp_servers",
        "",
        "backend ftp_servers",
        "    balance leastconn",
        "    option tcp-check",
        "    tcp-check connect default",
        "    tcp-check expect rstring ^220",
        f"    default-server check inter {check_interval_ms} fall 2 rise 1{proxy}",
    ]
    lines += [f"    server ftp{i} {node_address(i)}:{control_port}" for i in range(1, len(ranges) + 1)]
    if data_via_balancer:
        for i, (low, high) in enumerate(ranges, start=1):
            lines += [
                "",
                f"frontend ftp_passive_ftp{i}",
                f"    bind {BALANCER}:{low}-{high}",
                "    maxconn 2000",
                f"    default_backend ftp_passive_ftp{i}",
                "",
                f"backend ftp_passive_ftp{i}",
                f"    server ftp{i} {node_address(i)}{' send-proxy-v2' if data_header else ''}",
            ]
    return "\n".join(lines) + "\n"


class Cluster:
    """node_count nodes and the balancer in a temporary folder.

    proxy_protocol: the balancer names each client with the PROXY header
    (send-proxy-v2) and the nodes trust it (ProxyProtocolFrom).
    data_via_balancer: the passive ports are forwarded by the balancer, one
    range per node; without it a client makes its data connections from the
    balancer's address straight to the passive port on that same address,
    where the node holding the port takes it.
    data_header: the balancer puts the PROXY header before the passive data
    connections too, and the nodes check it (ProxyProtocolOnData).
    log_level: the nodes' LogLevel (3: their output has every line)."""

    def __init__(self, node_count=3, proxy_protocol=True, data_via_balancer=True, data_header=True,
                 check_interval_ms=1000, max_users=200, extra_settings=None, log_level=0, binary=BINARY):
        if not binary or not os.path.isfile(binary):
            raise RuntimeError("QUORIX_FTPD must name the built quorix-ftpd")
        self.node_count = node_count
        self.proxy_protocol = proxy_protocol
        self.data_via_balancer = data_via_balancer
        self.data_header = proxy_protocol and data_via_balancer and data_header
        self.check_interval_ms = check_interval_ms
        self.root = tempfile.mkdtemp(prefix="quorix-cluster-")
        self.install = os.path.join(self.root, "install")
        self.shared = os.path.join(self.root, "shared")
        os.makedirs(self.install)
        os.makedirs(self.shared)
        self.binary = os.path.join(self.install, "quorix-ftpd")
        shutil.copy2(binary, self.binary)
        self.port, self.ranges = pick_ports(node_count)
        self.nodes = {}
        self.balancer = None
        self.stats_socket = os.path.join(self.root, "haproxy.sock")
        for index in range(1, node_count + 1):
            low, high = self.ranges[index - 1]
            settings = {
                "Port": self.port, "ListenAddresses": node_address(index), "MaxUsers": max_users,
                "Extensions": 1, "LogLevel": log_level, "WelcomeMsg": f"Quorix node {index}",
                "PassivePortMin": low, "PassivePortMax": high, "PassiveAddress": BALANCER,
                # The data folder (beside the binary) is shared: each node
                # has a ban socket of its own, as in haproxy.cfg.
                "ControlSocket": self.control_socket(index),
            }
            if proxy_protocol:
                settings["ProxyProtocolFrom"] = BALANCER
                settings["ProxyProtocolOnData"] = int(self.data_header)
            settings.update(extra_settings or {})
            self.write_settings(index, settings)

    # Files and commands

    def control_socket(self, index):
        return os.path.join(self.root, f"node{index}", "quorix-ftpd.sock")

    def config_home(self, index):
        return os.path.join(self.root, f"node{index}", "config")

    def write_settings(self, index, values):
        folder = os.path.join(self.config_home(index), SETTINGS_FOLDER)
        os.makedirs(folder, exist_ok=True)
        lines = ["[Settings]"] + [f"{name}={value}" for name, value in values.items()]
        with open(os.path.join(folder, "quorix-ftpd.conf"), "w") as f:
            f.write("\n".join(lines) + "\n")

    def environment(self, index):
        env = dict(os.environ)
        env["XDG_CONFIG_HOME"] = self.config_home(index)
        return env

    def run_command(self, *args, node=1, password=None):
        """An administration command as run on one node's machine."""
        return subprocess.run([self.binary, *args], env=self.environment(node), cwd=self.root,
                              input=(password + "\n") if password is not None else "",
                              capture_output=True, text=True, timeout=WAIT_SECONDS)

    def add_account(self, name, password, rights="durxm", node=1):
        result = self.run_command("user", "add", name, "--home", self.shared, "--rights", rights,
                                  node=node, password=password)
        if result.returncode != 0:
            raise AssertionError(f"user add {name} failed: {result.stderr}")

    # Processes

    def start(self):
        for index in range(1, self.node_count + 1):
            self.start_node(index)
        config = os.path.join(self.root, "haproxy.cfg")
        with open(config, "w") as f:
            f.write(balancer_config(self.port, self.ranges, self.stats_socket, self.proxy_protocol,
                                    self.data_via_balancer, self.data_header, self.check_interval_ms))
        check = subprocess.run([HAPROXY, "-c", "-f", config], capture_output=True, text=True, timeout=WAIT_SECONDS)
        if check.returncode != 0:
            raise AssertionError("haproxy refuses the configuration:\n" + check.stdout + check.stderr)
        self.balancer = ServerProcess([HAPROXY, "-db", "-f", config], dict(os.environ), self.root)
        for index in range(1, self.node_count + 1):
            self.wait_node_state(index, "UP")

    def start_node(self, index):
        node = ServerProcess([self.binary], self.environment(index), self.root)
        self.nodes[index] = node
        node.wait_line(f"FTP Server started on port {self.port}.")
        return node

    def wait_output(self, index, text, timeout=WAIT_SECONDS):
        """Waits until a line of the node's output contains the text; gives
        the line."""
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline:
            for line in self.nodes[index].collect():
                if text in line:
                    return line
            time.sleep(0.05)
        raise AssertionError(f"node {index} never said {text!r}")

    def kill_node(self, index):
        self.nodes[index].send_signal(9)
        self.nodes[index].process.wait(timeout=WAIT_SECONDS)

    def stop_nodes(self):
        """Stops the nodes still running as an administrator would
        (SIGTERM); gives {node index: exit status}."""
        return {index: node.stop() for index, node in self.nodes.items() if node.process.poll() is None}

    def close(self):
        if self.balancer:
            self.balancer.end()
        for node in self.nodes.values():
            node.end()
        shutil.rmtree(self.root, ignore_errors=True)

    # The balancer's view

    def balancer_command(self, command):
        with socket.socket(socket.AF_UNIX) as stats:
            stats.settimeout(WAIT_SECONDS)
            stats.connect(self.stats_socket)
            stats.sendall(command.encode() + b"\n")
            answer = b""
            while chunk := stats.recv(65536):
                answer += chunk
        return answer.decode()

    def node_states(self):
        """{node index: "UP", "DOWN", ...} as the health checks see them."""
        states = {}
        rows = self.balancer_command("show stat").splitlines()
        header = rows[0].lstrip("# ").split(",")
        for row in rows[1:]:
            fields = dict(zip(header, row.split(",")))
            if fields.get("pxname") == "ftp_servers" and fields.get("svname", "").startswith("ftp"):
                states[int(fields["svname"][3:])] = fields["status"].split(" ")[0]
        return states

    def wait_node_state(self, index, state, timeout=WAIT_SECONDS):
        deadline = time.monotonic() + timeout
        seen = None
        while time.monotonic() < deadline:
            if os.path.exists(self.stats_socket):
                seen = self.node_states().get(index)
                if seen == state:
                    return time.monotonic()
            time.sleep(0.05)
        raise AssertionError(f"node {index} not {state} within {timeout}s (last seen {seen})")

    # Clients

    def client(self, source, user, password):
        """A logged-in client from the given address through the balancer;
        its node is client.node."""
        return open_session(BALANCER, self.port, source, self.data_source(source), user, password)

    def data_source(self, source):
        """Where a client's data connections come from."""
        return source if self.data_via_balancer else BALANCER


def open_session(host, port, source, data_source, user, password):
    """A logged-in ClusterClient; its node is told by the greeting."""
    client = ClusterClient(source, data_source)
    client.connect(host, port, timeout=WAIT_SECONDS, source_address=(source, 0))
    try:
        client.node = int(client.welcome.rsplit(" ", 1)[1])
        client.login(user, password)
    except Exception:
        client.close()
        raise
    return client


class ClusterClient(ftplib.FTP):
    """ftplib's client with both passive forms (PASV, EPSV) and its data
    connections made from an address of its choosing. The data connection
    goes to the control connection's host, as ftplib's and curl's defaults
    do whatever address PASV names."""

    def __init__(self, source, data_source):
        super().__init__()
        self.data_source = data_source
        self.use_epsv = False
        self.node = None

    def passive_port(self):
        if self.use_epsv:
            return ftplib.parse229(self.sendcmd("EPSV"), self.sock.getpeername())[1]
        return ftplib.parse227(self.sendcmd("PASV"))[1]

    def ntransfercmd(self, cmd, rest=None):
        port = self.passive_port()
        conn = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
        try:
            # Many short data connections from one address: a port in
            # TIME_WAIT may be bound again.
            conn.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
            conn.settimeout(self.timeout)
            conn.bind((self.data_source, 0))
            conn.connect((self.sock.getpeername()[0], port))
            if rest is not None:
                self.sendcmd(f"REST {rest}")
            resp = self.sendcmd(cmd)
            if resp[0] == "2":
                resp = self.getresp()
            if resp[0] != "1":
                raise ftplib.error_reply(resp)
        except Exception:
            conn.close()
            raise
        return conn, None
