"""The peer servers of the side-by-side benchmarks: vsftpd (installed from
Debian when missing), and ProFTPD and Pure-FTPd from Debian's packages,
which conflict with vsftpd's, so they are never installed: their packages
and the libraries they need that the machine lacks are fetched with
`apt-get download` and unpacked with `dpkg-deb -x` into a folder of the
scratch area, once, and their binaries run from there.

All of them serve the benchmark's files on a loopback port in passive mode,
log the benchmark's local account in against its yescrypt hash in
/etc/shadow (vsftpd through PAM, ProFTPD and Pure-FTPd through crypt()),
and let "anonymous" in without a password for the figures that must not
measure a login. Each runs under `taskset` when given a set of cores.
"""
import glob
import os
import shutil
import subprocess

import ftpbench
from ftpbench import HOST, PASSWORD, USER, Server, ensure_local_account, pinned

# Debian's packages of the two peers, and of the libraries they need that a
# machine with the build's own packages lacks (asked for only when missing).
PEER_PACKAGES = ["proftpd-core", "proftpd-mod-crypto", "pure-ftpd"]
PEER_LIBRARIES = ["libhiredis0.14", "libmemcached11", "libmemcachedutil2", "libpcre2-posix3", "libhashkit2"]
# The system account Pure-FTPd serves anonymous logins as; its home is
# replaced by the benchmark's files in a mount namespace of the server's own.
ANONYMOUS_ACCOUNT = "ftp"


def installed(package):
    result = subprocess.run(["dpkg-query", "-W", "-f=${Status}", package], capture_output=True, text=True)
    return "install ok installed" in result.stdout


def unpack_peers(scratch):
    """The folder the peers' packages are unpacked in, unpacking them first
    unless an earlier run did."""
    root = os.path.join(scratch, "peers")
    done = os.path.join(root, ".unpacked")
    wanted = PEER_PACKAGES + [p for p in PEER_LIBRARIES if not installed(p)]
    if os.path.exists(done) and open(done).read().split() == wanted:
        return root
    downloads = os.path.join(scratch, "peer-packages")
    shutil.rmtree(downloads, ignore_errors=True)
    shutil.rmtree(root, ignore_errors=True)
    os.makedirs(downloads)
    # _apt cannot write into root's scratch folder; the download is
    # verified against the archive's signed lists all the same.
    subprocess.run(["apt-get", "download", "-q", *wanted], cwd=downloads, check=True, capture_output=True,
                   timeout=300)
    for package in sorted(glob.glob(os.path.join(downloads, "*.deb"))):
        subprocess.run(["dpkg-deb", "-x", package, root], check=True, timeout=120)
    with open(done, "w") as f:
        f.write(" ".join(wanted))
    return root


def stopper(proc):
    def stop():
        proc.terminate()
        try:
            proc.wait(timeout=20)
        except subprocess.TimeoutExpired:
            proc.kill()
            proc.wait()
    return stop


def launch(name, command, port, env=None):
    """A forking server, run under bench/reaper.py."""
    proc, pid = ftpbench.start_reaped(command, env)
    try:
        ftpbench.wait_port(port)
    except RuntimeError:
        stopper(proc)()
        raise RuntimeError(f"{name} did not come up on port {port}: {' '.join(command)}")
    server = Server(name, port, lambda: pid, USER, PASSWORD, stopper(proc))
    server.reaper_pid = proc.pid
    return server


def anonymous_of(server):
    anonymous = Server(server.name, server.port, lambda: server.pid, "anonymous", "x", lambda: None)
    anonymous.reaper_pid = server.reaper_pid
    return anonymous


def start_vsftpd(scratch, files, port, tls=None, cpus=None):
    """vsftpd as the plain benchmark sets it up; with tls=(cert, key), TLS
    required for logins and data."""
    if tls is None:
        return ftpbench.start_vsftpd(scratch, files, port, cpus=cpus)
    import ftpsbench
    return ftpsbench.start_vsftpd_tls(scratch, files, port, *tls, cpus=cpus)


