"""The headless server as a process: trace output, trace file, stopping,
a port that is taken, and the reload on SIGHUP."""

import ftplib
import os
import re
import select
import signal
import socket
import sys
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from daemon_support import Installation, ServerProcess, connect, free_port  # noqa: E402

THREAD_LINE = re.compile(r"^\[(\d+)\] (.*)$")
STAMP = re.compile(r"^\d\d/\d\d/\d{4} \d\d:\d\d:\d\d\.\d{3} (.*)$")


class DaemonTestCase(unittest.TestCase):
    def setUp(self):
        self.install = Installation()
        self.addCleanup(self.install.close)


class CommandLineTest(DaemonTestCase):
    def test_help_version_and_unknown_arguments(self):
        cases = [
            (["--help"], 0, "user add NAME", ""),
            (["--version"], 0, "quorix-ftpd (Quorix FTP Server) ", ""),
            (["--frobnicate"], 2, "", "unknown command or option '--frobnicate'"),
            (["serve"], 2, "", "unknown command or option 'serve'"),
        ]
        for args, status, out, err in cases:
            with self.subTest(args=args):
                result = self.install.run(*args)
                self.assertEqual(result.returncode, status, result.stderr)
                self.assertIn(out, result.stdout)
                self.assertIn(err, result.stderr)
        # Asking for help starts no server and leaves no files behind.
        self.assertEqual(sorted(os.listdir(self.install.folder)), ["quorix-ftpd"])


class TraceTest(DaemonTestCase):
    def test_exchange_is_traced_on_standard_output(self):
        self.install.write_settings(Port=self.install.port, LogLevel=3, WelcomeMsg="Hello from the test")
        server = self.install.start()
        client = connect(self.install.port)
        self.assertEqual(client.getwelcome(), "220 Hello from the test")
        with self.assertRaises(ftplib.error_perm) as refused:
            client.login("nobody", "wrong-password")
        self.assertTrue(str(refused.exception).startswith("530"))

        connected = server.wait_line(lambda l: l.endswith("Client connected from 127.0.0.1."))
        thread = THREAD_LINE.match(connected).group(1)
        expected = ["220 Hello from the test", "USER nobody", "331 User name ok, need password.",
                    re.compile(r"PASS \*+"), "530 Not logged in, user or password incorrect!"]
        for text in expected:
            if isinstance(text, str):
                server.wait_line(f"[{thread}] {text}")
            else:
                server.wait_line(lambda l: l.startswith(f"[{thread}] ") and text.fullmatch(l.split(" ", 1)[1]))
        client.close()
        server.wait_line(f"[{thread}] Client disconnected from 127.0.0.1.")
        self.assertEqual(server.stop(), 0)
        self.assertFalse(any("wrong-password" in line for line in server.lines))

    def test_standard_output_and_the_trace_file_by_level(self):
        """Standard output follows the level as the file does: the server's
        own lines and errors always, every connection's lines at 3 only."""
        # level -> (file exists, the session on standard output and in the file)
        cases = [(0, False, False), (1, True, False), (2, True, False), (3, True, True)]
        for level, file_expected, exchange_expected in cases:
            with self.subTest(level=level):
                install = Installation()
                self.addCleanup(install.close)
                install.write_settings(Port=install.port, LogLevel=level)
                server = install.start()
                client = connect(install.port)
                # The command line is traced before its reply is sent.
                self.assertTrue(client.sendcmd("USER probe").startswith("331"))
                client.close()
                if exchange_expected:
                    server.wait_line(lambda l: l.endswith("Client disconnected from 127.0.0.1."))
                self.assertEqual(server.stop(), 0)

                lines = server.lines
                self.assertTrue(lines[0].startswith("Quorix FTP Server "), lines)
                self.assertIn(f", process {server.process.pid}: ", lines[0])
                self.assertTrue(lines[1].startswith(f"Settings: Port={install.port}, "), lines)
                self.assertIn(f"FTP Server started on port {install.port}.", lines)
                self.assertEqual(lines[-1], "FTP Server stopped.")
                self.assertEqual(any(THREAD_LINE.match(line) for line in lines), exchange_expected, lines)
                self.assertEqual(any(line.endswith("] USER probe") for line in lines), exchange_expected)

                trace_file = install.path("ftptrace.txt")
                self.assertEqual(os.path.exists(trace_file), file_expected)
                if not file_expected:
                    continue
                with open(trace_file, "rb") as f:
                    lines = f.read().decode("latin-1").split("\r\n")
                self.assertEqual(lines[-1], "", "every line ends with CR LF")
                texts = [STAMP.match(line).group(1) for line in lines[:-1]]
                self.assertEqual(texts[0], "*** START OF APPLICATION ***")
                self.assertEqual(texts[-1], "*** END OF APPLICATION ***")
                self.assertEqual(any(t.endswith("] USER probe") for t in texts), exchange_expected)
                self.assertEqual("FTP Server stopped." in texts, exchange_expected)


