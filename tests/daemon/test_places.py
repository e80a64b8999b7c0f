"""--config, --data-dir and their environment variables: the server and
every command use the places they name, and --help says which are in
force."""

import os
import sys
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from daemon_support import Installation, connect  # noqa: E402


class PlacesTestCase(unittest.TestCase):
    def setUp(self):
        self.install = Installation()
        self.addCleanup(self.install.close)
        self.elsewhere = self.install.make_folder("elsewhere")
        self.config = os.path.join(self.elsewhere, "server.conf")
        with open(self.config, "w") as f:
            f.write(f"[Settings]\nPort={self.install.port}\nWelcomeMsg=From elsewhere\n")
        self.install.files_with_port.append(self.config)
        self.data = self.install.make_folder("data")

    def places_in_help(self, *args, env=None):
        result = self.install.run(*args, "--help", env=env)
        self.assertEqual(result.returncode, 0, result.stderr)
        lines = result.stdout.splitlines()
        return lines[lines.index("In force here:") + 1:]


class HelpTest(PlacesTestCase):
    def test_help_names_the_places_in_force_and_why(self):
        own = self.install.folder + "/"
        default_config = os.path.join(self.install.config, "Quorix Software Solutions", "quorix-ftpd.conf")
        cases = [
            ("defaults", [], {}, default_config, "the default", own, "the default"),
            ("environment", [], {"QUORIX_FTPD_CONFIG": self.config, "QUORIX_FTPD_DATA": self.data},
             self.config, "from QUORIX_FTPD_CONFIG", self.data + "/", "from QUORIX_FTPD_DATA"),
            ("options first", ["--config", self.config, "--data-dir=" + self.data],
             {"QUORIX_FTPD_CONFIG": "/nowhere.conf", "QUORIX_FTPD_DATA": "/nowhere"},
             self.config, "from --config", self.data + "/", "from --data-dir"),
        ]
        for what, args, env, config, config_why, data, data_why in cases:
            with self.subTest(what):
                self.assertEqual(self.places_in_help(*args, env=env), [
                    f"  settings file  {config} ({config_why})",
                    f"  data folder    {data} ({data_why})",
                    f"  trace file     {data}ftptrace.txt (unless TraceFile names another)",
                ])

    def test_wrong_options_are_refused(self):
        cases = [
            (["--config"], "--config needs a settings file"),
            (["--data-dir="], "--data-dir needs a folder"),
            (["--data-dir", "a", "--data-dir", "b", "user", "list"], "--data-dir is given twice"),
        ]
        for args, error in cases:
            with self.subTest(args=args):
                result = self.install.run(*args)
                self.assertEqual(result.returncode, 2)
                self.assertIn(f"quorix-ftpd: {error}\n", result.stderr)


class ServerAndCommandsTest(PlacesTestCase):
    def test_server_and_commands_use_the_places_named(self):
        home = self.install.make_folder("home", {"hello.txt": b"hello\n"})
        for how, args, env in (("options", ["--config", self.config, "--data-dir", self.data], {}),
                               ("environment", [], {"QUORIX_FTPD_CONFIG": self.config,
                                                    "QUORIX_FTPD_DATA": self.data})):
            with self.subTest(how):
                for name in os.listdir(self.data):
                    os.remove(os.path.join(self.data, name))
                added = self.install.run(*args, "user", "add", "alice", "--home", home, password="alice-secret",
                                         env=env)
                self.assertEqual(added.returncode, 0, added.stderr)
                blocked = self.install.run("block", "add", "10.1.1.1", *args, env=env)
                self.assertEqual(blocked.returncode, 0, blocked.stderr)
                self.assertEqual(sorted(os.listdir(self.data)), ["security.dat", "users.dat"])
                self.assertEqual(sorted(os.listdir(self.install.folder)), ["quorix-ftpd"])

                server = self.install.start(*args, env=env)
                client = connect(self.install.port)
                self.assertEqual(client.getwelcome(), "220 From elsewhere")
                self.assertTrue(client.login("alice", "alice-secret").startswith("230"))
                client.close()
                self.assertEqual(server.stop(), 0)
                self.assertIn(f"data {self.data}/", server.lines[0])
                self.assertTrue(os.path.isfile(os.path.join(self.data, "ftptrace.txt")))
                os.remove(os.path.join(self.data, "ftptrace.txt"))

    def test_a_data_folder_that_is_not_there_is_refused(self):
        missing = os.path.join(self.elsewhere, "missing")
        reason = f"the data folder {missing}/ cannot be used: No such file or directory " \
                 "(make it, or name another with --data-dir)"
        server = self.install.start("--config", self.config, "--data-dir", missing, wait_started=False)
        self.assertEqual(server.wait_exit(), 2)
        self.assertIn(f"quorix-ftpd: {reason}\n", server.stderr)
        for command in (["user", "list"], ["user", "add", "bob", "--no-password"], ["block", "list"],
                        ["ban", "list"], ["ban", "remove", "127.0.0.1"]):
            with self.subTest(command=command):
                result = self.install.run("--data-dir", missing, *command)
                self.assertEqual(result.returncode, 1)
                self.assertEqual(result.stderr, f"quorix-ftpd: {reason}\n")
        self.assertFalse(os.path.exists(missing))


if __name__ == "__main__":
    unittest.main()
