"""The administration commands, end to end: accounts made on the command
line are used with curl against a running server after SIGHUP, and every
failing command says why and leaves the data files as they were."""

import os
import pty
import select
import signal
import stat
import subprocess
import sys
import time
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from daemon_support import WAIT_SECONDS, Installation, curl  # noqa: E402

CURL_LOGIN_DENIED = 67
RELOAD_HINT = "kill -HUP"


class AdminTestCase(unittest.TestCase):
    def setUp(self):
        self.install = Installation()
        self.addCleanup(self.install.close)

    def run_ok(self, *args, password=None):
        result = self.install.run(*args, password=password)
        self.assertEqual(result.returncode, 0, f"{args}: {result.stderr}")
        return result

    def url(self, user, password, path):
        return f"ftp://{user}:{password}@127.0.0.1:{self.install.port}/{path}"

    def reload(self, server):
        server.send_signal(signal.SIGHUP)
        server.wait_line("FTP Server configuration updated.")

    def read_bytes(self, name):
        path = self.install.path(name)
        if not os.path.exists(path):
            return None
        with open(path, "rb") as f:
            return f.read()


class AccountLifeTest(AdminTestCase):
    def test_account_from_creation_to_removal(self):
        home = self.install.make_folder("home", {"file.txt": b"downloaded through the home\n"})
        public = self.install.make_folder("public", {"notes.txt": b"shown under an alias\n"})
        added = self.run_ok("user", "add", "carol", "--home", home, password="first-secret")
        self.assertIn("Added account 'carol' with home folder " + home, added.stdout)
        self.assertIn(RELOAD_HINT, added.stdout)
        self.run_ok("grant", "add", "carol", public, "--alias", "pub", "--rights", "d")
        listing = self.run_ok("user", "list").stdout
        self.assertIn("carol  enabled, password set", listing)
        self.assertIn(f"/ (home)  {home}  d----", listing)
        self.assertIn(f"/pub  {public}  d----", listing)

        # The secret is stored only as a verifier and never printed.
        self.assertNotIn(b"first-secret", self.read_bytes("users.dat"))
        self.assertNotIn("first-secret", added.stdout + added.stderr + listing)

        server = self.install.start()
        self.assertEqual(curl(self.url("carol", "first-secret", "file.txt")),
                         (0, b"downloaded through the home\n"))
        self.assertEqual(curl(self.url("carol", "first-secret", "pub/notes.txt")),
                         (0, b"shown under an alias\n"))

        # user -> (password that works, password that fails) after each step
        steps = [
            (("user", "passwd", "carol"), "second-secret", "second-secret", "first-secret"),
            (("user", "disable", "carol"), None, None, "second-secret"),
            (("user", "enable", "carol"), None, "second-secret", "wrong"),
            (("user", "remove", "carol"), None, None, "second-secret"),
        ]
        for args, new_password, works, fails in steps:
            with self.subTest(step=args[1]):
                result = self.run_ok(*args, password=new_password)
                self.assertIn(RELOAD_HINT, result.stdout)
                self.reload(server)
                if works:
                    self.assertEqual(curl(self.url("carol", works, "file.txt")),
                                     (0, b"downloaded through the home\n"))
                self.assertEqual(curl(self.url("carol", fails, "file.txt"))[0], CURL_LOGIN_DENIED)

        self.assertFalse(any("secret" in line for line in server.lines))
        self.assertEqual(server.stop(), 0)
        self.assertIn("No accounts", self.run_ok("user", "list").stdout)
        self.assertTrue(os.path.exists(os.path.join(home, "file.txt")), "removing an account keeps its files")

    def test_rights_and_home_changes(self):
        first = self.install.make_folder("first")
        second = self.install.make_folder("second")
        self.run_ok("user", "add", "dave", "--no-password")
        # The first folder becomes the home by itself; --home moves it.
        self.run_ok("grant", "add", "dave", first, "--upload", "--rename")
        self.run_ok("grant", "add", "dave", second + "/", "--rights", "durxm", "--alias", "two")
        self.assertIn(f"/ (home)  {first}  -ur--", self.run_ok("user", "list").stdout)
        self.run_ok("grant", "home", "dave", second)
        listing = self.run_ok("user", "list").stdout
        self.assertIn(f"(not shown)  {first}  -ur--", listing)
        self.assertIn(f"/ (home)  {second}  durxm", listing)
        self.assertIn("dave  enabled, no password", listing)
        removed = self.run_ok("grant", "remove", "dave", second)
        self.assertIn("It was the home", removed.stdout)
        self.assertIn("(no home folder)", self.run_ok("user", "list").stdout)

    def test_address_lists(self):
        self.run_ok("block", "add", "10.1.2.*")
        self.run_ok("block", "add", "10.9.9.9")
        self.run_ok("allow", "add", "fe80::1")
        self.assertEqual(self.run_ok("block", "list").stdout, "10.1.2.*\n10.9.9.9\n")
        self.assertEqual(self.run_ok("allow", "list").stdout, "fe80::1\n")
        self.run_ok("block", "remove", "10.1.2.*")
        self.assertEqual(self.run_ok("block", "list").stdout, "10.9.9.9\n")
        self.run_ok("allow", "remove", "FE80::1")
        self.assertIn("is empty", self.run_ok("allow", "list").stdout)