class StopTest(DaemonTestCase):
    def test_signals_stop_cleanly_with_a_client_connected(self):
        for number in (signal.SIGTERM, signal.SIGINT):
            with self.subTest(signal=number.name):
                install = Installation()
                self.addCleanup(install.close)
                install.write_settings(Port=install.port, LogLevel=3)
                server = install.start()
                client = connect(install.port)
                connected = server.wait_line(lambda l: l.endswith("Client connected from 127.0.0.1."))
                thread = THREAD_LINE.match(connected).group(1)
                self.assertEqual(server.stop(number), 0, server.stderr)
                tail = server.lines[server.lines.index(connected) + 1:]
                stop_lines = [f"[{thread}] Shutting down thread...", f"[{thread}] Thread successfully stopped.",
                              "FTP Server stopped."]
                self.assertEqual([l for l in tail if l in stop_lines], stop_lines, server.lines)
                self.assertEqual(server.stderr, "")
                client.close()

    def test_port_in_use_exits_with_failure(self):
        with socket.socket(socket.AF_INET, socket.SOCK_STREAM) as holder:
            holder.bind(("127.0.0.1", 0))
            holder.listen(1)
            port = holder.getsockname()[1]
            self.install.write_settings(Port=port)
            server = self.install.start(wait_started=False)
            status = server.wait_exit()
        self.assertEqual(status, 1)
        self.assertIn(f"FTP Server failed to listen on port {port}: Address already in use.", server.lines)
        self.assertNotIn(f"FTP Server started on port {port}.", server.lines)


