"""The headless server against hostile clients, as a process: what reaches
its standard output and trace file."""

import ftplib
import os
import re
import signal
import socket
import stat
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

    def test_server_survives_running_out_of_descriptors_and_serves_again(self):
        home = self.install.make_folder("home", {"hello.txt": b"still here"})
        added = self.install.run("user", "add", "alice", "--home", home, password="alice-secret")
        self.assertEqual(added.returncode, 0, added.stderr)
        self.install.write_settings(Port=self.install.port, LogLevel=0)
        server = self.install.start(prefix=["prlimit", f"--nofile={self.LIMIT}:{self.LIMIT}", "--"])
        # The default MaxUsers needs more than this limit gives: said at start.
        server.wait_line(lambda l: l.startswith("MaxUsers 10 needs about ") and f"({self.LIMIT})" in l)

        # Twice the limit's worth of connections at once, none of them read.
        clients = []
        for _ in range(2 * self.LIMIT):
            clients.append(socket.create_connection(("127.0.0.1", self.install.port), timeout=WAIT_SECONDS))
        server.wait_line(lambda l: l.startswith("Refused connection from 127.0.0.1: ") or
                         l.startswith("FTP Server cannot accept more connections now: "))
        self.assertIsNone(server.process.poll(), "the server is still running")
        for client in clients:
            client.close()

        # Once they are gone, a client is served as before.
        deadline = time.monotonic() + WAIT_SECONDS
        while True:
            try:
                ftp = ftplib.FTP()
                ftp.connect("127.0.0.1", self.install.port, timeout=WAIT_SECONDS)
                if ftp.getwelcome().startswith("220"):
                    break
                ftp.close()
            except (OSError, ftplib.Error):
                pass
            self.assertLess(time.monotonic(), deadline, "no greeting after the connections closed")
            time.sleep(0.2)
        ftp.login("alice", "alice-secret")
        chunks = []
        ftp.retrbinary("RETR hello.txt", chunks.append)
        self.assertEqual(b"".join(chunks), b"still here")
        ftp.quit()
        self.assertEqual(server.stop(), 0)


if __name__ == "__main__":
    unittest.main()
