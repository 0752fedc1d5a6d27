#!/usr/bin/env python3
"""Times the engine's reply to a move in xboard mode at a fixed depth: from writing the move to
reading the engine's "move" line, which is what the interface charges to the engine's clock
beyond its search. Prints median, 90th percentile and maximum of each case.

usage: tools/reply-latency.py BINARY [ROUNDS]
  spaced       depth 1, pondering off; the move comes 100 ms after the engine's last output
  at-once      depth 1, pondering off; "remove" and the move come the moment "move" is read
  ponder-miss  depth 2, pondering on; the move differs from the predicted reply
"""
import os, select, statistics, subprocess, sys, tempfile, time

binary = os.path.abspath(sys.argv[1])
rounds = int(sys.argv[2]) if len(sys.argv) > 2 else 30


class Engine:
    def __init__(self):
        self.dir = tempfile.mkdtemp(prefix="lat-")
        self.p = subprocess.Popen([binary], cwd=self.dir, stdin=subprocess.PIPE,
                                  stdout=subprocess.PIPE, bufsize=0)
        self.buf = b""

    def send(self, text):
        self.p.stdin.write(text.encode())
        self.p.stdin.flush()

    def wait(self, prefix, timeout=30):
        end = time.monotonic() + timeout
        while True:
            while b"\n" in self.buf:
                line, self.buf = self.buf.split(b"\n", 1)
                s = line.decode(errors="replace")
                if s.startswith(prefix):
                    return s
            left = end - time.monotonic()
            if left <= 0:
                raise RuntimeError("timeout waiting for " + prefix)
            r, _, _ = select.select([self.p.stdout], [], [], left)
            if r:
                chunk = os.read(self.p.stdout.fileno(), 65536)
                if not chunk:
                    raise RuntimeError("eof")
                self.buf += chunk

    def drain(self, seconds):
        end = time.monotonic() + seconds
        while True:
            left = end - time.monotonic()
            if left <= 0:
                return
            r, _, _ = select.select([self.p.stdout], [], [], left)
            if r:
                chunk = os.read(self.p.stdout.fileno(), 65536)
                if not chunk:
                    return
                self.buf += chunk

    def close(self):
        self.send("quit\n")
        self.p.wait(10)


def start(hard):
    e = Engine()
    e.send("xboard\nprotover 2\n")
    e.wait("feature variants")
    e.send("new\n" + ("hard\n" if hard else "easy\n") + "sd 1\n")
    e.drain(0.3)
    e.buf = b""
    return e


def fresh_game(e, depth):
    """Starts a new game at a fixed depth and lets the engine's answers settle."""
    e.send("new\nsd %d\n" % depth)
    e.drain(0.1)
    e.buf = b""


def timed_reply(e, text):
    """Sends text and returns the seconds until the engine's "move" line."""
    t0 = time.monotonic()
    e.send(text)
    e.wait("move ")
    return time.monotonic() - t0


def spaced():
    e = start(False)
    times = []
    for _ in range(rounds):
        fresh_game(e, 1)
        times.append(timed_reply(e, "e2e4\n"))
    e.close()
    return times


def at_once():
    e = start(False)
    times = []
    e.send("e2e4\n")
    e.wait("move ")
    for _ in range(rounds):
        times.append(timed_reply(e, "remove\ne2e4\n"))
    e.close()
    return times


def ponder_miss():
    e = start(True)
    times = []
    for _ in range(rounds):
        fresh_game(e, 2)
        e.send("e2e4\n")
        e.wait("move ")
        predicted = e.wait("tellics whisper ponderMove=").split("=", 1)[1].strip()
        e.drain(0.1)
        e.buf = b""
        reply = next(m for m in ("b1c3", "g1f3", "d2d4") if m != predicted[:4])
        times.append(timed_reply(e, reply + "\n"))
    e.close()
    return times


for name, fn in (("spaced", spaced), ("at-once", at_once), ("ponder-miss", ponder_miss)):
    t = fn()
    t.sort()
    print("%-12s median %7.2f ms  p90 %7.2f ms  max %7.2f ms  (n=%d)" %
          (name, statistics.median(t) * 1000, t[int(len(t) * 0.9)] * 1000, t[-1] * 1000, len(t)))
