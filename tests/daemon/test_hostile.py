"""The headless server against hostile clients, as a process: what reaches
its standard output and trace file."""

import collections
import ftplib
import os
import pwd
import re
import secrets
import select
import signal
import socket
import stat
import subprocess
import sys
import time
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from daemon_support import WAIT_SECONDS, Installation  # noqa: E402

STAMP = re.compile(rb"^\d\d/\d\d/\d{4} \d\d:\d\d:\d\d\.\d{3} ")
FORGED = "01/01/2030 00:00:00.000 [4242] 230 User successfully logged in."


def has_control_bytes(data):
    return any(byte < 0x20 or byte == 0x7F for byte in data)


class RawClient:
    """A control connection that sends bytes as they are."""

    def __init__(self, port):
        self.sock = socket.create_connection(("127.0.0.1", port), timeout=WAIT_SECONDS)
        self.buffer = b""

    def reply(self):
        while b"\r\n" not in self.buffer:
            chunk = self.sock.recv(4096)
            if not chunk:
                raise AssertionError("connection closed")
            self.buffer += chunk
        line, self.buffer = self.buffer.split(b"\r\n", 1)
        return line

    def command(self, data):
        self.sock.sendall(data + b"\r\n")
        return self.reply()

    def close(self):
        self.sock.close()


class DaemonTestCase(unittest.TestCase):
    def setUp(self):
        self.install = Installation()
        self.addCleanup(self.install.close)


class TraceInjectionTest(DaemonTestCase):
    def test_client_text_is_escaped_on_standard_output_and_in_the_trace_file(self):
        self.install.write_settings(Port=self.install.port, LogLevel=3)
        server = self.install.start()
        client = RawClient(self.install.port)
        self.assertTrue(client.reply().startswith(b"220"))
        self.assertTrue(client.command(b"USER mallory\n" + FORGED.encode()).startswith(b"331"))
        self.assertTrue(client.command(b"NOOP \x1b]0;owned\x07").startswith(b"530"))
        client.close()
        server.wait_line(lambda l: l.endswith("Client disconnected from 127.0.0.1."))
        self.assertEqual(server.stop(), 0)

        for line in server.lines:
            self.assertFalse(has_control_bytes(line.encode()), repr(line))
            self.assertFalse(line.startswith("01/01/2030"), line)
        self.assertEqual(sum(1 for l in server.lines if l.endswith("USER mallory\\x0a" + FORGED)), 1)
        self.assertEqual(sum(1 for l in server.lines if l.endswith("NOOP \\x1b]0;owned\\x07")), 1)

        trace_file = self.install.path("ftptrace.txt")
        self.assertEqual(stat.S_IMODE(os.stat(trace_file).st_mode), 0o600)
        with open(trace_file, "rb") as f:
            lines = f.read().split(b"\r\n")
        self.assertEqual(lines[-1], b"")
        for line in lines[:-1]:
            self.assertTrue(STAMP.match(line), line)
            self.assertFalse(has_control_bytes(line), line)
        self.assertEqual(sum(1 for l in lines if l.endswith(b"USER mallory\\x0a" + FORGED.encode())), 1)


class LoginTimeoutTest(DaemonTestCase):
    def test_login_timeout_is_read_at_start_and_at_sighup(self):
        self.install.write_settings(Port=self.install.port, LoginTimeout=1)
        server = self.install.start()
        client = RawClient(self.install.port)
        self.assertTrue(client.reply().startswith(b"220"))
        self.assertEqual(client.reply(), b"426 Connection timed out, aborting transfer")
        self.assertEqual(client.sock.recv(1), b"", "the server closed the connection")
        client.close()

        self.install.write_settings(Port=self.install.port, LoginTimeout=0)
        server.send_signal(signal.SIGHUP)
        server.wait_line("FTP Server configuration updated.")
        client = RawClient(self.install.port)
        self.assertTrue(client.reply().startswith(b"220"))
        client.sock.settimeout(3)
        with self.assertRaises(socket.timeout):
            client.sock.recv(1)
        client.sock.settimeout(WAIT_SECONDS)
        self.assertTrue(client.command(b"NOOP").startswith(b"530"))
        client.close()
        self.assertEqual(server.stop(), 0)