class AdminErrorTest(AdminTestCase):
    def test_refused_commands_change_nothing(self):
        home = self.install.make_folder("home")
        self.run_ok("user", "add", "alice", "--home", home, password="alice-secret")
        self.run_ok("block", "add", "10.0.0.1")
        users_before = self.read_bytes("users.dat")
        security_before = self.read_bytes("security.dat")
        missing = os.path.join(self.install.root, "missing")

        # (arguments, password on stdin, exit status, text on standard error)
        cases = [
            (["user"], None, 2, "usage: quorix-ftpd user"),
            (["user", "frobnicate"], None, 2, "usage: quorix-ftpd user"),
            (["user", "add"], None, 2, "usage: quorix-ftpd user add"),
            (["user", "add", ""], "x", 2, "cannot be empty"),
            (["user", "add", "two words"], "x", 2, "cannot hold spaces"),
            (["user", "add", "--", "-dash"], "x", 2, "cannot begin with '-'"),
            (["user", "add", "eve", "--password", "x"], None, 2, "unknown option '--password'"),
            (["user", "add", "eve", "--rights", "d"], "x", 2, "give --home FOLDER"),
            (["user", "add", "eve", "--home", missing], "x", 1, "no such folder: " + missing),
            (["user", "add", "ALICE"], "x", 1, "Sorry, this user already exists!"),
            (["user", "add", "eve"], None, 1, "no password was given"),
            (["user", "add", "eve"], "", 1, "the password on standard input is empty"),
            (["user", "passwd", "alice"], None, 1, "no password was given"),
            (["user", "remove", "ghost"], None, 1, "there is no account named 'ghost'"),
            (["user", "disable", "ghost"], None, 1, "there is no account named 'ghost'"),
            (["user", "passwd", "ghost"], "x", 1, "there is no account named 'ghost'"),
            (["grant", "add", "ghost", home], None, 1, "there is no account named 'ghost'"),
            (["grant", "add", "alice", missing], None, 1, "no such folder"),
            (["grant", "add", "alice", home], None, 1, "already has " + home),
            (["grant", "add", "alice", home, "--rights", "dq"], None, 2, "unknown right 'q'"),
            (["grant", "add", "alice", home, "--alias", "a/b"], None, 2, "without '/'"),
            (["grant", "add", "alice", home, "--alias", "a", "--home"], None, 2, "takes no alias"),
            (["grant", "add", "alice", home, "--alias"], None, 2, "needs a value"),
            (["grant", "remove", "alice", missing], None, 1, "has no grant of " + missing),
            (["grant", "home", "alice"], None, 2, "usage: quorix-ftpd grant home"),
            (["grant", "list"], None, 2, "usage: quorix-ftpd grant"),
            (["block", "add", "10.*.0.1"], None, 2, "not an address pattern"),
            (["block", "add", "host.example"], None, 2, "not an address pattern"),
            (["block", "add", "10.0.0.1"], None, 1, "'10.0.0.1' is already on the block list"),
            (["allow", "remove", "10.0.0.1"], None, 1, "'10.0.0.1' is not on the allow list"),
            (["allow", "add"], None, 2, "usage: quorix-ftpd allow"),
        ]
        for args, stdin_password, status, error in cases:
            with self.subTest(args=args):
                result = self.install.run(*args, password=stdin_password)
                self.assertEqual(result.returncode, status, result.stderr)
                self.assertIn(error, result.stderr)
                self.assertEqual(result.stdout, "")
                self.assertEqual(self.read_bytes("users.dat"), users_before)
                self.assertEqual(self.read_bytes("security.dat"), security_before)

    def test_damaged_or_unreadable_files_are_left_alone(self):
        home = self.install.make_folder("home")
        for name in ("bob", "carl"):
            self.run_ok("user", "add", name, "--home", home, password=name + "-secret")
        self.run_ok("block", "add", "10.0.0.1")
        self.run_ok("block", "add", "10.0.0.2")
        for data_file, command in (("users.dat", ["user", "add", "dora", "--no-password"]),
                                   ("security.dat", ["block", "add", "10.0.0.3"])):
            with self.subTest(damaged=data_file):
                whole = self.read_bytes(data_file)
                with open(self.install.path(data_file), "wb") as f:
                    f.write(whole[:-3])
                result = self.install.run(*command)
                self.assertEqual(result.returncode, 1)
                self.assertIn("is damaged", result.stderr)
                self.assertEqual(self.read_bytes(data_file), whole[:-3])
                with open(self.install.path(data_file), "wb") as f:
                    f.write(whole)

        os.remove(self.install.path("users.dat"))
        os.mkdir(self.install.path("users.dat"))
        result = self.install.run("user", "add", "dora", "--no-password")
        self.assertEqual(result.returncode, 1)
        self.assertIn("cannot read " + self.install.path("users.dat"), result.stderr)
        os.rmdir(self.install.path("users.dat"))

        if os.geteuid() != 0:  # root reads every file regardless of its mode
            self.run_ok("user", "add", "dora", "--no-password")
            os.chmod(self.install.path("users.dat"), 0)
            self.addCleanup(os.chmod, self.install.path("users.dat"), stat.S_IRUSR | stat.S_IWUSR)
            result = self.install.run("user", "remove", "dora")
            self.assertEqual(result.returncode, 1)
            self.assertIn("Permission denied", result.stderr)


