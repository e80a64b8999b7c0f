"""The headless server's defences as a process: the failed-login line in
the trace file and on standard output (and fail2ban's reading of it), bans
listed and lifted from the command line, and the limits of one address and
the rate caps read from the settings at start and at SIGHUP."""

import ftplib
import os
import re
import signal
import stat
import subprocess
import sys
import time
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from daemon_support import WAIT_SECONDS, Installation, connect, curl, free_port  # noqa: E402

SOURCE = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
FILTER = os.path.join(SOURCE, "packaging", "quorix-ftpd.fail2ban")
STAMP = re.compile(r"^\d\d/\d\d/\d{4} \d\d:\d\d:\d\d\.\d{3} (.*)$")
BANNED = "421 Too many failed logins from your address; try again later."
MIB = 1024 * 1024


class DaemonTestCase(unittest.TestCase):
    def setUp(self):
        self.install = Installation()
        self.addCleanup(self.install.close)

    def add_user(self, name, password, home=None, *extra):
        home = home or self.install.make_folder("home")
        result = self.install.run("user", "add", name, "--home", home, *extra, password=password)
        self.assertEqual(result.returncode, 0, result.stderr)

    def fail_login(self, user, password, source="127.0.0.1"):
        client = connect(self.install.port, source=source)
        with self.assertRaises(ftplib.error_perm) as refused:
            client.login(user, password)
        client.close()
        return str(refused.exception)

    def trace_file_texts(self):
        with open(self.install.path("ftptrace.txt"), encoding="latin-1", newline="") as f:
            return [STAMP.match(line).group(1) for line in f.read().split("\r\n") if line]

    def reload(self, server, **settings):
        self.install.write_settings(Port=self.install.port, **settings)
        server.send_signal(signal.SIGHUP)
        server.wait_line("FTP Server configuration updated.")


class FailedLoginLineTest(DaemonTestCase):
    def test_each_refusal_is_one_line_with_its_reason_at_the_default_level(self):
        self.add_user("alice", "right")
        self.add_user("carol", "right")
        self.assertEqual(self.install.run("user", "disable", "carol").returncode, 0)
        self.install.write_settings(Port=self.install.port, FailedLoginDelay=0, AutoBanFailures=3)
        server = self.install.start()
        self.fail_login("alice", "wrong", "127.0.0.2")
        self.fail_login("nobody", "x", "127.0.0.2")
        early = connect(self.install.port, source="127.0.0.2")
        self.fail_login("carol", "right", "127.0.0.2")
        # Banned now: the connection opened before the ban is turned away at PASS.
        early.sendcmd("USER alice")
        with self.assertRaises(ftplib.error_temp) as refused:
            early.sendcmd("PASS right")
        self.assertEqual(str(refused.exception), BANNED)
        expected = [
            "Login failed for user 'alice' from 127.0.0.2: wrong password",
            "Login failed for user 'nobody' from 127.0.0.2: unknown user",
            "Login failed for user 'carol' from 127.0.0.2: account disabled",
            "Address 127.0.0.2 banned for 900 s after 3 failed logins",
            "Login failed for user 'alice' from 127.0.0.2: address blocked",
        ]
        for text in expected:
            server.wait_line(text)
        self.assertEqual(server.stop(), 0)
        texts = self.trace_file_texts()
        self.assertEqual([t for t in texts if t.startswith(("Login failed", "Address "))], expected)

        # TLS required but not offered: USER itself is the refused login.
        install = Installation()
        self.addCleanup(install.close)
        install.write_settings(Port=install.port, RequireTls=1)
        server = install.start()
        client = connect(install.port)
        with self.assertRaises(ftplib.error_perm):
            client.sendcmd("USER Dave")
        client.close()
        server.wait_line("Login failed for user 'dave' from 127.0.0.1: TLS required")
        self.assertEqual(server.stop(), 0)

    def test_fail2ban_reads_every_failed_login_and_nothing_else(self):
        """fail2ban-regex (Debian's fail2ban) with the shipped filter, over
        the trace file and over standard output as the journal keeps it."""
        self.add_user("alice", "right")
        self.install.write_settings(Port=self.install.port, FailedLoginDelay=0, AutoBanFailures=0, LogLevel=3)
        server = self.install.start()
        for n in range(20):
            source = f"127.0.0.{2 + n % 4}"
            self.fail_login("alice" if n % 2 else f"user{n}", "wrong", source)
            if n % 4 == 0:
                client = connect(self.install.port, source=source)
                self.assertTrue(client.login("alice", "right").startswith("230"))
                client.quit()
        server.wait_line(lambda line: line.startswith("Login failed for user 'user18'"))
        self.assertEqual(server.stop(), 0)
        journal = os.path.join(self.install.root, "journal.txt")
        with open(journal, "w") as f:
            f.write("\n".join(server.lines) + "\n")
        for log in (self.install.path("ftptrace.txt"), journal):
            with self.subTest(log=os.path.basename(log)):
                result = subprocess.run(["fail2ban-regex", "--print-all-matched", log, FILTER],
                                        capture_output=True, text=True, timeout=120)
                self.assertEqual(result.returncode, 0, result.stdout + result.stderr)
                summary = re.search(r"Lines: (\d+) lines, (\d+) ignored, (\d+) matched, (\d+) missed", result.stdout)
                self.assertIsNotNone(summary, result.stdout)
                self.assertEqual(int(summary.group(3)), 20, result.stdout)
                matched = [line for line in result.stdout.splitlines()
                           if line.startswith("|  ") and "Login failed" in line and "<HOST>" not in line]
                self.assertEqual(len(matched), 20, result.stdout)
                texts = [line[3:] for line in matched]
                texts = [STAMP.match(text).group(1) if STAMP.match(text) else text for text in texts]
                self.assertTrue(all(text.startswith("Login failed for user ") for text in texts), texts)