class ReloadTest(DaemonTestCase):
    def add_user(self, name, password, home):
        result = self.install.run("user", "add", name, "--home", home, password=password)
        self.assertEqual(result.returncode, 0, result.stderr)

    def test_sighup_reloads_accounts_lists_and_settings_keeping_clients(self):
        home = self.install.make_folder("home")
        self.add_user("alice", "alice-password", home)
        server = self.install.start()
        staying = connect(self.install.port)
        staying.login("alice", "alice-password")

        # The settings changed behind the running server's back are not seen
        # before the reload (the data files are, as soon as they change).
        self.install.write_settings(Port=self.install.port, WelcomeMsg="After the reload")
        before = connect(self.install.port)
        self.assertEqual(before.getwelcome(), "220 Welcome to Quorix FTP Server")
        before.close()
        self.add_user("bob", "bob-password", home)
        self.assertEqual(self.install.run("block", "add", "127.0.0.2").returncode, 0)

        server.send_signal(signal.SIGHUP)
        server.wait_line("FTP Server configuration updated.")

        self.assertTrue(staying.sendcmd("NOOP").startswith("200"))
        self.assertEqual(staying.pwd(), "/")
        after = connect(self.install.port)
        self.assertEqual(after.getwelcome(), "220 After the reload")
        self.assertTrue(after.login("bob", "bob-password").startswith("230"))
        after.quit()
        with self.assertRaises(ftplib.error_temp) as blocked:
            connect(self.install.port, source="127.0.0.2")
        self.assertEqual(str(blocked.exception), "421 Access denied, IP address was rejected by the server.")
        # Still listening where it was, still serving the first client.
        self.assertTrue(staying.sendcmd("NOOP").startswith("200"))
        staying.quit()
        self.assertEqual(server.stop(), 0)

    def test_changed_data_files_are_reloaded_by_themselves_and_a_damaged_one_is_not_taken(self):
        home = self.install.make_folder("home")
        self.add_user("alice", "alice-password", home)
        server = self.install.start()
        users = self.install.path("users.dat")
        # Added by the administration command while the server runs: it
        # logs in without a signal.
        self.add_user("bob", "bob-password", home)
        server.wait_line(f"Reloaded {users}: it changed on disk.")
        bob = connect(self.install.port)
        self.assertTrue(bob.login("bob", "bob-password").startswith("230"))
        bob.quit()
        self.assertEqual(self.install.run("block", "add", "127.0.0.2").returncode, 0)
        server.wait_line("security.dat: it changed on disk.")
        with self.assertRaises(ftplib.error_temp):
            connect(self.install.port, source="127.0.0.2")

        # A damaged file (written in place, as no save of ours does) keeps
        # the accounts in force, and says so.
        with open(users, "r+b") as f:
            f.write(b"\x00garbage")
        server.wait_line(f"{users} changed on disk but cannot be used: the accounts and address lists in force "
                         "stay as they were.")
        alice = connect(self.install.port)
        self.assertTrue(alice.login("alice", "alice-password").startswith("230"))
        alice.quit()
        self.assertEqual(server.stop(), 0)

    def refusal_pause_is_longer_than(self, seconds):
        """Sends a wrong password: TRUE when its refusal takes longer than
        the given time (and then comes)."""
        with socket.create_connection(("127.0.0.1", self.install.port), timeout=30) as control:
            replies = control.makefile("rb")
            self.assertTrue(replies.readline().startswith(b"220 "))
            control.sendall(b"USER nobody\r\n")
            self.assertTrue(replies.readline().startswith(b"331 "))
            control.sendall(b"PASS guess\r\n")
            quiet = not select.select([control], [], [], seconds)[0]
            self.assertEqual(replies.readline(), b"530 Not logged in, user or password incorrect!\r\n")
            return quiet

    def test_failed_login_delay_is_read_at_start_and_at_sighup(self):
        # Each pause is longer than the one before could be.
        self.install.write_settings(Port=self.install.port, FailedLoginDelay=2000)
        server = self.install.start()
        self.assertTrue(self.refusal_pause_is_longer_than(1.5), "longer than the default second")
        self.install.write_settings(Port=self.install.port, FailedLoginDelay=4000)
        server.send_signal(signal.SIGHUP)
        server.wait_line("FTP Server configuration updated.")
        self.assertTrue(self.refusal_pause_is_longer_than(3.0))
        self.assertEqual(server.stop(), 0)

    def test_setting_problems_are_traced_at_start_and_at_sighup(self):
        self.install.write_settings(Port=self.install.port, PassivePortMin=6000, PassivePortMax=5000)
        server = self.install.start(wait_started=False)
        server.wait_line(lambda l: l.startswith("PassivePortMin, PassivePortMax: "))
        server.wait_line(f"FTP Server started on port {self.install.port}.")
        self.install.write_settings(Port=self.install.port, TlsCertificate=self.install.path("missing.pem"),
                                    TlsKey=self.install.path("missing.key"))
        server.send_signal(signal.SIGHUP)
        server.wait_line(lambda l: l.startswith("TlsCertificate: ") and "cannot be read" in l)
        server.wait_line("FTP Server configuration updated.")
        self.assertEqual(server.stop(), 0)

    def test_sighup_opens_the_trace_file_when_the_level_is_raised(self):
        self.install.write_settings(Port=self.install.port, LogLevel=0)
        server = self.install.start()
        self.assertFalse(os.path.exists(self.install.path("ftptrace.txt")))
        self.install.write_settings(Port=self.install.port, LogLevel=3)
        server.send_signal(signal.SIGHUP)
        server.wait_line("FTP Server configuration updated.")
        self.assertEqual(server.stop(), 0)
        with open(self.install.path("ftptrace.txt"), encoding="latin-1") as f:
            content = f.read()
        for text in ("*** START OF APPLICATION ***", "FTP Server configuration updated.", "FTP Server stopped.",
                     "*** END OF APPLICATION ***"):
            self.assertIn(text, content)

    def test_sighup_with_mistakes_keeps_the_running_settings(self):
        self.install.write_settings(Port=self.install.port, WelcomeMsg="Before")
        server = self.install.start()
        self.install.write_settings_text(f"[Settings]\nPort={self.install.port}\nWelcomeMsg=After\nMaxUsers=many\n")
        server.send_signal(signal.SIGHUP)
        server.wait_line(f"{self.install.settings_file}:4: MaxUsers=many is not a whole number (MaxUsers: 0 or more)")
        server.wait_line("FTP Server configuration not changed.")
        client = connect(self.install.port)
        self.assertEqual(client.getwelcome(), "220 Before")
        client.close()

        # Put right, the next reload takes it.
        self.install.write_settings(Port=self.install.port, WelcomeMsg="After")
        server.send_signal(signal.SIGHUP)
        server.wait_line("FTP Server configuration updated.")
        client = connect(self.install.port)
        self.assertEqual(client.getwelcome(), "220 After")
        client.close()
        self.assertEqual(server.stop(), 0)
        self.assertNotIn("FTP Server configuration updated.",
                         server.lines[:server.lines.index("FTP Server configuration not changed.")])

    def test_sighup_opens_the_trace_file_afresh(self):
        """logrotate moves the file away; the reload makes a new one."""
        self.install.write_settings(Port=self.install.port, LogLevel=3)
        server = self.install.start()
        trace = self.install.path("ftptrace.txt")
        os.rename(trace, trace + ".1")
        server.send_signal(signal.SIGHUP)
        server.wait_line("FTP Server configuration updated.")
        client = connect(self.install.port)
        self.assertTrue(client.sendcmd("USER after-rotation").startswith("331"))
        client.close()
        self.assertEqual(server.stop(), 0)
        with open(trace + ".1", encoding="latin-1") as f:
            rotated = f.read()
        with open(trace, encoding="latin-1") as f:
            fresh = f.read()
        self.assertIn("*** START OF APPLICATION ***", rotated)
        self.assertNotIn("after-rotation", rotated)
        self.assertNotIn("START OF APPLICATION", fresh)
        for text in ("FTP Server configuration updated.", "] USER after-rotation", "FTP Server stopped.",
                     "*** END OF APPLICATION ***"):
            self.assertIn(text, fresh)


