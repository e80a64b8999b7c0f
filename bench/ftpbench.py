#!/usr/bin/env python3
"""The plain FTP figures of the side-by-side benchmark (bench/sidebyside.py)
and what they share with the others: starting quorix-ftpd from a copy of
the binary in a scratch folder (so the copy's data files are the
benchmark's own) and vsftpd from Debian, the test files, and the server's
CPU and memory as the system counts them.
"""
import collections
import concurrent.futures
import ftplib
import multiprocessing
import os
import random
import shutil
import signal
import socket
import subprocess
import sys
import threading
import time

USER = "ftpbench"
PASSWORD = "bench-Password-1"
HOST = "127.0.0.1"
MB = 1000 * 1000
GIB = 1 << 30


def free_port():
    """A free port below the system's own range for outgoing connections:
    one the system chose could be handed to a client's connection (the
    loads make hundreds of thousands) before the server listens on it."""
    for _ in range(200):
        port = random.randrange(20000, 32000)
        with socket.socket() as s:
            try:
                s.bind((HOST, port))
                return port
            except OSError:
                continue
    raise RuntimeError("no free port from 20000 to 32000")


def wait_port(port, timeout=20):
    deadline = time.time() + timeout
    while time.time() < deadline:
        try:
            with socket.create_connection((HOST, port), timeout=1) as s:
                s.recv(100)
                return
        except OSError:
            time.sleep(0.05)
    raise RuntimeError(f"server on port {port} did not come up")


def cpu_seconds(pid):
    """User+system CPU of a process and its reaped children."""
    with open(f"/proc/{pid}/stat") as f:
        fields = f.read().rsplit(")", 1)[1].split()
    ticks = os.sysconf("SC_CLK_TCK")
    return sum(int(fields[i]) for i in (11, 12, 13, 14)) / ticks


def children_cpu_seconds(pid):
    """User+system CPU of the children a process has waited for."""
    with open(f"/proc/{pid}/stat") as f:
        fields = f.read().rsplit(")", 1)[1].split()
    return (int(fields[13]) + int(fields[14])) / os.sysconf("SC_CLK_TCK")


def settled_cpu_seconds(server, timeout=5):
    """The CPU of a server and of every session process it had, once those
    have ended: a forking server's sessions count when it has reaped them, and
    those whose parent ended first when the reaper (bench/reaper.py) has."""
    deadline = time.time() + timeout
    while time.time() < deadline and (children(server.pid) or
                                       (server.reaper_pid and children(server.reaper_pid) != [server.pid])):
        time.sleep(0.02)
    total = cpu_seconds(server.pid)
    if server.reaper_pid:
        total += children_cpu_seconds(server.reaper_pid)
    return total


def start_reaped(command, env=None):
    """Starts a forking server under bench/reaper.py: the reaper's process
    and the server's pid."""
    reaper = os.path.join(os.path.dirname(os.path.abspath(__file__)), "reaper.py")
    proc = subprocess.Popen([sys.executable, reaper, *command], stdout=subprocess.DEVNULL,
                            stderr=subprocess.DEVNULL, env=env)
    deadline = time.time() + 20
    while time.time() < deadline:
        started = children(proc.pid)
        if started:
            return proc, started[0]
        if proc.poll() is not None:
            break
        time.sleep(0.01)
    proc.kill()
    proc.wait()
    raise RuntimeError(f"{command[0]} did not start")


def children(pid):
    out = subprocess.run(["pgrep", "-P", str(pid)], capture_output=True, text=True).stdout
    return [int(p) for p in out.split()]


def pss_kib(pids):
    total = 0
    for pid in pids:
        try:
            with open(f"/proc/{pid}/smaps_rollup") as f:
                for line in f:
                    if line.startswith("Pss:"):
                        total += int(line.split()[1])
        except OSError:
            pass
    return total