class BanCommandTest(DaemonTestCase):
    def test_bans_are_listed_and_lifted_on_the_running_server(self):
        self.add_user("alice", "right")
        self.install.write_settings(Port=self.install.port, FailedLoginDelay=0, AutoBanFailures=2)
        server = self.install.start()
        listed = self.install.run("ban", "list")
        self.assertEqual((listed.returncode, listed.stdout), (0, "No address is banned.\n"), listed.stderr)
        socket_path = self.install.path("quorix-ftpd.sock")
        self.assertEqual(stat.S_IMODE(os.lstat(socket_path).st_mode), 0o600)

        for source in ("127.0.0.3", "127.0.0.3", "127.0.0.4", "127.0.0.4"):
            self.fail_login("alice", "wrong", source)
        server.wait_line("Address 127.0.0.4 banned for 900 s after 2 failed logins")
        listed = self.install.run("ban", "list")
        self.assertEqual(listed.returncode, 0, listed.stderr)
        lines = listed.stdout.splitlines()
        self.assertEqual(lines[0].split(), ["ADDRESS", "FAILURES", "TIME", "LEFT"])
        rows = [line.split() for line in lines[1:]]
        self.assertEqual([row[:2] for row in rows], [["127.0.0.3", "2"], ["127.0.0.4", "2"]])
        for row in rows:
            self.assertTrue(890 <= int(row[2]) <= 900 and row[3] == "s", row)

        with self.assertRaises(ftplib.error_temp) as refused:
            connect(self.install.port, source="127.0.0.3")
        self.assertEqual(str(refused.exception), BANNED)
        cases = [
            (["ban", "remove", "127.0.0.3"], 0, "Lifted the ban of 127.0.0.3.\n", ""),
            (["ban", "remove", "127.0.0.3"], 1, "", "127.0.0.3 is not banned"),
            (["ban", "remove", "::ffff:127.0.0.4"], 0, "Lifted the ban of 127.0.0.4.\n", ""),
            (["ban", "remove", "2001:db8::5"], 1, "", "2001:db8::/64 is not banned"),
            (["ban", "remove", "127.0.0.*"], 2, "", "'127.0.0.*' is not an IPv4 or IPv6 address"),
            (["ban", "remove"], 2, "", "usage: quorix-ftpd ban list | remove ADDRESS"),
            (["ban", "lift", "127.0.0.3"], 2, "", "usage: quorix-ftpd ban list | remove ADDRESS"),
        ]
        for args, status, out, err in cases:
            with self.subTest(args=args):
                result = self.install.run(*args)
                self.assertEqual(result.returncode, status, result.stderr)
                self.assertEqual(result.stdout, out)
                self.assertIn(err, result.stderr)
        server.wait_line("Ban of 127.0.0.3 lifted")
        server.wait_line("Ban of 127.0.0.4 lifted")
        connect(self.install.port, source="127.0.0.3").close()
        self.assertEqual(self.install.run("ban", "list").stdout, "No address is banned.\n")

        self.assertEqual(server.stop(), 0)
        self.assertFalse(os.path.exists(socket_path), "the socket goes with the server")

    def test_without_a_running_server_the_commands_say_so(self):
        for args in (["ban", "list"], ["ban", "remove", "127.0.0.1"]):
            with self.subTest(args=args):
                result = self.install.run(*args)
                self.assertEqual(result.returncode, 1)
                self.assertIn("nothing answers at " + self.install.path("quorix-ftpd.sock"), result.stderr)
                self.assertIn("bans live in the memory of the running server: is a quorix-ftpd with this "
                              "settings file (--config names another) and data folder running", result.stderr)
        # A socket left by a server that was killed does not stop the next one.
        server = self.install.start()
        server.process.kill()
        server.wait_exit()
        self.assertTrue(os.path.exists(self.install.path("quorix-ftpd.sock")))
        self.assertIn("nothing answers", self.install.run("ban", "list").stderr)
        server = self.install.start()
        self.assertEqual(self.install.run("ban", "list").returncode, 0)
        # A second server on the same data folder (another port) leaves the
        # socket to the first and says so.
        # (Started as start() does, so that a port another test took between
        # its choice and this start is chosen again.)
        self.install.port = free_port()
        self.install.write_settings(Port=self.install.port)
        second = self.install.start()
        self.assertTrue(any(l.startswith("The ban commands cannot reach this server: another server answers")
                            for l in second.lines), second.lines)
        self.assertEqual(second.stop(), 0)
        self.assertEqual(self.install.run("ban", "list").returncode, 0, "the first server still answers")
        self.assertEqual(server.stop(), 0)

    def test_the_socket_is_in_the_data_folder_in_force(self):
        data = self.install.make_folder("data")
        server = self.install.start("--data-dir", data)
        self.assertTrue(stat.S_ISSOCK(os.lstat(os.path.join(data, "quorix-ftpd.sock")).st_mode))
        self.assertFalse(os.path.exists(self.install.path("quorix-ftpd.sock")))
        cases = [
            ("the program's folder", ["ban", "list"], {}, 1),
            ("--data-dir", ["--data-dir", data, "ban", "list"], {}, 0),
            ("--data-dir after the command", ["ban", "list", "--data-dir=" + data], {}, 0),
            ("the environment", ["ban", "list"], {"QUORIX_FTPD_DATA": data}, 0),
        ]
        for how, args, env, status in cases:
            with self.subTest(how=how):
                result = self.install.run(*args, env=env)
                self.assertEqual(result.returncode, status, result.stderr)
                self.assertEqual(result.stdout, "" if status else "No address is banned.\n")
        self.assertEqual(server.stop(), 0)
        self.assertFalse(os.path.exists(os.path.join(data, "quorix-ftpd.sock")))

    def test_servers_sharing_a_data_folder_each_answer_at_their_own_socket(self):
        self.add_user("alice", "right")
        run = self.install.make_folder("run")
        nodes = []
        for name in ("node1", "node2"):
            socket_path = os.path.join(run, name + ".sock")
            self.install.port = free_port()
            self.install.write_settings(Port=self.install.port, FailedLoginDelay=0, AutoBanFailures=2,
                                        ControlSocket=socket_path)
            server = self.install.start()
            # The node's own settings file, as it started (start() may have
            # moved it to another port).
            config = os.path.join(self.install.root, name + ".conf")
            with open(self.install.settings_file) as source, open(config, "w") as copy:
                copy.write(source.read())
            nodes.append((server, self.install.port, socket_path, config))
        self.assertFalse(os.path.exists(self.install.path("quorix-ftpd.sock")), "no socket in the shared folder")
        for server, _, socket_path, config in nodes:
            self.assertEqual(stat.S_IMODE(os.lstat(socket_path).st_mode), 0o600)
            self.assertIn(f"Ban socket (ControlSocket): {socket_path}",
                          self.install.run("--config", config, "--check-config").stdout.splitlines())
            self.assertFalse(any(line.startswith("The ban commands cannot reach") for line in server.lines))

        # Node 1 bans an address; each node's `ban list` shows its own bans.
        first, first_port, first_socket, first_config = nodes[0]
        for _ in range(2):
            client = connect(first_port, source="127.0.0.6")
            with self.assertRaises(ftplib.error_perm):
                client.login("alice", "wrong")
            client.close()
        first.wait_line("Address 127.0.0.6 banned for 900 s after 2 failed logins")
        listed = [self.install.run("--config", config, "ban", "list") for *_, config in nodes]
        self.assertEqual([result.returncode for result in listed], [0, 0], [r.stderr for r in listed])
        self.assertEqual(listed[0].stdout.splitlines()[1].split()[:2], ["127.0.0.6", "2"])
        self.assertEqual(listed[1].stdout, "No address is banned.\n")
        self.assertEqual(self.install.run("ban", "list").stdout, "No address is banned.\n",
                         "the default settings file is node 2's")
        lifted = self.install.run("--config", first_config, "ban", "remove", "127.0.0.6")
        self.assertEqual((lifted.returncode, lifted.stdout), (0, "Lifted the ban of 127.0.0.6.\n"), lifted.stderr)

        # A third server given node 1's socket leaves it to node 1 and says so.
        self.install.port = free_port()
        self.install.write_settings(Port=self.install.port, ControlSocket=first_socket)
        third = self.install.start()
        self.assertIn(f"The ban commands cannot reach this server: another server answers at {first_socket}.",
                      third.lines)
        self.assertEqual(third.stop(), 0)
        self.assertEqual(self.install.run("--config", first_config, "ban", "list").returncode, 0)
        for server, _, socket_path, _ in nodes:
            self.assertEqual(server.stop(), 0)
            self.assertFalse(os.path.exists(socket_path), "the socket goes with its server")

    def test_a_ban_socket_the_settings_cannot_use_is_named(self):
        missing = os.path.join(self.install.root, "no-such-folder", "ftpd.sock")
        self.install.write_settings(Port=self.install.port, ControlSocket=missing)
        result = self.install.run("ban", "list")
        self.assertEqual(result.returncode, 1)
        self.assertIn(f"{self.install.settings_file}:3: ControlSocket is not usable: its folder "
                      f"{os.path.dirname(missing)}/ is not there", result.stderr)


