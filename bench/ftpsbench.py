#!/usr/bin/env python3
"""The FTPS figures of the side-by-side benchmark (bench/sidebyside.py):
explicit TLS (AUTH TLS, PROT P) on loopback with a self-signed certificate
that `openssl req` makes in the scratch folder. quorix-ftpd runs with
Extensions=1, TlsCertificate, TlsKey and RequireTls=1, vsftpd with
ssl_enable on 127.0.0.1 only (the peers of bench/peers.py likewise), all
serving the files of the plain figures as the same local user. Figures:

  retr   download of a 1 GiB file over PROT P with curl --ssl-reqd (MB/s)
         and the server's CPU seconds per GiB
  stor   upload of a 1 GiB file, the same way
  par    20 parallel TLS downloads of a 100 MiB file (aggregate MB/s) and
         the server's CPU per GiB
  small  500 downloads, then 500 uploads, of 4 KiB files over one session
         with Python's ftplib.FTP_TLS (files/s): a TLS handshake for each
         data connection, and a client without TCP_NODELAY
  login  logins a second with TLS (connect, AUTH TLS, USER, PASS, QUIT with
         Python's ftplib.FTP_TLS), one at a time and 50 at once

"""
import concurrent.futures
import ftplib
import io
import os
import ssl
import subprocess
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import ftpbench  # noqa: E402
from ftpbench import GIB, HOST, MB, settled_cpu_seconds  # noqa: E402

CURL_LIMIT = "600"
SMALL_COUNT = 500


def make_certificate(scratch):
    """A self-signed certificate for 127.0.0.1 and localhost."""
    cert, key = os.path.join(scratch, "ftps-cert.pem"), os.path.join(scratch, "ftps-key.pem")
    if not (os.path.exists(cert) and os.path.exists(key)):
        subprocess.run(["openssl", "req", "-x509", "-newkey", "rsa:2048", "-nodes", "-days", "30",
                        "-subj", "/CN=localhost", "-addext", "subjectAltName=IP:127.0.0.1,DNS:localhost",
                        "-keyout", key, "-out", cert], check=True, capture_output=True, timeout=60)
    return cert, key


def start_vsftpd_tls(scratch, files, port, cert, key, cpus=None):
    """vsftpd with explicit TLS required for logins and data, the session
    reuse check off (as our TlsRequireSessionReuse=0: ftplib never resumes)."""
    return ftpbench.start_vsftpd(scratch, files, port, extra_settings=[
        "ssl_enable=YES", f"rsa_cert_file={cert}", f"rsa_private_key_file={key}",
        "force_local_logins_ssl=YES", "force_local_data_ssl=YES", "allow_anon_ssl=NO",
        "ssl_tlsv1=YES", "ssl_sslv2=NO", "ssl_sslv3=NO", "require_ssl_reuse=NO", "ssl_ciphers=HIGH",
    ], config_name="vsftpd-tls.conf", cpus=cpus)


def start_quorix_tls(binary, scratch, files, port, cert, key, cpus=None):
    """Ours with TLS required for logins and data, as vsftpd is set up, and
    TlsRequireSessionReuse=0 (the default)."""
    return ftpbench.start_quorix(binary, os.path.join(scratch, "tls"), files, port, with_password=True,
                                 extra_settings=f"Extensions=1\nTlsCertificate={cert}\nTlsKey={key}\nRequireTls=1\n",
                                 cpus=cpus)


def curl_tls(server, cert, *args):
    command = ["curl", "-s", "--max-time", CURL_LIMIT, "--ssl-reqd", "--cacert", cert, *args]
    return subprocess.run(command, capture_output=True, text=True, check=True).stdout


def tls_client(cert):
    context = ssl.create_default_context(cafile=cert)
    return ftplib.FTP_TLS(context=context, timeout=60)