def descendants(pid):
    """The process and all its descendants."""
    parents = collections.defaultdict(list)
    for entry in os.listdir("/proc"):
        if not entry.isdigit():
            continue
        try:
            with open(f"/proc/{entry}/stat") as f:
                ppid = int(f.read().rsplit(")", 1)[1].split()[1])
        except (OSError, IndexError, ValueError):
            continue
        parents[ppid].append(int(entry))
    found, todo = [], [pid]
    while todo:
        current = todo.pop()
        found.append(current)
        todo.extend(parents.get(current, []))
    return found


def process_figures(pid):
    """RSS and PSS in KiB, threads, open descriptors and processes of the
    server's process tree. Memory comes from the page tables (smaps_rollup):
    VmRSS lags behind in a process whose threads map and unmap quickly."""
    rss = pss = threads = fds = count = 0
    for member in descendants(pid):
        try:
            with open(f"/proc/{member}/status") as f:
                for line in f:
                    if line.startswith("Threads:"):
                        threads += int(line.split()[1])
            with open(f"/proc/{member}/smaps_rollup") as f:
                for line in f:
                    if line.startswith("Rss:"):
                        rss += int(line.split()[1])
                    elif line.startswith("Pss:"):
                        pss += int(line.split()[1])
            fds += len(os.listdir(f"/proc/{member}/fd"))
            count += 1
        except OSError:
            continue
    return {"rss": rss, "pss": pss, "threads": threads, "fds": fds, "processes": count}


class Server:
    def __init__(self, name, port, pid_getter, user, password, stop, restart=lambda: None):
        self.name, self.port, self.user, self.password = name, port, user, password
        self._pid_getter, self._stop, self.restart = pid_getter, stop, restart
        # The same server, or its twin, for logins without a password.
        self.anonymous = None
        # The process that reaps a forking server's sessions (bench/reaper.py).
        self.reaper_pid = None

    @property
    def pid(self):
        return self._pid_getter()

    def url(self, path):
        return f"ftp://{self.user}:{self.password}@{HOST}:{self.port}/{path}"

    def stop(self):
        self._stop()


def make_files(root):
    os.makedirs(root, exist_ok=True)
    def make(path, size):
        if not os.path.exists(path) or os.path.getsize(path) != size:
            with open(path, "wb") as f:
                block = os.urandom(1 << 20)
                left = size
                while left > 0:
                    f.write(block[: min(left, len(block))])
                    left -= len(block)
    make(os.path.join(root, "big.bin"), GIB)
    make(os.path.join(root, "mid.bin"), 100 << 20)
    small = os.path.join(root, "small")
    os.makedirs(small, exist_ok=True)
    payload = os.urandom(4096)
    for i in range(1000):
        p = os.path.join(small, f"f{i:04d}.bin")
        if not os.path.exists(p):
            with open(p, "wb") as f:
                f.write(payload)
    many = os.path.join(root, "many")
    os.makedirs(many, exist_ok=True)
    for i in range(10000):
        p = os.path.join(many, f"entry-{i:05d}.txt")
        if not os.path.exists(p):
            open(p, "w").close()
    os.makedirs(os.path.join(root, "up"), exist_ok=True)
    os.chmod(os.path.join(root, "up"), 0o777)


# Cold logins use a different account for every session, so nothing that
# remembers a recent login can help.
COLD_ACCOUNTS = 500


def cold_user(n):
    return f"{USER}{n:03d}"