class LimitSettingsTest(DaemonTestCase):
    def test_ban_and_address_limits_are_read_at_start_and_at_sighup(self):
        self.add_user("alice", "right")
        self.install.write_settings(Port=self.install.port, FailedLoginDelay=0, MaxUsersPerAddress=1)
        server = self.install.start()
        held = connect(self.install.port, source="127.0.0.5")
        with self.assertRaises(ftplib.error_temp) as refused:
            connect(self.install.port, source="127.0.0.5")
        self.assertEqual(str(refused.exception), "421 Too many connections from your address.")
        # Nine of the default ten failures, on one connection (one at a time
        # is all this address may have).
        guesser = connect(self.install.port, source="127.0.0.6")
        for _ in range(9):
            guesser.sendcmd("USER alice")
            with self.assertRaises(ftplib.error_perm):
                guesser.sendcmd("PASS wrong")
        self.assertTrue(guesser.sendcmd("USER alice").startswith("331"), "nine do not ban")
        self.assertFalse(any("banned" in line for line in server.lines))
        guesser.close()

        self.reload(server, FailedLoginDelay=0, AutoBanFailures=1, AutoBanDuration=60)
        connect(self.install.port, source="127.0.0.5").close()  # no per-address limit any more
        self.fail_login("alice", "wrong", "127.0.0.7")
        server.wait_line("Address 127.0.0.7 banned for 60 s after 1 failed logins")
        self.reload(server, AutoBanFailures=0)
        self.assertIn("Ban of 127.0.0.7 lifted", server.lines, "turning banning off lifts the bans")
        connect(self.install.port, source="127.0.0.7").close()
        held.close()
        self.assertEqual(server.stop(), 0)

    def test_values_out_of_range_are_refused_at_start_and_at_sighup(self):
        cases = [
            ("AutoBanFailures", "1001", "0 to 1000"),
            ("AutoBanFailures", "-1", "0 to 1000"),
            ("AutoBanWindow", "0", "1 to 86400"),
            ("AutoBanDuration", "86401", "1 to 86400"),
            ("MaxUsersPerAddress", "-1", "0 or more"),
            ("MaxDownloadKBps", "-5", "0 or more"),
            ("TotalUploadKBps", "4294967296", "0 or more"),
        ]
        settings = self.install.settings_file
        for key, value, allowed in cases:
            with self.subTest(key=key, value=value):
                self.install.write_settings_text(f"[Settings]\nPort={self.install.port}\n{key}={value}\n")
                server = self.install.start(wait_started=False)
                self.assertEqual(server.wait_exit(), 2)
                self.assertIn(f"quorix-ftpd: {settings}:3: {key}={value} is out of range ({key}: {allowed})\n",
                              server.stderr)
        # A reload with one keeps the values in force: one failure still bans.
        self.add_user("alice", "right")
        self.install.write_settings(Port=self.install.port, FailedLoginDelay=0, AutoBanFailures=1)
        server = self.install.start()
        self.install.write_settings(Port=self.install.port, FailedLoginDelay=0, AutoBanFailures=0, AutoBanWindow=0)
        server.send_signal(signal.SIGHUP)
        server.wait_line(f"{settings}:5: AutoBanWindow=0 is out of range (AutoBanWindow: 1 to 86400)")
        server.wait_line("FTP Server configuration not changed.")
        self.fail_login("alice", "wrong", "127.0.0.8")
        server.wait_line("Address 127.0.0.8 banned for 900 s after 1 failed logins")
        self.assertEqual(server.stop(), 0)

    def test_rate_caps_are_read_from_the_settings(self):
        home = self.install.make_folder("home", {"two.bin": os.urandom(2 * MIB)})
        self.add_user("alice", "right", home, "--rights", "du")
        self.install.write_settings(Port=self.install.port, MaxDownloadKBps=1024, TotalUploadKBps=1024)
        server = self.install.start()
        url = f"ftp://alice:right@127.0.0.1:{self.install.port}/"
        started = time.monotonic()
        status, body = curl(url + "two.bin", "--max-time", str(WAIT_SECONDS))
        self.assertEqual((status, len(body)), (0, 2 * MIB))
        self.assertGreaterEqual(time.monotonic() - started, 1.7)

        upload = os.path.join(self.install.root, "up.bin")
        with open(upload, "wb") as f:
            f.write(os.urandom(2 * MIB))
        started = time.monotonic()
        status, _ = curl(url + "up.bin", "-T", upload, "--max-time", str(WAIT_SECONDS))
        self.assertEqual(status, 0)
        self.assertGreaterEqual(time.monotonic() - started, 1.7)
        with open(os.path.join(home, "up.bin"), "rb") as stored, open(upload, "rb") as sent:
            self.assertEqual(stored.read(), sent.read())
        self.assertEqual(server.stop(), 0)


if __name__ == "__main__":
    unittest.main()
