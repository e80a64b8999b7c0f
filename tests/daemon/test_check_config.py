"""quorix-ftpd --check-config as an administrator runs it: a certificate
made with `openssl req` turns TLS on, and each wrong setting is named with
what the server does instead."""

import os
import subprocess
import sys
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from daemon_support import WAIT_SECONDS, Installation  # noqa: E402


def make_certificate(folder, name):
    """A self-signed certificate and its key, as the README shows."""
    cert, key = os.path.join(folder, name + ".pem"), os.path.join(folder, name + ".key")
    subprocess.run(["openssl", "req", "-x509", "-newkey", "rsa:2048", "-nodes", "-days", "365",
                    "-subj", "/CN=ftp.example.test", "-keyout", key, "-out", cert],
                   check=True, capture_output=True, timeout=WAIT_SECONDS)
    return cert, key


class CheckConfigTest(unittest.TestCase):
    def setUp(self):
        self.install = Installation()
        self.addCleanup(self.install.close)

    def check(self):
        result = self.install.run("--check-config")
        return result.returncode, result.stdout.splitlines()

    def test_defaults_change_nothing(self):
        status, lines = self.check()
        self.assertEqual(status, 0, lines)
        self.assertIn(f"Listening on (ListenAddresses): all IPv4 addresses, port {self.install.port}", lines)
        self.assertIn("TLS (AUTH TLS): off: TlsCertificate and TlsKey are not set", lines)
        self.assertIn("Extended commands (Extensions): off", lines)
        self.assertIn(f"Ban socket (ControlSocket): {self.install.path('quorix-ftpd.sock')}", lines)
        self.assertEqual(lines[-1], "No problems found.")

    def test_certificate_turns_tls_on(self):
        cert, key = make_certificate(self.install.root, "server")
        self.install.write_settings(Port=self.install.port, Extensions=1, TlsCertificate=cert, TlsKey=key,
                                    PassivePortMin=50000, PassivePortMax=50009, PassiveAddress="203.0.113.9")
        status, lines = self.check()
        self.assertEqual(status, 0, lines)
        tls = [line for line in lines if line.startswith("TLS (AUTH TLS): ")]
        self.assertEqual(len(tls), 1, lines)
        self.assertTrue(tls[0].startswith("TLS (AUTH TLS): on, TLS 1.2 and 1.3; certificate CN=ftp.example.test "
                                          "(self-signed), valid until "), tls[0])
        self.assertIn("Passive ports (PassivePortMin, PassivePortMax): 50000-50009 (10 ports)", lines)

    def test_wrong_settings_are_named(self):
        cert, _ = make_certificate(self.install.root, "server")
        _, other_key = make_certificate(self.install.root, "other")
        self.install.write_settings(Port=self.install.port, Extensions=1, TlsCertificate=cert, TlsKey=other_key,
                                    RequireTls=1, PassivePortMin=50100, PassivePortMax=50000,
                                    PassiveAddress="ftp.example.test", ListenAddresses='"127.0.0.1, ::1, lan"')
        status, lines = self.check()
        self.assertEqual(status, 1, lines)
        problems = lines[lines.index("Problems:") + 1:]
        # Each where it is written (Port is line 2): the server starts with them,
        # doing what each says instead.
        where = self.install.settings_file
        self.assertEqual(problems, [
            f"  {where}:10: ListenAddresses: 'lan' is not an IPv4 or IPv6 address: it is left out",
            f"  {where}:5: TlsKey: the key in {other_key} does not match the certificate in {cert}: TLS is off",
            f"  {where}:6: RequireTls: RequireTls=1 while TLS is off: every login is refused",
            f"  {where}:7: PassivePortMin, PassivePortMax: 50100-50000 is inverted (the lower port comes first): "
            "the system chooses passive ports",
            f"  {where}:9: PassiveAddress: 'ftp.example.test' is not an IPv4 address: PASV announces the local "
            "address",
        ])
        self.assertIn(f"Listening on (ListenAddresses): 127.0.0.1, ::1, port {self.install.port}", lines)