def start_quorix(binary, scratch, files, port, with_password, cold_accounts=0, extra_settings="", cpus=None):
    home = os.path.join(scratch, "quorix")
    os.makedirs(home, exist_ok=True)
    exe = os.path.join(home, "quorix-ftpd")
    shutil.copy2(binary, exe)
    for name in ("users.dat", "security.dat", "ftptrace.txt"):
        try:
            os.remove(os.path.join(home, name))
        except FileNotFoundError:
            pass
    config = os.path.join(scratch, "xdg")
    os.makedirs(os.path.join(config, "Quorix Software Solutions"), exist_ok=True)
    with open(os.path.join(config, "Quorix Software Solutions", "quorix-ftpd.conf"), "w") as f:
        f.write(f"[Settings]\nPort={port}\nMaxUsers=1000\nTimeout=30\nLogLevel=0\n{extra_settings}")
    env = dict(os.environ, XDG_CONFIG_HOME=config)
    run = lambda *args, **kw: subprocess.run([exe, *args], env=env, check=True, capture_output=True, text=True, **kw)
    if with_password:
        run("user", "add", USER, "--home", files, "--rights", "durxm", input=PASSWORD + "\n")
        for n in range(cold_accounts):
            run("user", "add", cold_user(n), "--home", files, input=PASSWORD + "\n")
    else:
        run("user", "add", USER, "--home", files, "--rights", "durxm", "--no-password")
    current = []
    def launch():
        current[:] = [subprocess.Popen(pinned([exe], cpus), env=env, stdout=subprocess.DEVNULL,
                                       stderr=subprocess.DEVNULL)]
        wait_port(port)
    def stop():
        proc = current[0]
        proc.send_signal(signal.SIGTERM)
        try:
            proc.wait(timeout=20)
        except subprocess.TimeoutExpired:
            proc.kill()
            proc.wait()
    def restart():
        stop()
        launch()
    launch()
    return Server("quorix", port, lambda: current[0].pid, USER, PASSWORD if with_password else "x", stop, restart)


def pinned(command, cpus):
    """The command run on the given cores only (all of them when None)."""
    return ["taskset", "-c", ",".join(map(str, sorted(cpus))), *command] if cpus else list(command)


def ensure_local_account(files):
    """The peers' local account, its home the served files and its password
    stored as a yescrypt hash (Debian's default method and cost), whatever
    this machine's login.defs says."""
    if subprocess.run(["id", USER], capture_output=True).returncode != 0:
        subprocess.run(["useradd", "-M", "-d", files, "-s", "/bin/bash", USER], check=True)
    subprocess.run(["chpasswd", "-c", "YESCRYPT", "-s", "5"], input=f"{USER}:{PASSWORD}\n", text=True,
                   check=True)
    with open("/etc/shadow") as f:
        stored = next(line.split(":")[1] for line in f if line.startswith(USER + ":"))
    assert stored.startswith("$y$"), f"{USER}'s password is not a yescrypt hash"


def install_vsftpd():
    subprocess.run(["apt-get", "install", "-y", "-qq", "vsftpd"], check=True, timeout=600,
                   env=dict(os.environ, DEBIAN_FRONTEND="noninteractive"))


def start_vsftpd(scratch, files, port, extra_settings=(), config_name="vsftpd.conf", cpus=None):
    if not os.path.exists("/usr/sbin/vsftpd"):
        install_vsftpd()
    ensure_local_account(files)
    os.makedirs("/var/run/vsftpd/empty", exist_ok=True)
    conf = os.path.join(scratch, config_name)
    with open(conf, "w") as f:
        f.write("\n".join([
            "listen=YES", "listen_ipv6=NO", f"listen_port={port}", "listen_address=127.0.0.1",
            "anonymous_enable=YES", f"anon_root={files}", "no_anon_password=YES",
            "local_enable=YES", "write_enable=YES", f"local_root={files}",
            "pasv_enable=YES", "pasv_address=127.0.0.1", "max_clients=1000", "max_per_ip=1000",
            "seccomp_sandbox=NO", "background=NO", "dirmessage_enable=NO", "xferlog_enable=NO",
            "use_localtime=YES", "pam_service_name=vsftpd", "secure_chroot_dir=/var/run/vsftpd/empty",
            "idle_session_timeout=1800", *extra_settings, "",
        ]))
    proc, pid = start_reaped(pinned(["/usr/sbin/vsftpd", conf], cpus))
    wait_port(port)
    def stop():
        proc.terminate()
        try:
            proc.wait(timeout=20)
        except subprocess.TimeoutExpired:
            proc.kill()
            proc.wait()
    server = Server("vsftpd", port, lambda: pid, USER, PASSWORD, stop)
    server.anonymous = Server("vsftpd", port, lambda: pid, "anonymous", "", lambda: None)
    server.reaper_pid = server.anonymous.reaper_pid = proc.pid
    return server


