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
        self.assertEqual(problems, [
            "  ListenAddresses: 'lan' is not an IPv4 or IPv6 address: it is left out",
            f"  TlsKey: the key in {other_key} does not match the certificate in {cert}: TLS is off",
            "  RequireTls: RequireTls=1 while TLS is off: every login is refused",
            "  PassivePortMin, PassivePortMax: 50100-50000 is inverted (the lower port comes first): "
            "the system chooses passive ports",
            "  PassiveAddress: 'ftp.example.test' is not an IPv4 address: PASV announces the local address",
        ])
        self.assertIn(f"Listening on (ListenAddresses): 127.0.0.1, ::1, port {self.install.port}", lines)


if __name__ == "__main__":
    unittest.main()
