"""The Debian packages, as an administrator uses them: cpack builds them,
dpkg installs quorix-ftpd, the installed program runs with the installed
unit's command line as the service's user and serves curl, and a purge
takes everything away again. The machine is changed for real (a package, a
system user), so this runs as root only, as on the project's throw-away CI
machines."""

import fcntl
import glob
import os
import re
import shlex
import shutil
import subprocess
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from daemon_support import WAIT_SECONDS, ServerProcess, curl, free_port  # noqa: E402

BUILD_DIR = os.environ.get("QUORIX_BUILD_DIR", "")
SOURCE_DIR = os.path.normpath(os.path.join(os.path.dirname(os.path.abspath(__file__)), "../.."))
# The set-up scripts hold it while apt installs; dpkg must not run meanwhile.
PACKAGE_LOCK = "/tmp/quorix-setup.lock"
SERVICE_USER = "quorix-ftp"
UNIT = "/usr/lib/systemd/system/quorix-ftpd.service"

FAIL2BAN_FILTER = "/etc/fail2ban/filter.d/quorix-ftpd.conf"
EXPECTED_FILES = [
    FAIL2BAN_FILTER,
    "/etc/logrotate.d/quorix-ftpd",
    "/etc/quorix-ftpd/quorix-ftpd.conf",
    "/usr/bin/quorix-ftpd",
    "/usr/lib/systemd/system/quorix-ftpd.service",
    "/usr/share/man/man5/quorix-ftpd.conf.5.gz",
    "/usr/share/man/man8/quorix-ftpd.8.gz",
]
EXPECTED_FOLDERS = ["/var/lib/quorix-ftpd", "/var/log/quorix-ftpd"]


def run(*args, **kwargs):
    return subprocess.run(list(args), capture_output=True, text=True, timeout=WAIT_SECONDS * 4, **kwargs)


def is_installed(package):
    status = run("dpkg-query", "-W", "-f=${Status}", package)
    return status.returncode == 0 and "install ok installed" in status.stdout


@unittest.skipUnless(os.geteuid() == 0 and shutil.which("dpkg") and shutil.which("cpack"),
                     "installs a package: root on a Debian machine only")
