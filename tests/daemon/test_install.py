"""`cmake --install`: the programs in bin/, the rest in share/, etc/, lib/
and var/ of the prefix, and the installed quorix-ftpd keeping its things
there."""

import os
import shutil
import subprocess
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from daemon_support import WAIT_SECONDS  # noqa: E402

BUILD_DIR = os.environ.get("QUORIX_BUILD_DIR", "")


class InstallTest(unittest.TestCase):
    def setUp(self):
        self.prefix = tempfile.mkdtemp(prefix="quorix-install-")
        self.addCleanup(shutil.rmtree, self.prefix, True)

    def install(self):
        result = subprocess.run(["cmake", "--install", BUILD_DIR, "--prefix", self.prefix],
                                capture_output=True, text=True, timeout=WAIT_SECONDS * 4)
        self.assertEqual(result.returncode, 0, result.stderr)
        return result

    def path(self, relative):
        return os.path.join(self.prefix, relative)

    def run_installed(self, *args):
        env = {key: value for key, value in os.environ.items() if not key.startswith("QUORIX_FTPD_")}
        env["XDG_CONFIG_HOME"] = self.path("user-config")
        return subprocess.run([self.path("bin/quorix-ftpd"), *args], env=env, capture_output=True, text=True,
                              timeout=WAIT_SECONDS)

    def test_the_usual_layout(self):
        self.install()
        files = sorted(os.path.relpath(os.path.join(folder, name), self.prefix)
                       for folder, _, names in os.walk(self.prefix) for name in names)
        self.assertEqual(files, [
            "bin/quorix-ftp-server",
            "bin/quorix-ftpd",
            "etc/fail2ban/filter.d/quorix-ftpd.conf",
            "etc/logrotate.d/quorix-ftpd",
            "etc/quorix-ftpd/quorix-ftpd.conf",
            "lib/systemd/system/quorix-ftpd.service",
            "share/applications/quorix-ftp-server.desktop",
            "share/icons/hicolor/scalable/apps/quorix-ftp-server.svg",
            "share/man/man5/quorix-ftpd.conf.5.gz",
            "share/man/man8/quorix-ftpd.8.gz",
            "share/quorix-ftp-server/quorix-ftp-server.html",
        ])
        for folder in ("var/lib/quorix-ftpd", "var/log/quorix-ftpd"):
            self.assertTrue(os.path.isdir(self.path(folder)), folder)

        # The unit and the logrotate file name this prefix's places.
        with open(self.path("lib/systemd/system/quorix-ftpd.service")) as f:
            unit = f.read()
        self.assertIn(f"ExecStart={self.prefix}/bin/quorix-ftpd --config {self.prefix}/etc/quorix-ftpd/quorix-ftpd.conf "
                      f"--data-dir {self.prefix}/var/lib/quorix-ftpd\n", unit)
        with open(self.path("etc/logrotate.d/quorix-ftpd")) as f:
            self.assertIn(f"{self.prefix}/var/log/quorix-ftpd/ftptrace.txt {{\n", f.read())

        # The manual pages are the project's.
        for page in ("man8/quorix-ftpd.8", "man5/quorix-ftpd.conf.5"):
            unpacked = subprocess.run(["gzip", "-dc", self.path("share/man/" + page + ".gz")], capture_output=True,
                                      check=True, timeout=WAIT_SECONDS).stdout
            with open(os.path.join(os.path.dirname(os.path.abspath(__file__)), "../../packaging",
                                   os.path.basename(page)), "rb") as f:
                self.assertEqual(unpacked, f.read())

    def test_the_installed_program_keeps_its_things_in_the_prefix(self):
        self.install()
        helped = self.run_installed("--help")
        self.assertEqual(helped.returncode, 0)
        self.assertIn(f"  settings file  {self.prefix}/etc/quorix-ftpd/quorix-ftpd.conf (the default)\n", helped.stdout)
        self.assertIn(f"  data folder    {self.prefix}/var/lib/quorix-ftpd/ (the default)\n", helped.stdout)
        self.assertIn(f"  trace file     {self.prefix}/var/log/quorix-ftpd/ftptrace.txt", helped.stdout)

        added = self.run_installed("block", "add", "10.0.0.1")
        self.assertEqual(added.returncode, 0, added.stderr)
        self.assertTrue(os.path.isfile(self.path("var/lib/quorix-ftpd/security.dat")))
        self.assertFalse(os.path.exists(self.path("bin/security.dat")))

        # The installed sample reads as every default, without a problem.
        checked = self.run_installed("--check-config")
        self.assertEqual(checked.returncode, 0, checked.stdout)
        self.assertEqual(checked.stdout.splitlines()[-1], "No problems found.")

    def test_installing_again_keeps_the_administrators_settings(self):
        self.install()
        settings = self.path("etc/quorix-ftpd/quorix-ftpd.conf")
        with open(settings, "w") as f:
            f.write("[Settings]\nPort=2121\n")
        self.install()
        with open(settings) as f:
            self.assertEqual(f.read(), "[Settings]\nPort=2121\n")


if __name__ == "__main__":
    unittest.main()
