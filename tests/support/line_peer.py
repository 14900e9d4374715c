#!/usr/bin/env python3
"""The far end of a serial line, on a pseudo-terminal, for tests of a port that cannot open a
pty itself (the Windows port under wine, through a COM link to PATH).

  line_peer.py --link PATH --log FILE [--rate BYTES_PER_SECOND]

Reads what arrives no faster than the rate (default 11520 bytes/s, a 115200-baud line), appends
it to FILE and echoes it back (dropping echo bytes when the port does not take them). Receiving
CUT hangs the line up (the pty's master is closed); a fresh pty then takes PATH's place."""
import argparse
import errno
import os
import select
import signal
import sys
import time
import tty

CUT = b"\xa5\x5a<cut the line>\x5a\xa5"


def open_line(link):
    master, slave = os.openpty()
    tty.setraw(slave)
    os.set_blocking(master, False)
    temporary = link + ".new"
    if os.path.lexists(temporary):
        os.unlink(temporary)
    os.symlink(os.ttyname(slave), temporary)
    os.replace(temporary, link)
    return master, slave  # the slave stays open here, so the master never reads EIO between opens


def serve(link, log_path, rate):
    running = [True]
    signal.signal(signal.SIGTERM, lambda *_: running.__setitem__(0, False))
    signal.signal(signal.SIGINT, lambda *_: running.__setitem__(0, False))
    master, slave = open_line(link)
    print("ready", flush=True)
    recent = b""
    budget, last = 0.0, time.monotonic()
    with open(log_path, "ab", buffering=0) as log:
        while running[0]:
            select.select([master], [], [], 0.01)
            now = time.monotonic()
            budget = min(budget + (now - last) * rate, 64.0)
            last = now
            if budget < 1:
                continue
            try:
                data = os.read(master, int(budget))
            except OSError as error:
                if error.errno in (errno.EAGAIN, errno.EIO):
                    continue
                raise
            budget -= len(data)
            log.write(data)
            try:
                os.write(master, data)
            except OSError as error:
                if error.errno not in (errno.EAGAIN, errno.EIO):
                    raise
            recent = (recent + data)[-len(CUT):]
            if recent == CUT:
                os.close(master)
                os.close(slave)
                time.sleep(0.5)
                master, slave = open_line(link)
                recent = b""
    os.close(master)
    os.close(slave)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--link", required=True)
    parser.add_argument("--log", required=True)
    parser.add_argument("--rate", type=float, default=11520)
    arguments = parser.parse_args()
    serve(arguments.link, arguments.log, arguments.rate)


if __name__ == "__main__":
    sys.exit(main())
