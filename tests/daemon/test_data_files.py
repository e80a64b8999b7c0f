"""users.dat and security.dat never vanish silently: a file that cannot be
read or does not parse keeps the server from starting, leaves a running
server's accounts and lists as they are, and fails every administration
command with the reason; a save that fails says why."""

import ftplib
import os
import resource
import signal
import stat
import sys
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from daemon_support import Installation, connect  # noqa: E402

USERS_HEADER = b"\x27Quorix Software Solutions - StoreObject"


class DataFilesTestCase(unittest.TestCase):
    def setUp(self):
        self.install = Installation()
        self.addCleanup(self.install.close)
        self.home = self.install.make_folder("home", {"hello.txt": b"hello\n"})

    def add_user(self, name, password):
        result = self.install.run("user", "add", name, "--home", self.home, password=password)
        self.assertEqual(result.returncode, 0, result.stderr)

    def read_bytes(self, name):
        with open(self.install.path(name), "rb") as f:
            return f.read()

    def write_bytes(self, name, content):
        with open(self.install.path(name), "wb") as f:
            f.write(content)

    def logs_in(self, name, password):
        client = connect(self.install.port)
        try:
            client.login(name, password)
            return True
        except ftplib.error_perm:
            return False
        finally:
            client.close()

    def spoilers(self):
        """(what, the file's damage, the reason named): each way a data file
        can be unusable. Root reads every file whatever its mode, so an
        unreadable file is a folder in its place."""
        users = self.install.path("users.dat")
        return [
            ("truncated users.dat", "users.dat", lambda good: good[:-3],
             f"{users} is damaged (it ends inside a record)"),
            ("foreign users.dat", "users.dat", lambda good: b"\x05hello" + good,
             f"{users} is not a file of this server (it does not begin with "
             f"\"Quorix Software Solutions - StoreObject\")"),
            ("truncated security.dat", "security.dat", lambda good: good[:-2],
             f"{self.install.path('security.dat')} is damaged (it ends inside a record)"),
            ("users.dat a folder", "users.dat", None, f"cannot read {users}: Is a directory"),
        ]

    def spoil(self, name, damage):
        good = self.read_bytes(name)
        if damage is None:
            os.remove(self.install.path(name))
            os.mkdir(self.install.path(name))
        else:
            self.write_bytes(name, damage(good))
        return good

    def restore(self, name, good):
        path = self.install.path(name)
        if os.path.isdir(path):
            os.rmdir(path)
        self.write_bytes(name, good)


class StartTest(DataFilesTestCase):
    def test_an_unusable_file_keeps_the_server_from_starting(self):
        self.add_user("alice", "alice-secret")
        self.assertEqual(self.install.run("block", "add", "10.0.0.1").returncode, 0)
        for what, name, damage, reason in self.spoilers():
            with self.subTest(what):
                good = self.spoil(name, damage)
                server = self.install.start(wait_started=False)
                self.assertEqual(server.wait_exit(), 2)
                self.assertEqual(server.stderr, f"quorix-ftpd: {reason}\nquorix-ftpd: not started; "
                                 "quorix-ftpd --check-config lists every problem\n")
                self.assertEqual(server.lines, [])
                check = self.install.run("--check-config")
                self.assertEqual(check.returncode, 1)
                self.assertIn(f"  {reason}", check.stdout.splitlines())
                self.restore(name, good)

    def test_a_missing_users_file_is_no_accounts_said_once(self):
        server = self.install.start()
        self.assertEqual(server.stop(), 0)
        said = [line for line in server.lines if line.startswith("No accounts yet")]
        self.assertEqual(said, [f"No accounts yet: {self.install.path('users.dat')} does not exist "
                                "(quorix-ftpd user add NAME makes one)."])
        self.assertEqual(server.stderr, "")


class ReloadTest(DataFilesTestCase):
    def test_sighup_keeps_the_loaded_accounts_and_takes_a_later_good_file(self):
        self.add_user("alice", "alice-secret")
        self.assertEqual(self.install.run("block", "add", "10.0.0.1").returncode, 0)
        server = self.install.start()
        self.assertTrue(self.logs_in("alice", "alice-secret"))
        for what, name, damage, reason in self.spoilers():
            with self.subTest(what):
                good = self.spoil(name, damage)
                server.send_signal(signal.SIGHUP)
                server.wait_line(reason)
                server.wait_line("FTP Server configuration not changed.")
                self.assertTrue(self.logs_in("alice", "alice-secret"), "the accounts in force stay")
                self.restore(name, good)

        # A later good file is taken, whole.
        self.add_user("bob", "bob-secret")
        server.send_signal(signal.SIGHUP)
        server.wait_line("FTP Server configuration updated.")
        self.assertTrue(self.logs_in("bob", "bob-secret"))
        self.assertTrue(self.logs_in("alice", "alice-secret"))
        self.assertEqual(server.stop(), 0)