def negotiated(server, cert):
    """The protocol and cipher of the control connection and of one PROT P
    data connection."""
    ftp = tls_client(cert)
    ftp.connect(HOST, server.port)
    ftp.login(server.user, server.password)
    control = ftp.sock.version() + " " + ftp.sock.cipher()[0]
    ftp.prot_p()
    conn = ftp.transfercmd("LIST")
    data = conn.version() + " " + conn.cipher()[0]
    while conn.recv(65536):
        pass
    conn.unwrap().close()
    ftp.voidresp()
    ftp.quit()
    return control, data


def bench_retr(server, cert):
    before = settled_cpu_seconds(server)
    out = curl_tls(server, cert, "-o", "/dev/null", "-w", ftpbench.TIMES, server.url("big.bin"))
    size, _, _, start, total = out.split()
    cpu = settled_cpu_seconds(server) - before
    return int(size) / (float(total) - float(start)) / MB, cpu / (int(size) / GIB)


def bench_stor(server, cert, files):
    target = os.path.join(files, "up", server.name + "-tls.bin")
    if os.path.exists(target):
        os.remove(target)
    before = settled_cpu_seconds(server)
    speed = float(curl_tls(server, cert, "-T", os.path.join(files, "big.bin"), "-w", "%{speed_upload}",
                           server.url(f"up/{server.name}-tls.bin")))
    cpu = settled_cpu_seconds(server) - before
    size = os.path.getsize(target)
    os.remove(target)  # the uploads' folder is memory (bench/sidebyside.py)
    assert size == GIB, size
    return speed / MB, cpu / 1.0


def bench_par(server, cert):
    before = settled_cpu_seconds(server)
    command = ["curl", "-s", "--max-time", CURL_LIMIT, "--ssl-reqd", "--cacert", cert,
               "-o", "/dev/null", "-w", ftpbench.TIMES, server.url("mid.bin")]
    moved, window = ftpbench.parallel_downloads([command] * 20)
    assert moved == 20 * (100 << 20), moved
    return moved / window / MB, (settled_cpu_seconds(server) - before) / (moved / GIB)


def bench_small(server, cert):
    """Over one session with PROT P, as Python's ftplib does it (no
    TCP_NODELAY, a new TLS session for each data connection): downloads of
    4 KiB files, then uploads of 4 KiB files (files/s each)."""
    ftp = tls_client(cert)
    ftp.connect(HOST, server.port)
    ftp.login(server.user, server.password)
    ftp.prot_p()
    sink = bytearray()
    start = time.time()
    for i in range(SMALL_COUNT):
        ftp.retrbinary(f"RETR small/f{i:04d}.bin", sink.extend)
    downloads = SMALL_COUNT / (time.time() - start)
    assert len(sink) == SMALL_COUNT * 4096
    payload = os.urandom(4096)
    start = time.time()
    for i in range(SMALL_COUNT):
        ftp.storbinary(f"STOR up/{server.name}-small-{i % 10}.bin", io.BytesIO(payload))
    uploads = SMALL_COUNT / (time.time() - start)
    ftp.quit()
    return downloads, uploads


def one_tls_login(port, cert, user, password):
    ftp = tls_client(cert)
    ftp.connect(HOST, port)
    ftp.auth()
    ftp.login(user, password)  # FTP_TLS.login sends AUTH TLS only when not yet secured
    ftp.quit()


def tls_logins_of(port, cert, user, password, threads, count, done):
    with concurrent.futures.ThreadPoolExecutor(threads) as pool:
        list(pool.map(lambda _: one_tls_login(port, cert, user, password), range(count)))
    done.put(count)


def bench_login(server, cert, parallel, count):
    """Logins a second; 50 at once are spread over client processes, as the
    plain login figures are, so that the client's TLS is not what counts."""
    processes = min(ftpbench.LOGIN_CLIENT_PROCESSES, parallel)
    per_process = count // processes
    finished, elapsed = ftpbench.timed_in_processes(
        tls_logins_of, [(server.port, cert, server.user, server.password, parallel // processes, per_process)]
        * processes)
    return finished / elapsed
