"""Runs copies of quorix-ftpd as separate processes for the tests.

Every installation is a temporary folder holding its own copy of the binary
(so users.dat, security.dat and ftptrace.txt land there) and its own
XDG_CONFIG_HOME with the settings file. Waits are bounded and wait on output
lines, never on the clock.
"""

import ftplib
import os
import queue
import random
import shutil
import signal
import socket
import subprocess
import tempfile
import threading
import time

BINARY = os.environ.get("QUORIX_FTPD", "")
WAIT_SECONDS = 30
# Ports are chosen while other tests run; one may take it first.
PORT_ATTEMPTS = 5
SETTINGS_FOLDER = "Quorix Software Solutions"


def free_port():
    """A port nobody listens on right now, of those the system never hands
    out by itself (its own range starts at 32768 by default): no other
    test's connection or listener takes it before the server starts on it.
    Below the C++ tests' ports (5000 on) and the cluster tests' (10000 on)."""
    chooser = random.Random()
    for _ in range(100):
        port = chooser.randrange(2000, 5000)
        with socket.socket(socket.AF_INET, socket.SOCK_STREAM) as probe:
            try:
                probe.bind(("0.0.0.0", port))
            except OSError:
                continue
        return port
    with socket.socket(socket.AF_INET, socket.SOCK_STREAM) as probe:
        probe.bind(("127.0.0.1", 0))
        return probe.getsockname()[1]


class ServerProcess:
    """A running quorix-ftpd whose standard output is read line by line."""

    def __init__(self, args, env, cwd, **popen):
        self.process = subprocess.Popen(
            args, env=env, cwd=cwd, stdin=subprocess.DEVNULL,
            stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True, **popen)
        self.lines = []
        self._queue = queue.Queue()
        self._stderr = []
        threading.Thread(target=self._pump, args=(self.process.stdout, self._queue), daemon=True).start()
        self._stderr_reader = threading.Thread(target=self._collect_stderr, daemon=True)
        self._stderr_reader.start()
        self._seen = 0

    @staticmethod
    def _pump(stream, lines):
        with stream:
            for line in stream:
                lines.put(line.rstrip("\n"))
        lines.put(None)

    def _collect_stderr(self):
        with self.process.stderr:
            for line in self.process.stderr:
                self._stderr.append(line)

    @property
    def stderr(self):
        return "".join(self._stderr)

    def wait_line(self, wanted, timeout=WAIT_SECONDS):
        """The next line (after those already waited for) that satisfies
        `wanted` (a predicate, or text the line must end with)."""
        test = wanted if callable(wanted) else (lambda line: line.endswith(wanted))
        for line in self.lines[self._seen:]:
            self._seen += 1
            if test(line):
                return line
        deadline = time.monotonic() + timeout
        while True:
            remaining = deadline - time.monotonic()
            if remaining <= 0:
                raise AssertionError(f"no line matching {wanted!r} within {timeout}s; output:\n"
                                     + "\n".join(self.lines) + "\nstderr:\n" + self.stderr)
            try:
                line = self._queue.get(timeout=remaining)
            except queue.Empty:
                continue
            if line is None:
                self._queue.put(None)
                raise AssertionError(f"output ended without {wanted!r}; output:\n"
                                     + "\n".join(self.lines) + "\nstderr:\n" + self.stderr)
            self.lines.append(line)
            self._seen = len(self.lines)
            if test(line):
                return line

    def collect(self):
        """Takes the lines that have arrived so far into self.lines (none
        is marked as waited for); gives them all."""
        while True:
            try:
                line = self._queue.get_nowait()
            except queue.Empty:
                return self.lines
            if line is None:
                self._queue.put(None)
                return self.lines
            self.lines.append(line)

    def drain(self, timeout=WAIT_SECONDS):
        """Reads the rest of the output once the process has ended."""
        deadline = time.monotonic() + timeout
        while True:
            try:
                line = self._queue.get(timeout=max(0.0, deadline - time.monotonic()))
            except queue.Empty:
                raise AssertionError("output did not end")
            if line is None:
                self._queue.put(None)
                return self.lines
            self.lines.append(line)

    def send_signal(self, number):
        os.kill(self.process.pid, number)

    def wait_exit(self, timeout=WAIT_SECONDS):
        status = self.process.wait(timeout=timeout)
        self.drain()
        self._stderr_reader.join(timeout)
        return status

    def stop(self, number=signal.SIGTERM):
        self.send_signal(number)
        return self.wait_exit()

    def end(self):
        """Ends the process by its pid if a test left it running."""
        if self.process.poll() is None:
            self.process.kill()
            self.process.wait(timeout=WAIT_SECONDS)