@unittest.skipUnless(os.geteuid() == 0, "only root can give files to another user")
class InterruptedSaveTest(AdminTestCase):
    def leftovers(self):
        return sorted(name for name in os.listdir(self.install.folder) if name.startswith("users.dat."))

    def test_saves_killed_half_way_leave_nothing_behind(self):
        self.run_ok("user", "add", "erin", "--no-password")
        for _ in range(12):
            earlier = set(self.leftovers())
            command = subprocess.Popen(
                [self.install.binary, "user", "passwd", "erin"], env=self.install.environment(),
                cwd=self.install.root, stdin=subprocess.PIPE, stdout=subprocess.DEVNULL,
                stderr=subprocess.DEVNULL)
            command.stdin.write(b"new-secret\n")
            command.stdin.close()
            # Killed as soon as its own temporary file shows, if it ever does.
            deadline = time.monotonic() + WAIT_SECONDS
            while command.poll() is None and time.monotonic() < deadline:
                if set(self.leftovers()) - earlier:
                    command.kill()
                    break
            command.wait(timeout=WAIT_SECONDS)
        listing = self.run_ok("user", "list").stdout
        self.assertIn("erin  enabled", listing)
        self.assertEqual(self.leftovers(), [])


class OwnershipTest(AdminTestCase):
    """Root administering a server that runs as another user leaves the data
    files that user's, so the server can still read them after a reload."""

    def test_replaced_files_keep_their_owner(self):
        service_uid, service_gid = 65534, 65534
        self.run_ok("user", "add", "frank", "--no-password")
        self.run_ok("block", "add", "10.0.0.1")
        for name in ("users.dat", "security.dat"):
            os.chown(self.install.path(name), service_uid, service_gid)
        self.run_ok("user", "disable", "frank")
        self.run_ok("block", "remove", "10.0.0.1")
        for name in ("users.dat", "security.dat"):
            with self.subTest(file=name):
                status = os.stat(self.install.path(name))
                self.assertEqual((status.st_uid, status.st_gid), (service_uid, service_gid))
                self.assertEqual(stat.S_IMODE(status.st_mode), 0o600)


class TerminalPasswordTest(AdminTestCase):
    """On a terminal the password is asked for twice and never echoed."""

    def run_on_terminal(self, args, answers):
        master, slave = pty.openpty()
        process = subprocess.Popen([self.install.binary, *args], env=self.install.environment(),
                                   stdin=slave, stdout=slave, stderr=slave, close_fds=True)
        os.close(slave)
        seen = b""
        pending = list(answers)
        deadline = time.monotonic() + WAIT_SECONDS
        try:
            while time.monotonic() < deadline:
                ready, _, _ = select.select([master], [], [], max(0.0, deadline - time.monotonic()))
                if not ready:
                    continue
                try:
                    chunk = os.read(master, 4096)
                except OSError:  # the other side closed: the command ended
                    break
                if not chunk:
                    break
                seen += chunk
                if pending and seen.rstrip().endswith(b":"):
                    os.write(master, pending.pop(0) + b"\n")
            return process.wait(timeout=WAIT_SECONDS), seen.decode("utf-8", "replace")
        finally:
            os.close(master)
            if process.poll() is None:
                process.kill()
                process.wait(timeout=WAIT_SECONDS)

    def test_password_asked_twice_without_echo(self):
        home = self.install.make_folder("home")
        self.run_ok("user", "add", "erin", "--home", home, "--no-password")
        # (answers, exit status, text shown)
        cases = [
            ([b"typed-secret", b"typed-secret"], 0, "Changed the password of 'erin'."),
            ([b"typed-secret", b"other-secret"], 1, "the two passwords differ"),
            ([b"", b""], 1, "the password is empty"),
        ]
        for answers, status, text in cases:
            with self.subTest(answers=answers):
                before = self.read_bytes("users.dat")
                code, shown = self.run_on_terminal(["user", "passwd", "erin"], answers)
                self.assertEqual(code, status, shown)
                self.assertIn("New password:", shown)
                self.assertIn(text, shown)
                self.assertNotIn("secret", shown)
                if status != 0:
                    self.assertEqual(self.read_bytes("users.dat"), before)
        self.assertIn("erin  enabled, password set", self.run_ok("user", "list").stdout)


if __name__ == "__main__":
    unittest.main()