class DescriptorExhaustionTest(DaemonTestCase):
    LIMIT = 64
    UBSAN_SUPPRESSIONS = os.path.join(os.path.dirname(os.path.abspath(__file__)), "ubsan-no-descriptors.supp")

    def sanitizer_environment(self):
        """A sanitized build's type check needs a descriptor of its own (see
        the suppressions file); other builds ignore the variable."""
        options = os.environ.get("UBSAN_OPTIONS", "")
        return {"UBSAN_OPTIONS": f"{options} suppressions={self.UBSAN_SUPPRESSIONS}".strip()}

    def test_server_survives_running_out_of_descriptors_and_serves_again(self):
        home = self.install.make_folder("home", {"hello.txt": b"still here"})
        added = self.install.run("user", "add", "alice", "--home", home, password="alice-secret")
        self.assertEqual(added.returncode, 0, added.stderr)
        self.install.write_settings(Port=self.install.port, LogLevel=0)
        server = self.install.start(prefix=["prlimit", f"--nofile={self.LIMIT}:{self.LIMIT}", "--"],
                                    env=self.sanitizer_environment())
        # The default MaxUsers needs more than this limit gives: said at start.
        server.wait_line(lambda l: l.startswith("MaxUsers 10 needs about ") and f"({self.LIMIT})" in l)

        # Twice the limit's worth of connections at once, none of them read.
        clients = []
        for _ in range(2 * self.LIMIT):
            clients.append(socket.create_connection(("127.0.0.1", self.install.port), timeout=WAIT_SECONDS))
        server.wait_line(lambda l: l.startswith("Refused connection from 127.0.0.1: ") or
                         l.startswith("FTP Server cannot accept more connections now: "))
        # Each connection gets the greeting, or a refusal's one reply as it
        # is closed (a full server's, or the lack of room's), or nothing yet,
        # still waiting to be taken.
        first_lines = first_lines_of(clients, time.monotonic() + 5)
        self.assertLessEqual(set(first_lines), {GREETING, FULL, NO_ROOM}, collections.Counter(first_lines))
        self.assertIsNone(server.process.poll(), "the server is still running")
        for client in clients:
            client.close()
        refused = [l for l in server.lines if l.startswith("Refused connection from 127.0.0.1: ")]
        self.assertTrue(all(l.startswith(REFUSED_NO_ROOM) for l in refused), refused)
        if refused:
            self.assertIn(NO_ROOM, first_lines)

        # Once they are gone, a client is served as before.
        deadline = time.monotonic() + WAIT_SECONDS
        while True:
            try:
                ftp = ftplib.FTP()
                ftp.connect("127.0.0.1", self.install.port, timeout=WAIT_SECONDS)
                if ftp.getwelcome().startswith("220"):
                    break
                ftp.close()
            except (OSError, EOFError, ftplib.Error):
                pass
            self.assertLess(time.monotonic(), deadline, "no greeting after the connections closed")
            time.sleep(0.2)
        ftp.login("alice", "alice-secret")
        chunks = []
        ftp.retrbinary("RETR hello.txt", chunks.append)
        self.assertEqual(b"".join(chunks), b"still here")
        ftp.quit()
        self.assertEqual(server.stop(), 0)


GREETING = b"220 Welcome to Quorix FTP Server"
FULL = b"421 Too many users are connected, please try again later."
NO_ROOM = b"421 The server cannot take more connections now, please try again later."
REFUSED_NO_ROOM = "Refused connection from 127.0.0.1: no room for one more connection ("