class Installation:
    """One temporary installation of the program: binary, data files and
    settings of its own."""

    def __init__(self):
        if not BINARY or not os.path.isfile(BINARY):
            raise RuntimeError("QUORIX_FTPD must name the built quorix-ftpd")
        self.root = tempfile.mkdtemp(prefix="quorix-daemon-")
        self.folder = os.path.join(self.root, "install")
        self.config = os.path.join(self.root, "config")
        os.makedirs(self.folder)
        os.makedirs(os.path.join(self.config, SETTINGS_FOLDER))
        self.binary = os.path.join(self.folder, "quorix-ftpd")
        shutil.copy2(BINARY, self.binary)
        self.servers = []
        self.port = free_port()
        # Settings files of a test's own that name the port: a move to a
        # free port rewrites them too.
        self.files_with_port = [self.settings_file]
        self.write_settings(Port=self.port)

    def close(self):
        for server in self.servers:
            server.end()
        shutil.rmtree(self.root, ignore_errors=True)

    def path(self, name):
        return os.path.join(self.folder, name)

    def make_folder(self, name, files=None):
        folder = os.path.join(self.root, name)
        os.makedirs(folder, exist_ok=True)
        for file_name, content in (files or {}).items():
            with open(os.path.join(folder, file_name), "wb") as f:
                f.write(content)
        return folder

    def write_settings(self, **values):
        lines = ["[Settings]"] + [f"{name}={value}" for name, value in values.items()]
        with open(self.settings_file, "w") as f:
            f.write("\n".join(lines) + "\n")

    @property
    def settings_file(self):
        return os.path.join(self.config, SETTINGS_FOLDER, "quorix-ftpd.conf")

    def write_settings_text(self, text):
        with open(self.settings_file, "w") as f:
            f.write(text)

    def environment(self, **extra):
        env = dict(os.environ)
        env["XDG_CONFIG_HOME"] = self.config
        for name in ("QUORIX_FTPD_CONFIG", "QUORIX_FTPD_DATA"):
            env.pop(name, None)
        env.update(extra)
        return env

    def run(self, *args, password=None, stdin_text=None, env=None, **popen):
        """Runs one command to its end. A password goes in on standard input."""
        if password is not None:
            stdin_text = password + "\n"
        return subprocess.run(
            [self.binary, *args], env=self.environment(**(env or {})), cwd=self.root,
            input=stdin_text if stdin_text is not None else "", capture_output=True,
            text=True, timeout=WAIT_SECONDS * 2, **popen)

    def start(self, *args, wait_started=True, env=None, prefix=(), **popen):
        """Starts the server; a prefix runs it through another program
        (prlimit, say) that execs it, so the pid stays the server's."""
        for _ in range(PORT_ATTEMPTS):
            server = ServerProcess([*prefix, self.binary, *args], self.environment(**(env or {})), self.root,
                                   **popen)
            self.servers.append(server)
            if not wait_started:
                return server
            started = server.wait_line(lambda line: line == f"FTP Server started on port {self.port}." or
                                       line == f"FTP Server failed to listen on port {self.port}: "
                                               "Address already in use.")
            if "started" in started:
                return server
            # Another test took the port between its choice and this start.
            server.wait_exit()
            self.move_to_free_port()
        raise AssertionError(f"no free port in {PORT_ATTEMPTS} attempts")

    def move_to_free_port(self):
        old, self.port = self.port, free_port()
        for path in self.files_with_port:
            with open(path) as f:
                text = f.read()
            with open(path, "w") as f:
                f.write(text.replace(f"Port={old}\n", f"Port={self.port}\n"))


def connect(port, source="127.0.0.1"):
    """An FTP control connection from the given loopback address; the
    greeting is read."""
    client = ftplib.FTP()
    try:
        client.connect("127.0.0.1", port, timeout=WAIT_SECONDS, source_address=(source, 0))
    except Exception:
        client.close()
        raise
    return client


def curl(url, *extra):
    """Runs curl as a user would; gives (exit status, body bytes)."""
    result = subprocess.run(["curl", "-s", "--max-time", "20", *extra, url],
                            capture_output=True, timeout=60)
    return result.returncode, result.stdout