def proftpd_config(root, scratch, files, port, tls):
    state = os.path.join(scratch, "proftpd-tls" if tls else "proftpd")
    os.makedirs(state, exist_ok=True)
    lines = [
        "ServerType standalone", "DefaultServer on", "ServerName quorix-bench",
        f"Port {port}", f"DefaultAddress {HOST}", "SocketBindTight on", "UseIPv6 off",
        "User nobody", "Group nogroup", "Umask 022", "AllowOverwrite on",
        f"PidFile {state}/proftpd.pid", f"ScoreboardFile {state}/proftpd.scoreboard",
        f"DelayTable {state}/proftpd.delay", f"ModulePath {root}/usr/lib/proftpd",
        # Local accounts by crypt() on /etc/shadow, as Pure-FTPd checks them;
        # no PAM stack (the package's PAM file is not installed either).
        "AuthOrder mod_auth_unix.c", "AuthPAM off", "RequireValidShell off",
        "MaxInstances 2000", "MaxClients none", "MaxClientsPerHost none", "MaxConnectionsPerHost none",
        "MaxLoginAttempts 1000",
        # No lookups and no deliberate pause before a reply: what is measured
        # is the server's own work.
        "UseReverseDNS off", "DelayEngine off", "WtmpLog off", "TransferLog none",
        f"SystemLog {state}/proftpd.log", "TimeoutIdle 1800", "TimeoutNoTransfer 1800",
        "<Anonymous " + files + ">", "  User nobody", "  Group nogroup", "  UserAlias anonymous nobody",
        "  RequireValidShell off", "  UseFtpUsers off", "</Anonymous>",
    ]
    if tls:
        cert, key = tls
        lines += [
            "LoadModule mod_tls.c", "TLSEngine on", "TLSRequired on", "TLSProtocol TLSv1.2 TLSv1.3",
            f"TLSRSACertificateFile {cert}", f"TLSRSACertificateKeyFile {key}",
            # As our TlsRequireSessionReuse=0 and vsftpd's require_ssl_reuse=NO:
            # ftplib never resumes.
            "TLSOptions NoSessionReuseRequired", f"TLSLog {state}/tls.log", "TLSVerifyClient off",
        ]
    path = os.path.join(state, "proftpd.conf")
    with open(path, "w") as f:
        f.write("\n".join(lines) + "\n")
    return path


def library_path(root):
    return dict(os.environ, LD_LIBRARY_PATH=os.path.join(root, "usr/lib/x86_64-linux-gnu"))


def start_proftpd(scratch, files, port, tls=None, cpus=None):
    root = unpack_peers(scratch)
    ensure_local_account(files)
    config = proftpd_config(root, scratch, files, port, tls)
    binary = os.path.join(root, "usr/sbin/proftpd")
    checked = subprocess.run([binary, "-t", "-c", config], env=library_path(root), capture_output=True,
                             text=True, timeout=60)
    if checked.returncode != 0:
        raise RuntimeError(f"ProFTPD refuses its configuration: {checked.stderr.strip()[-300:]}")
    server = launch("proftpd", pinned([binary, "-n", "-q", "-c", config], cpus), port, library_path(root))
    server.anonymous = anonymous_of(server)
    return server


def anonymous_home():
    """Home of the system account Pure-FTPd serves anonymous logins as,
    making the account (as vsftpd's package does) when it is missing."""
    if subprocess.run(["id", ANONYMOUS_ACCOUNT], capture_output=True).returncode != 0:
        subprocess.run(["useradd", "--system", "-M", "-d", "/srv/ftp", "-s", "/usr/sbin/nologin",
                        ANONYMOUS_ACCOUNT], check=True)
    home = subprocess.run(["getent", "passwd", ANONYMOUS_ACCOUNT], capture_output=True, text=True,
                          check=True).stdout.split(":")[5]
    os.makedirs(home, exist_ok=True)
    return home


def start_pureftpd(scratch, files, port, tls=None, cpus=None):
    root = unpack_peers(scratch)
    ensure_local_account(files)
    binary = os.path.join(root, "usr/sbin/pure-ftpd")
    arguments = [binary, "-S", f"{HOST},{port}", "-4", "-l", "unix", "-c", "1000", "-C", "1000", "-H",
                 "-I", "30", "-f", "none", "-g", os.path.join(scratch, "pure-ftpd.pid")]
    if tls:
        bundle = os.path.join(scratch, "pure-ftpd-cert.pem")
        with open(bundle, "w") as f:
            for part in (tls[1], tls[0]):
                f.write(open(part).read())
        os.chmod(bundle, 0o600)
        # 3: TLS for logins and for every data connection.
        arguments += ["-Y", "3", "-2", bundle]
    # Anonymous logins see the home of the account "ftp": the benchmark's
    # files are mounted over it in this server's own mount namespace only.
    home = anonymous_home()
    command = ["unshare", "--mount", "--", "sh", "-c",
               'mount --bind "$0" "$1" && shift && exec "$@"', files, home, *pinned(arguments, cpus)]
    server = launch("pure-ftpd", command, port)
    server.anonymous = anonymous_of(server)
    return server


PEERS = {"vsftpd": start_vsftpd, "proftpd": start_proftpd, "pure-ftpd": start_pureftpd}
