#!/usr/bin/env python3
"""A TLS client for the tests of the server's TLS layer (Python's ssl module).

Connects only to 127.0.0.1, verifies the server's certificate against the
test's own CA as "localhost", and prints one JSON object with what it saw.
Every socket operation is bounded by a timeout. Exit status 0, or 3 when
the TLS handshake failed (the JSON then holds "error").
"""
import argparse
import hashlib
import json
import socket
import ssl
import struct
import sys
import warnings

HOST = "127.0.0.1"
TIMEOUT = 30
CHUNK = 1 << 16


def make_context(args):
    context = ssl.SSLContext(ssl.PROTOCOL_TLS_CLIENT)
    context.load_verify_locations(args.ca)
    with warnings.catch_warnings():
        warnings.simplefilter("ignore", DeprecationWarning)  # TLS 1.1 is asked for on purpose
        if args.seclevel0:
            context.set_ciphers("ALL:@SECLEVEL=0")
        if args.min_version:
            context.minimum_version = getattr(ssl.TLSVersion, args.min_version)
        if args.max_version:
            context.maximum_version = getattr(ssl.TLSVersion, args.max_version)
    if args.no_ticket:
        context.options |= ssl.OP_NO_TICKET
    return context


def connect(context, port, session=None):
    raw = socket.create_connection((HOST, port), timeout=TIMEOUT)
    return context.wrap_socket(raw, server_hostname="localhost", session=session, suppress_ragged_eofs=False)


def read_to_end(tls):
    """All bytes until the server's close, and whether it ended TLS with
    close_notify (False: the connection simply ended)."""
    digest, count = hashlib.sha256(), 0
    while True:
        try:
            data = tls.recv(CHUNK)
        except ssl.SSLEOFError:
            return digest.hexdigest(), count, False
        if not data:
            return digest.hexdigest(), count, True
        digest.update(data)
        count += len(data)


def describe(tls):
    return {"protocol": tls.version(), "cipher": tls.cipher()[0], "reused": tls.session_reused}


def cmd_greet(args, context):
    with connect(context, args.port) as tls:
        seen = describe(tls)
        _, count, clean = read_to_end(tls)
        seen.update(bytes=count, clean=clean)
    return seen


def cmd_download(args, context):
    with connect(context, args.port) as tls:
        seen = describe(tls)
        sha, count, clean = read_to_end(tls)
        seen.update(sha256=sha, bytes=count, clean=clean)
    return seen


def cmd_upload(args, context):
    tls = connect(context, args.port)
    seen = describe(tls)
    digest, count = hashlib.sha256(), 0
    with open(args.file, "rb") as source:
        while True:
            block = source.read(1 << 20)
            if not block:
                break
            tls.sendall(block)
            digest.update(block)
            count += len(block)
    if args.no_close_notify:
        tls.close()  # Python closes without close_notify
        seen.update(closed_cleanly=False)
    else:
        raw = tls.unwrap()  # close_notify both ways
        raw.close()
        seen.update(closed_cleanly=True)
    seen.update(sha256=digest.hexdigest(), bytes=count)
    return seen


def cmd_reset(args, context):
    tls = connect(context, args.port)
    seen = describe(tls)
    taken = 0
    while taken < args.after:
        data = tls.recv(CHUNK)
        if not data:
            break
        taken += len(data)
    # A zero linger time turns the close into a reset.
    tls.setsockopt(socket.SOL_SOCKET, socket.SO_LINGER, struct.pack("ii", 1, 0))
    tls.close()
    seen.update(bytes=taken)
    return seen


def cmd_resume(args, context):
    """Connections in the order of --plan: "new" makes a fresh session and
    keeps it under the next letter (A, B, ...); a letter resumes that
    session. The server greets and closes each, so tickets have arrived."""
    sessions, seen = [], []
    for step in args.plan.split(","):
        offered = None if step == "new" else sessions[ord(step) - ord("A")]
        with connect(context, args.port, offered) as tls:
            read_to_end(tls)
            seen.append(describe(tls))
            if step == "new":
                sessions.append(tls.session)
    return {"connections": seen}


def main():
    parser = argparse.ArgumentParser(description=__doc__)
    parser.add_argument("command", choices=["greet", "download", "upload", "reset", "resume"])
    parser.add_argument("--port", type=int, required=True)
    parser.add_argument("--ca", required=True)
    parser.add_argument("--min-version")
    parser.add_argument("--max-version")
    parser.add_argument("--seclevel0", action="store_true")
    parser.add_argument("--no-ticket", action="store_true")
    parser.add_argument("--file")
    parser.add_argument("--no-close-notify", action="store_true")
    parser.add_argument("--after", type=int, default=0)
    parser.add_argument("--plan", default="new,A")
    args = parser.parse_args()
    context = make_context(args)
    try:
        result = globals()["cmd_" + args.command](args, context)
    except ssl.SSLError as error:
        print(json.dumps({"error": str(error)}))
        return 3
    print(json.dumps(result))
    return 0


if __name__ == "__main__":
    sys.exit(main())