def curl(*args):
    return subprocess.run(["curl", "-s", "--max-time", "300", *args], capture_output=True, text=True, check=True).stdout


# Transfer speeds are taken from the first byte of data to the last, so the
# cost of the login (which the sess figures show) does not count here.
TIMES = "%{size_download} %{size_upload} %{time_pretransfer} %{time_starttransfer} %{time_total}"


def curl_times(*args):
    size_down, size_up, pre, start, total = curl(*args, "-w", TIMES).split()
    return int(size_down), int(size_up), float(pre), float(start), float(total)


def bench_retr(server):
    before = settled_cpu_seconds(server)
    size, _, _, start, total = curl_times("-o", "/dev/null", server.url("big.bin"))
    return size / (total - start) / MB, (settled_cpu_seconds(server) - before) / (size / GIB)


def bench_stor(server, files):
    src = os.path.join(files, "big.bin")
    before = settled_cpu_seconds(server)
    target = os.path.join(files, "up", server.name + ".bin")
    if os.path.exists(target):
        os.remove(target)
    speed = float(curl("-T", src, "-w", "%{speed_upload}", server.url(f"up/{server.name}.bin")))
    cpu = settled_cpu_seconds(server) - before
    size = os.path.getsize(target)
    os.remove(target)  # the uploads' folder may be memory (bench/sidebyside.py)
    assert size == GIB, size
    return speed / MB, cpu / 1.0


def parallel_downloads(commands):
    """Runs the curl commands at once; the bytes they moved and the window
    from the first byte of any transfer to the last byte of all, in this
    clock. curl's own times count from each process's start, so each exit
    is timed here and the first byte placed back from it."""
    def wait(proc, out):
        text = proc.communicate()[0]
        out.append((time.monotonic(), text.split()))
    outs = [[] for _ in commands]
    waiters = [threading.Thread(target=wait, args=(subprocess.Popen(command, stdout=subprocess.PIPE, text=True), out))
               for command, out in zip(commands, outs)]
    for waiter in waiters:
        waiter.start()
    for waiter in waiters:
        waiter.join()
    ended = [out[0] for out in outs]
    first = min(end - float(r[4]) + float(r[3]) for end, r in ended)
    last = max(end for end, _ in ended)
    return sum(int(r[0]) for _, r in ended), last - first


def bench_par(server):
    before = settled_cpu_seconds(server)
    command = ["curl", "-s", "--max-time", "300", "-o", "/dev/null", "-w", TIMES, server.url("mid.bin")]
    moved, window = parallel_downloads([command] * 20)
    assert moved == 20 * (100 << 20), moved
    return moved / window / MB, (settled_cpu_seconds(server) - before) / (moved / GIB)


def login(server, user=None, password=None):
    ftp = ftplib.FTP()
    ftp.connect(HOST, server.port, timeout=30)
    ftp.login(user or server.user, password if password is not None else server.password)
    return ftp


def bench_small(server):
    ftp = login(server)
    ftp.cwd("small")
    sink = bytearray()
    start = time.time()
    for i in range(1000):
        ftp.retrbinary(f"RETR f{i:04d}.bin", sink.extend)
    elapsed = time.time() - start
    ftp.quit()
    assert len(sink) == 1000 * 4096
    return 1000 / elapsed


def bench_list(server):
    ftp = login(server)
    lines = []
    start = time.time()
    ftp.retrlines("LIST many", lines.append)
    elapsed = time.time() - start
    ftp.quit()
    assert len(lines) >= 10000, len(lines)
    return elapsed * 1000


def one_session(server, user, password):
    ftp = ftplib.FTP()
    ftp.connect(HOST, server.port, timeout=60)
    ftp.login(user, password)
    ftp.pwd()
    ftp.quit()