def first_lines_of(sockets, deadline):
    """The first line each socket received by the deadline (those that
    received none are left out)."""
    received = {sock: b"" for sock in sockets}
    waiting = set(sockets)
    while waiting and time.monotonic() < deadline:
        readable, _, _ = select.select(list(waiting), [], [], max(0.0, deadline - time.monotonic()))
        for sock in readable:
            try:
                chunk = sock.recv(4096)
            except OSError:
                chunk = b""
            received[sock] += chunk
            if not chunk or b"\r\n" in received[sock]:
                waiting.discard(sock)
    return [data.split(b"\r\n", 1)[0] for data in received.values() if b"\r\n" in data]


def proc_status(pid):
    """The fields of /proc/PID/status as text, by name."""
    fields = {}
    with open(f"/proc/{pid}/status") as f:
        for line in f:
            name, _, value = line.partition(":")
            fields[name] = value.split()
    return fields


@unittest.skipUnless(os.geteuid() == 0, "becoming another user needs root")
class RunAsUserTest(DaemonTestCase):
    """A throw-away local user, made for the test and removed after it."""

    def setUp(self):
        # Removed last, once the servers that run as it have ended.
        self.user = f"qxtest{os.getpid() % 100000}{secrets.token_hex(2)}"
        made = subprocess.run(["useradd", "--system", "--no-create-home", "--shell", "/usr/sbin/nologin",
                               self.user], capture_output=True, text=True, timeout=WAIT_SECONDS)
        self.assertEqual(made.returncode, 0, made.stderr)
        self.addCleanup(subprocess.run, ["userdel", self.user], capture_output=True, timeout=WAIT_SECONDS)
        super().setUp()
        self.uid = pwd.getpwnam(self.user).pw_uid
        self.gid = pwd.getpwnam(self.user).pw_gid
        # The served folder is the user's; a root-only file lies outside it,
        # with a link to it inside.
        os.chmod(self.install.root, 0o755)
        self.home = self.install.make_folder("home", {"open.txt": b"for everyone"})
        os.chown(self.home, self.uid, self.gid)
        secret = os.path.join(self.install.root, "root-only.txt")
        with open(secret, "wb") as f:
            f.write(b"root's secret")
        os.chmod(secret, 0o600)
        os.symlink(secret, os.path.join(self.home, "link-to-secret"))
        added = self.install.run("user", "add", "alice", "--home", self.home, password="alice-secret")
        self.assertEqual(added.returncode, 0, added.stderr)

    def retrieve(self, name):
        ftp = ftplib.FTP()
        ftp.connect("127.0.0.1", self.install.port, timeout=WAIT_SECONDS)
        ftp.login("alice", "alice-secret")
        chunks = []
        try:
            ftp.retrbinary(f"RETR {name}", chunks.append)
            return b"".join(chunks)
        except ftplib.error_reply as reply:
            return str(reply)
        except ftplib.error_temp as reply:
            return str(reply)
        except ftplib.error_perm as reply:
            return str(reply)
        finally:
            ftp.close()

    def as_user(self, *args, **run):
        """Runs one of our commands as the test's user."""
        return subprocess.run(["setpriv", f"--reuid={self.uid}", f"--regid={self.gid}", "--init-groups",
                               self.install.binary, *args], env=self.install.environment(), capture_output=True,
                              text=True, timeout=WAIT_SECONDS * 2, **run)

    def test_the_server_serves_as_run_as_user(self):
        self.install.write_settings(Port=self.install.port, RunAsUser=self.user, LogLevel=3)
        os.chmod(self.install.settings_file, 0o600)
        server = self.install.start()
        status = proc_status(server.process.pid)
        self.assertEqual(status["Uid"], [str(self.uid)] * 4)
        self.assertEqual(status["Gid"], [str(self.gid)] * 4)
        self.assertEqual(status["Groups"], [str(g) for g in os.getgrouplist(self.user, self.gid)]
                         if status["Groups"] else [])
        self.assertEqual(status["CapEff"], ["0000000000000000"])
        self.assertFalse(any(l.startswith("Warning: files are served as root") for l in server.lines))

        self.assertEqual(self.retrieve("open.txt"), b"for everyone")
        refused = self.retrieve("link-to-secret")
        self.assertNotIn(b"secret" if isinstance(refused, bytes) else "root's secret", refused)
        self.assertTrue(isinstance(refused, str) and refused[:3] in ("450", "550"), refused)

        # What the server goes on using is the user's: the ban commands reach
        # it as that user, and the trace file is still written after SIGHUP
        # opened it afresh.
        trace_file = self.install.path("ftptrace.txt")
        self.assertEqual(os.stat(trace_file).st_uid, self.uid)
        self.assertEqual(os.stat(self.install.path("quorix-ftpd.sock")).st_uid, self.uid)
        listed = self.as_user("ban", "list")
        self.assertEqual((listed.returncode, listed.stdout.strip()), (0, "No address is banned."), listed.stderr)

        # A reload can no longer read root's files: what is in force stays,
        # the settings file first, then (once that is readable) the data files.
        server.send_signal(signal.SIGHUP)
        server.wait_line(lambda l: l.endswith("quorix-ftpd.conf: cannot read the settings: Permission denied"))
        server.wait_line("FTP Server configuration not changed.")
        os.chmod(self.install.settings_file, 0o644)
        server.send_signal(signal.SIGHUP)
        server.wait_line(f"cannot read {self.install.path('users.dat')}: Permission denied")
        server.wait_line("FTP Server configuration not changed.")
        self.assertEqual(self.retrieve("open.txt"), b"for everyone")
        self.assertEqual(server.stop(), 0)
        with open(trace_file, "rb") as f:
            self.assertEqual(f.read().count(b"FTP Server configuration not changed."), 2)

    def test_without_run_as_user_root_is_said_and_the_link_is_served(self):
        self.install.write_settings(Port=self.install.port)
        server = self.install.start()
        server.wait_line(lambda l: l.startswith("Warning: files are served as root"))
        self.assertEqual(proc_status(server.process.pid)["Uid"], ["0"] * 4)
        self.assertEqual(self.retrieve("link-to-secret"), b"root's secret")
        self.assertEqual(server.stop(), 0)

    def test_a_user_that_does_not_exist_fails_the_start_and_the_check(self):
        self.install.write_settings(Port=self.install.port, RunAsUser="nosuchuserhere")
        problem = (f"{self.install.settings_file}:3: RunAsUser is not usable: no local user is named "
                   "nosuchuserhere (adduser --system nosuchuserhere makes one)")
        server = self.install.start(wait_started=False)
        self.assertEqual(server.wait_exit(), 2)
        self.assertIn(f"quorix-ftpd: {problem}\n", server.stderr)
        checked = self.install.run("--check-config")
        self.assertEqual(checked.returncode, 1, checked.stdout)
        self.assertIn("Serves files as (RunAsUser): not usable (see the problems below)", checked.stdout)
        self.assertIn(f"  {problem}", checked.stdout.splitlines())

        self.install.write_settings(Port=self.install.port, RunAsUser=self.user)
        checked = self.install.run("--check-config")
        self.assertEqual(checked.returncode, 0, checked.stdout)
        self.assertIn(f"Serves files as (RunAsUser): {self.user} (uid {self.uid}, gid {self.gid})",
                      checked.stdout.splitlines())

    def test_a_server_not_started_as_root_cannot_become_another_user(self):
        self.install.write_settings(Port=self.install.port, RunAsUser="root")
        started = self.as_user()
        self.assertEqual(started.returncode, 2, started.stderr)
        self.assertEqual(started.stderr.splitlines(), [
            f"quorix-ftpd: RunAsUser=root: only a server started as root can become root (this one runs as "
            f"{self.user}); start it as root, or empty RunAsUser",
            "quorix-ftpd: not started"])


if __name__ == "__main__":
    unittest.main()
