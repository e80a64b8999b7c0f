"""The install layout: one folder that holds the program, where it then
keeps its data files."""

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
    def test_install_puts_the_program_in_one_folder_that_keeps_its_data(self):
        prefix = tempfile.mkdtemp(prefix="quorix-install-")
        self.addCleanup(shutil.rmtree, prefix, True)
        subprocess.run(["cmake", "--install", BUILD_DIR, "--prefix", prefix], check=True,
                       capture_output=True, timeout=WAIT_SECONDS * 4)
        program = os.path.join(prefix, "quorix-ftpd")
        self.assertTrue(os.access(program, os.X_OK))
        self.assertFalse(os.path.exists(os.path.join(prefix, "bin")))

        env = dict(os.environ, XDG_CONFIG_HOME=os.path.join(prefix, "config"))
        version = subprocess.run([program, "--version"], env=env, capture_output=True, text=True,
                                 timeout=WAIT_SECONDS)
        self.assertEqual(version.returncode, 0)
        added = subprocess.run([program, "block", "add", "10.0.0.1"], env=env, capture_output=True,
                               text=True, timeout=WAIT_SECONDS)
        self.assertEqual(added.returncode, 0, added.stderr)
        self.assertTrue(os.path.isfile(os.path.join(prefix, "security.dat")))


if __name__ == "__main__":
    unittest.main()