class PortTest(DaemonTestCase):
    def test_port_zero_names_the_port_the_system_chose(self):
        self.install.write_settings(Port=0, ListenAddresses="127.0.0.1")
        server = self.install.start(wait_started=False)
        started = server.wait_line(lambda l: l.startswith("FTP Server started on port "))
        port = int(re.fullmatch(r"FTP Server started on port (\d+)\.", started).group(1))
        self.assertNotEqual(port, 0)
        client = connect(port)
        self.assertTrue(client.getwelcome().startswith("220 "))
        client.close()
        self.assertEqual(server.stop(), 0)

    @unittest.skipUnless(os.geteuid() == 0, "needs root to run the server as another user")
    def test_a_low_port_without_the_right_names_the_reason(self):
        self.install.write_settings(Port=21, ListenAddresses="127.0.0.1")
        os.chmod(self.install.root, 0o755)
        os.chmod(self.install.folder, 0o777)
        os.chmod(self.install.config, 0o755)
        os.chmod(os.path.join(self.install.config, "Quorix Software Solutions"), 0o755)
        os.chmod(self.install.settings_file, 0o644)
        server = ServerProcess(["setpriv", "--reuid=nobody", "--regid=nogroup", "--clear-groups",
                                "--inh-caps=-all", self.install.binary],
                               self.install.environment(), self.install.root)
        self.install.servers.append(server)
        self.assertEqual(server.wait_exit(), 1, server.stderr)
        self.assertIn("FTP Server failed to listen on port 21: Permission denied "
                      "(ports below 1024 need root or CAP_NET_BIND_SERVICE).", server.lines)


if __name__ == "__main__":
    unittest.main()