class PackageTest(unittest.TestCase):
    def setUp(self):
        self.lock = open(PACKAGE_LOCK, "a")
        self.addCleanup(self.lock.close)
        fcntl.flock(self.lock, fcntl.LOCK_EX)
        self.addCleanup(fcntl.flock, self.lock, fcntl.LOCK_UN)
        self.work = tempfile.mkdtemp(prefix="quorix-package-")
        self.addCleanup(shutil.rmtree, self.work, True)
        made = run("cpack", "-G", "DEB", "-B", self.work, cwd=BUILD_DIR)
        self.assertEqual(made.returncode, 0, made.stdout + made.stderr)
        self.headless, = glob.glob(os.path.join(self.work, "quorix-ftpd_*.deb"))
        self.window, = glob.glob(os.path.join(self.work, "quorix-ftp-server_*.deb"))
        self.servers = []
        self.addCleanup(self.purge_if_installed)

    def purge_if_installed(self):
        for server in self.servers:
            server.end()
        if is_installed("quorix-ftpd"):
            run("dpkg", "--purge", "quorix-ftpd")

    def field(self, package, name):
        return run("dpkg-deb", "-f", package, name).stdout.strip()

    def contents(self, package):
        listing = run("dpkg-deb", "-c", package).stdout.splitlines()
        return sorted(line.split()[-1].lstrip(".") for line in listing if not line.endswith("/"))

    def test_the_headless_package_from_install_to_purge(self):
        # Two packages of the project's version: the window apart, with Qt's
        # graphical libraries; the server without them.
        version = run(os.path.join(BUILD_DIR, "daemon", "quorix-ftpd"), "--version").stdout.split()[-1]
        for package, name in ((self.headless, "quorix-ftpd"), (self.window, "quorix-ftp-server")):
            self.assertEqual(self.field(package, "Package"), name)
            self.assertEqual(self.field(package, "Version"), version)
        depends = self.field(self.headless, "Depends")
        self.assertIn("libqt6core6", depends)
        for graphical in ("libqt6gui6", "libqt6widgets6", "libqt6svg6", "libx11", "libgl"):
            self.assertNotIn(graphical, depends)
        self.assertIn("libqt6widgets6", self.field(self.window, "Depends"))
        self.assertEqual(self.contents(self.window), [
            "/usr/bin/quorix-ftp-server",
            "/usr/share/applications/quorix-ftp-server.desktop",
            "/usr/share/icons/hicolor/scalable/apps/quorix-ftp-server.svg",
            "/usr/share/quorix-ftp-server/quorix-ftp-server.html",
        ])

        installed = run("dpkg", "-i", self.headless)
        self.assertEqual(installed.returncode, 0, installed.stdout + installed.stderr)
        listed = run("dpkg", "-L", "quorix-ftpd").stdout.splitlines()
        self.assertEqual(sorted(path for path in listed if os.path.isfile(path)), EXPECTED_FILES)
        for folder in EXPECTED_FOLDERS:
            self.assertIn(folder, listed)
        conffiles = run("dpkg-query", "-W", "-f=${Conffiles}", "quorix-ftpd").stdout
        for conffile in ("/etc/quorix-ftpd/quorix-ftpd.conf", "/etc/logrotate.d/quorix-ftpd", FAIL2BAN_FILTER):
            self.assertIn(conffile, conffiles)

        # The service's user owns its folders; root's commands make files it
        # can read.
        self.assertEqual(run("id", "-un", SERVICE_USER).stdout.strip(), SERVICE_USER)
        for folder, group in (("/var/lib/quorix-ftpd", SERVICE_USER), ("/var/log/quorix-ftpd", "adm")):
            self.assertEqual(run("stat", "-c", "%U %G", folder).stdout.split(), [SERVICE_USER, group])
        port = free_port()
        with open("/etc/quorix-ftpd/quorix-ftpd.conf", "a") as f:
            f.write(f"Port={port}\nListenAddresses=127.0.0.1\nLogLevel=3\n")
        home = os.path.join(self.work, "home")
        os.mkdir(home)
        with open(os.path.join(home, "hello.txt"), "w") as f:
            f.write("hello from the package\n")
        os.chmod(self.work, 0o755)
        added = run("quorix-ftpd", "user", "add", "alice", "--home", home, input="alice-secret\n")
        self.assertEqual(added.returncode, 0, added.stderr)
        self.assertEqual(run("stat", "-c", "%U", "/var/lib/quorix-ftpd/users.dat").stdout.strip(), SERVICE_USER)

        # The unit's own command line, as the unit's user.
        with open(UNIT) as f:
            command = shlex.split(re.search(r"^ExecStart=(.*)$", f.read(), re.M).group(1))
        self.assertEqual(command, ["/usr/bin/quorix-ftpd", "--config", "/etc/quorix-ftpd/quorix-ftpd.conf",
                                   "--data-dir", "/var/lib/quorix-ftpd"])
        as_service = ["setpriv", f"--reuid={SERVICE_USER}", f"--regid={SERVICE_USER}", "--init-groups", "--"]
        with open(os.path.join(SOURCE_DIR, "README.md")) as f:
            readme = f.read()
        self.assertIn(f"sudo -u {SERVICE_USER} {' '.join(['quorix-ftpd'] + command[1:])} --check-config", readme)
        checked = run(*as_service, *command, "--check-config")
        self.assertEqual(checked.returncode, 0, checked.stdout)
        self.assertIn("users.dat: 1 account", checked.stdout)

        server = ServerProcess(as_service + command, {"PATH": os.environ["PATH"]}, "/")
        self.servers.append(server)
        server.wait_line(f"FTP Server started on port {port}.")
        status, body = curl(f"ftp://127.0.0.1:{port}/hello.txt", "-u", "alice:alice-secret")
        self.assertEqual((status, body), (0, b"hello from the package\n"))
        # root's ban command, without options, finds the service's socket in
        # the installed data folder.
        self.assertNotEqual(curl(f"ftp://127.0.0.1:{port}/hello.txt", "-u", "alice:wrong")[0], 0)
        server.wait_line("Login failed for user 'alice' from 127.0.0.1: wrong password")
        banned = run("quorix-ftpd", "ban", "list")
        self.assertEqual((banned.returncode, banned.stdout), (0, "No address is banned.\n"), banned.stderr)
        self.assertEqual(server.stop(), 0, server.stderr)
        self.assertEqual(run("stat", "-c", "%U", "/var/log/quorix-ftpd/ftptrace.txt").stdout.strip(), SERVICE_USER)
        if shutil.which("fail2ban-regex"):
            matched = run("fail2ban-regex", "/var/log/quorix-ftpd/ftptrace.txt", FAIL2BAN_FILTER)
            self.assertEqual(matched.returncode, 0, matched.stdout + matched.stderr)
            self.assertRegex(matched.stdout, r"Lines: \d+ lines, 0 ignored, 1 matched")
        if shutil.which("logrotate"):
            rotation = run("logrotate", "--debug", "/etc/logrotate.d/quorix-ftpd")
            self.assertNotIn("error:", rotation.stdout + rotation.stderr)

        purged = run("dpkg", "--purge", "quorix-ftpd")
        self.assertEqual(purged.returncode, 0, purged.stdout + purged.stderr)
        self.assertFalse(is_installed("quorix-ftpd"))
        for path in EXPECTED_FILES + EXPECTED_FOLDERS + ["/etc/quorix-ftpd"]:
            self.assertFalse(os.path.exists(path), path)


if __name__ == "__main__":
    unittest.main()
