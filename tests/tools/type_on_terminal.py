#!/usr/bin/env python3
"""Runs a program on a pseudo-terminal and types one line after each prompt it shows.

usage: type_on_terminal.py LINE [LINE...] -- PROGRAM [ARGUMENT...]

A prompt is output ending in ": ". Everything the terminal showed goes to stdout, so a test can
see whether what was typed was echoed; the exit code is the program's.
"""
import os
import pty
import select
import sys


def main():
    split = sys.argv.index("--")
    lines = [line.encode() + b"\n" for line in sys.argv[1:split]]
    command = sys.argv[split + 1:]
    pid, fd = pty.fork()
    if pid == 0:
        os.execv(command[0], command)
    shown = b""
    pending = b""
    while True:
        ready, _, _ = select.select([fd], [], [], 20)
        if not ready:
            break
        try:
            chunk = os.read(fd, 4096)
        except OSError:
            break
        if not chunk:
            break
        shown += chunk
        pending += chunk
        if lines and pending.rstrip(b" ").endswith(b":"):
            os.write(fd, lines.pop(0))
            pending = b""
    _, status = os.waitpid(pid, 0)
    sys.stdout.buffer.write(shown)
    sys.exit(os.waitstatus_to_exitcode(status))


main()
