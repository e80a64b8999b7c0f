#!/usr/bin/env python3
"""Runs a forking server as its child and reaps every process it leaves:

    python3 bench/reaper.py COMMAND [ARGUMENTS...]

It becomes the subreaper of the server's process tree, so a session process
whose parent ends first is handed to it rather than to init; once it has
waited for one, the system counts that process's CPU in this one's children
times. The server's CPU is then its own counts (its reaped sessions included)
plus this process's children times: nothing a session did is lost. SIGTERM
and SIGINT go to the server; this process ends when every process of the
tree has ended.
"""
import ctypes
import os
import signal
import sys

PR_SET_CHILD_SUBREAPER = 36


def main():
    if ctypes.CDLL(None, use_errno=True).prctl(PR_SET_CHILD_SUBREAPER, 1, 0, 0, 0) != 0:
        sys.exit("reaper: cannot become a subreaper")
    server = os.fork()
    if server == 0:
        os.execvp(sys.argv[1], sys.argv[1:])
    for signum in (signal.SIGTERM, signal.SIGINT):
        signal.signal(signum, lambda number, frame: os.kill(server, number))
    while True:
        try:
            os.wait()
        except ChildProcessError:
            return
        except InterruptedError:
            continue


if __name__ == "__main__":
    main()