class CommandTest(DataFilesTestCase):
    def test_every_command_on_an_unusable_file_fails_with_the_reason(self):
        self.add_user("alice", "alice-secret")
        self.assertEqual(self.install.run("block", "add", "10.0.0.1").returncode, 0)
        commands = {
            "users.dat": [["user", "list"], ["user", "disable", "alice"], ["grant", "home", "alice", self.home]],
            "security.dat": [["block", "list"], ["allow", "list"], ["block", "add", "10.0.0.2"]],
        }
        for what, name, damage, reason in self.spoilers():
            for command in commands[name]:
                with self.subTest(what=what, command=command):
                    good = self.spoil(name, damage)
                    result = self.install.run(*command)
                    self.assertEqual(result.returncode, 1)
                    self.assertEqual(result.stdout, "")
                    self.assertIn(f"quorix-ftpd: {reason}; nothing was changed", result.stderr)
                    self.restore(name, good)
                    self.assertEqual(self.read_bytes(name), good)

    def test_a_save_that_fails_names_the_system_reason(self):
        self.add_user("alice", "alice-secret")
        before = self.read_bytes("users.dat")

        def small_files():
            # Past the limit a write fails (SIGXFSZ ignored): "File too large".
            signal.signal(signal.SIGXFSZ, signal.SIG_IGN)
            resource.setrlimit(resource.RLIMIT_FSIZE, (len(before) // 2, len(before) // 2))

        result = self.install.run("user", "add", "bob", "--no-password", preexec_fn=small_files)
        self.assertEqual(result.returncode, 1)
        self.assertEqual(result.stderr, f"quorix-ftpd: cannot save {self.install.path('users.dat')}: "
                                        "File too large; the file was not changed\n")
        self.assertEqual(self.read_bytes("users.dat"), before)

    def test_the_server_traces_why_a_save_failed(self):
        # A plain password in users.dat is made a verifier and saved at once.
        record = b"\x05alice\x06secret" + b"\0\0\0\0" + b"\0\0"
        self.write_bytes("users.dat", USERS_HEADER + record)

        def small_files():
            signal.signal(signal.SIGXFSZ, signal.SIG_IGN)
            resource.setrlimit(resource.RLIMIT_FSIZE, (40, 40))

        server = self.install.start(wait_started=False, preexec_fn=small_files)
        server.wait_line(f"Failed to save {self.install.path('users.dat')}: File too large.")
        server.wait_line(f"FTP Server started on port {self.install.port}.")
        self.assertEqual(server.stop(), 0)


@unittest.skipUnless(os.geteuid() == 0, "only root can give files to another user")
class OwnershipTest(DataFilesTestCase):
    """Root administering the data folder of a service that runs as another
    user: the files it makes belong to the folder's owner."""

    def test_new_files_get_the_owner_of_the_data_folder(self):
        data = self.install.make_folder("data")
        cases = [
            ("the service's own folder", 65534, 65534, 0o700, (65534, 65534), 0o600),
            ("a root folder of the service's group", 0, 65534, 0o770, (0, 65534), 0o640),
            ("root's own folder", 0, 0, 0o700, (0, 0), 0o600),
        ]
        for what, uid, gid, mode, owner, file_mode in cases:
            with self.subTest(what):
                for name in ("users.dat", "security.dat"):
                    if os.path.exists(os.path.join(data, name)):
                        os.remove(os.path.join(data, name))
                os.chown(data, uid, gid)
                os.chmod(data, mode)
                for command in (["user", "add", "frank", "--no-password"], ["block", "add", "10.0.0.1"]):
                    result = self.install.run("--data-dir", data, *command)
                    self.assertEqual(result.returncode, 0, result.stderr)
                    self.assertEqual(result.stderr, "")
                for name in ("users.dat", "security.dat"):
                    status = os.stat(os.path.join(data, name))
                    self.assertEqual((status.st_uid, status.st_gid), owner, name)
                    self.assertEqual(stat.S_IMODE(status.st_mode), file_mode, name)


if __name__ == "__main__":
    unittest.main()