class SettingsMistakesTest(unittest.TestCase):
    """The mistakes an administrator makes in the settings file: each is named
    with the file and its line, --check-config fails, and the server does not
    start."""

    def setUp(self):
        self.install = Installation()
        self.addCleanup(self.install.close)

    def test_each_mistake_is_named_where_it_is_and_stops_the_start(self):
        port = self.install.port
        cases = [
            ("a number that is none", f"[Settings]\nPort=abc\n",
             ["2: Port=abc is not a whole number (Port: 0 to 65535)"]),
            ("a misspelt key", f"[Settings]\nProt={port}\n", ["2: unknown setting Prot (did you mean Port?)"]),
            ("the group in lower case", f"[settings]\nPort={port}\n",
             ["1: [settings] is not the group of the settings (did you mean [Settings]?): the 1 value under it "
              "is not read"]),
            ("no group at all", f"Port={port}\n",
             [": no [Settings] group: nothing in this file is read (put a line [Settings] above line 1)"]),
            ("a port beyond the range", "[Settings]\nPort=99999\n",
             ["2: Port=99999 is out of range (Port: 0 to 65535)"]),
            ("a negative port", "[Settings]\nPort=-5\n", ["2: Port=-5 is out of range (Port: 0 to 65535)"]),
            ("a switch that is none", f"[Settings]\nPort={port}\nExtensions=maybe\n",
             ["3: Extensions=maybe is not a switch (Extensions: 0 or 1; true/false, yes/no and on/off are read "
              "too)"]),
            ("a ban socket whose folder is not there", f"[Settings]\nPort={port}\nControlSocket=/no-such-quorix/a.sock\n",
             ["3: ControlSocket is not usable: its folder /no-such-quorix/ is not there"]),
            ("a ban socket that is a folder", f"[Settings]\nPort={port}\nControlSocket=/tmp/\n",
             ["3: ControlSocket is not usable: it names a folder, not a socket in it"]),
            ("a relative ban socket", f"[Settings]\nPort={port}\nControlSocket=node1.sock\n",
             ["3: ControlSocket is not usable: it is not an absolute path (one that starts with /)"]),
            ("two of them", f"[Settings]\nPort={port}\nMaxUsers=ten\n\nLogLevel=9\n",
             ["3: MaxUsers=ten is not a whole number (MaxUsers: 0 or more)",
              "5: LogLevel=9 is out of range (LogLevel: 0 to 3)"]),
        ]
        where = self.install.settings_file
        for what, text, problems in cases:
            with self.subTest(what):
                self.install.write_settings_text(text)
                expected = [where + (":" if not p.startswith(":") else "") + p for p in problems]
                check = self.install.run("--check-config")
                self.assertEqual(check.returncode, 1, check.stdout)
                lines = check.stdout.splitlines()
                self.assertEqual(lines[lines.index("Problems:") + 1:],
                                 ["  " + line for line in expected] +
                                 ["The server does not start until the settings and data files are put right."])
                server = self.install.start(wait_started=False)
                self.assertEqual(server.wait_exit(), 2)
                self.assertEqual(server.stderr.splitlines(),
                                 ["quorix-ftpd: " + line for line in expected] +
                                 ["quorix-ftpd: not started; quorix-ftpd --check-config lists every problem"])
                self.assertEqual(server.lines, [])

    def test_switches_read_their_words(self):
        for word in ("yes", "true", "on", "TRUE", "On"):
            with self.subTest(word):
                self.install.write_settings(Port=self.install.port, Extensions=word)
                check = self.install.run("--check-config")
                self.assertEqual(check.returncode, 0, check.stdout)
                self.assertIn("Extended commands (Extensions): on", check.stdout.splitlines())

    def test_a_value_of_the_window_is_a_note_that_stops_nothing(self):
        self.install.write_settings(Port=self.install.port, AppName="Mine")
        note = (f"{self.install.settings_file}:3: note: AppName is a setting of the window (quorix-ftp-server): "
                "quorix-ftpd does not read it")
        check = self.install.run("--check-config")
        self.assertEqual(check.returncode, 0, check.stdout)
        self.assertIn(note, check.stdout.splitlines())
        self.assertEqual(check.stdout.splitlines()[-1], "No problems found.")
        server = self.install.start()
        self.assertEqual(server.stop(), 0)
        self.assertEqual(server.stderr, f"quorix-ftpd: {note}\n")


if __name__ == "__main__":
    unittest.main()
