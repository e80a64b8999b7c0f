"""Clients that keep a cluster busy with LIST, RETR and STOR and carry on
when their node fails: they reconnect through the balancer, resume cut
downloads and uploads with REST, and finish an upload's rename.

Each client downloads a file of its own (dl-NN.bin) and uploads its own
files: to "up-NN-SEQ.part" first, renamed to "up-NN-SEQ.bin" once whole, as
careful clients do, so that a file under its final name is always complete.
"""

import ftplib
import hashlib
import random
import threading
import time

CHUNK = 64 * 1024
# Uploads go at a client's pace, a chunk at a time, so that at any moment
# many of them are under way.
UPLOAD_PAUSE = 0.02
RECONNECT_SECONDS = 30
NETWORK_ERRORS = (OSError, EOFError, ftplib.Error)


def download_name(number):
    return f"dl-{number:02d}.bin"


def upload_names(number, seq):
    stem = f"up-{number:02d}-{seq:04d}"
    return stem + ".part", stem + ".bin"


def upload_content(number, seq):
    chooser = random.Random(f"upload {number} {seq}")
    return chooser.randbytes(chooser.randrange(256 * 1024, 1024 * 1024))


def download_content(number):
    return random.Random(f"download {number}").randbytes(1024 * 1024)


class Failure:
    def __init__(self, at, node, operation, error):
        self.at, self.node, self.operation, self.error = at, node, operation, error

    def __repr__(self):
        return f"{self.at:.2f}s node {self.node} {self.operation}: {self.error!r}"


class LoadClient(threading.Thread):
    """One client: a session through the balancer, kept until it fails."""

    def __init__(self, cluster, number, source, user, password, start, seconds):
        super().__init__(daemon=True)
        self.cluster, self.number, self.source = cluster, number, source
        self.user, self.password = user, password
        self.start_time, self.deadline = start, start + seconds
        self.session = None
        self.counts = {"LIST": 0, "RETR": 0, "STOR": 0}
        self.bytes_down = self.bytes_up = 0
        self.failures = []          # operations cut off, with the session's node
        self.corrupt = []           # downloads that arrived wrong
        self.connect_refusals = []  # logins that did not get through
        self.sessions = []          # (time, node) of each session begun
        self.resumed_uploads = self.resumed_downloads = 0
        self.completed_uploads = {}  # final name -> sha256
        self.error = None           # what ended the client before its time
        self.seq = 0

    def now(self):
        return time.monotonic() - self.start_time

    @property
    def node(self):
        return self.session.node if self.session else None

    def run(self):
        try:
            operations = [self.list_folder, self.download, self.upload]
            done = 0
            while time.monotonic() < self.deadline:
                operations[done % 3](use_epsv=done % 2 == 1)
                done += 1
            if self.session:
                self.session.quit()
        except Exception as error:  # reported by the test
            self.error = error

    # Sessions

    def ensure_session(self):
        if self.session:
            return
        give_up = time.monotonic() + RECONNECT_SECONDS
        while True:
            try:
                self.session = self.cluster.client(self.source, self.user, self.password)
                self.sessions.append((self.now(), self.session.node))
                return
            except NETWORK_ERRORS as error:
                self.connect_refusals.append(Failure(self.now(), None, "login", error))
                if time.monotonic() > give_up:
                    raise
                time.sleep(0.2)

    def drop_session(self):
        if self.session:
            self.session.close()
        self.session = None

    def perform(self, name, step, use_epsv):
        """Runs step(session) until it succeeds; each failure ends the
        session and the next attempt starts on a new one."""
        while True:
            self.ensure_session()
            node = self.session.node
            self.session.use_epsv = use_epsv
            try:
                step(self.session)
                self.counts[name] += 1
                return
            except NETWORK_ERRORS as error:
                self.failures.append(Failure(self.now(), node, name, error))
                self.drop_session()

    # Operations

    def list_folder(self, use_epsv):
        def step(session):
            lines = []
            session.retrlines("LIST", lines.append)
            if not any(line.endswith(download_name(self.number)) for line in lines):
                raise AssertionError(f"LIST lacks {download_name(self.number)}")
        self.perform("LIST", step, use_epsv)

    def download(self, use_epsv):
        expected = download_content(self.number)
        received = bytearray()

        def step(session):
            if received:
                self.resumed_downloads += 1
            conn = session.transfercmd(f"RETR {download_name(self.number)}", rest=len(received) or None)
            with conn:
                while chunk := conn.recv(CHUNK):
                    received.extend(chunk)
                    self.bytes_down += len(chunk)
            session.voidresp()

        self.perform("RETR", step, use_epsv)
        if bytes(received) != expected:
            self.corrupt.append(Failure(self.now(), self.node, "RETR", f"{len(received)} bytes, not as sent"))

    def upload(self, use_epsv):
        self.seq += 1
        temporary, final = upload_names(self.number, self.seq)
        content = upload_content(self.number, self.seq)
        state = {"stored": False, "attempted": False, "renamed": False, "rename_attempted": False}

        def step(session):
            if not state["stored"]:
                offset = 0
                if state["attempted"]:
                    offset = self.stored_length(session, temporary)
                    if offset is None:  # already renamed by the cut-off session
                        if self.stored_length(session, final) == len(content):
                            state["stored"] = state["renamed"] = True
                            return
                        offset = 0
                    self.resumed_uploads += offset > 0
                state["attempted"] = True
                conn = session.transfercmd(f"STOR {temporary}", rest=offset or None)
                with conn:
                    for at in range(offset, len(content), CHUNK):
                        conn.sendall(content[at:at + CHUNK])
                        self.bytes_up += min(CHUNK, len(content) - at)
                        time.sleep(UPLOAD_PAUSE)
                session.voidresp()
                state["stored"] = True
            if not state["renamed"]:
                if state["rename_attempted"] and self.stored_length(session, temporary) is None and \
                        self.stored_length(session, final) == len(content):
                    state["renamed"] = True  # the cut-off session's RNTO got through
                    return
                state["rename_attempted"] = True
                session.sendcmd(f"RNFR {temporary}")
                session.sendcmd(f"RNTO {final}")
                state["renamed"] = True

        self.perform("STOR", step, use_epsv)
        self.completed_uploads[final] = hashlib.sha256(content).hexdigest()

    @staticmethod
    def stored_length(session, name):
        """The file's size on the server, or None when it is not there."""
        try:
            return session.size(name)
        except ftplib.error_perm:
            return None