class PeakSampler(threading.Thread):
    """The largest RSS and PSS (KiB) of the server's process tree while it
    runs, sampled every few milliseconds."""

    def __init__(self, pid, interval):
        super().__init__(daemon=True)
        self.pid, self.interval, self.rss, self.pss = pid, interval, 0, 0
        self._finished = threading.Event()

    def run(self):
        while not self._finished.wait(self.interval):
            figures = process_figures(self.pid)
            self.rss, self.pss = max(self.rss, figures["rss"]), max(self.pss, figures["pss"])

    def stop(self):
        self._finished.set()
        self.join()


def bench_login(server, users, parallel, count):
    """Sessions a second, each logging in as the next of the users, and the
    server's idle and peak memory (RSS, PSS in KiB) meanwhile."""
    idle = process_figures(server.pid)
    sampler = PeakSampler(server.pid, 0.01 if len(descendants(server.pid)) == 1 else 0.05)
    sampler.start()
    rate = bench_sess_of(server, users, parallel, count)
    sampler.stop()
    return rate, idle["rss"], sampler.rss, idle["pss"], sampler.pss


# One Python process drives about 300 sessions a second at most; the login
# figures spread their clients over several processes, so that they measure
# the servers.
LOGIN_CLIENT_PROCESSES = 10


def sessions_of(port, password, users, threads, numbers, done):
    server = Server("", port, lambda: 0, "", password, lambda: None)
    with concurrent.futures.ThreadPoolExecutor(threads) as pool:
        list(pool.map(lambda n: one_session(server, users[n % len(users)], password), numbers))
    done.put(len(numbers))


def timed_in_processes(target, argument_lists):
    """Runs target(*arguments, done) in a process of its own for each list of
    arguments; each puts the count of what it did on the queue done. The sum
    of the counts, and the seconds from the start to the last count."""
    done = multiprocessing.Queue()
    workers = [multiprocessing.Process(target=target, args=(*arguments, done)) for arguments in argument_lists]
    start = time.time()
    for w in workers:
        w.start()
    finished = sum(done.get(timeout=600) for _ in workers)
    elapsed = time.time() - start
    for w in workers:
        w.join(timeout=60)
    return finished, elapsed


def bench_sess_of(server, users, parallel, count):
    processes = min(LOGIN_CLIENT_PROCESSES, parallel)
    finished, elapsed = timed_in_processes(
        sessions_of, [(server.port, server.password, users, parallel // processes, list(range(i, count, processes)))
                      for i in range(processes)])
    assert finished == count, (finished, count)
    return count / elapsed


def bench_guesses(server, connections, seconds):
    """Wrong passwords a second that this many connections get answered,
    each sending the next guess as soon as the last one is refused (and
    connecting again when the server closes the connection)."""
    deadline = time.time() + seconds
    counts = []

    def reply(replies):
        """The code of the next reply, its continuation lines read past."""
        line = replies.readline()
        while len(line) >= 4 and line[3:4] == b"-":
            code, line = line[:3], replies.readline()
            while line and not (line[:3] == code and line[3:4] == b" "):
                line = replies.readline()
        return line[:3]

    def guesser():
        refused = 0
        while time.time() < deadline:
            try:
                with socket.create_connection((HOST, server.port), timeout=30) as s:
                    replies = s.makefile("rb")
                    if reply(replies) != b"220":
                        continue
                    while time.time() < deadline:
                        s.sendall(f"USER {server.user}\r\n".encode())
                        if reply(replies) != b"331":
                            break
                        s.sendall(b"PASS wrong-guess\r\n")
                        if reply(replies) != b"530":
                            break
                        refused += 1
            except OSError:
                time.sleep(0.01)
        counts.append(refused)

    threads = [threading.Thread(target=guesser) for _ in range(connections)]
    for t in threads:
        t.start()
    for t in threads:
        t.join()
    return sum(counts) / seconds


def bench_rss(server):
    pids = lambda: descendants(server.pid)
    base = pss_kib(pids())
    sessions = [login(server) for _ in range(100)]
    time.sleep(0.5)
    loaded = pss_kib(pids())
    for ftp in sessions:
        ftp.quit()
    return (loaded - base) / 100
