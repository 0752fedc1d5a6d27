#!/usr/bin/env python3
"""Times start-up with big tables (nHashTables=67108864, nPawnTables=16777216): from starting
the process to the first feature line ("xboard" is written at once), and to the answer of
"eval", which reads the pawn table and so waits for the filled tables. Prints the median,
least and largest of several fresh processes.

usage: tools/startup-time.py BINARY [RUNS]
"""
import os, select, statistics, subprocess, sys, tempfile, time

binary = os.path.abspath(sys.argv[1])
runs = int(sys.argv[2]) if len(sys.argv) > 2 else 7
settings = "nHashTables=67108864\nnPawnTables=16777216\n"


def run_once():
    # The folder goes with the run, also when the run fails; the engine ends first, since it
    # writes its log there.
    with tempfile.TemporaryDirectory(prefix="start-") as d:
        with open(os.path.join(d, "settings.ini"), "w") as f:
            f.write(settings)
        t0 = time.monotonic()
        p = subprocess.Popen([binary], cwd=d, stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                             bufsize=0)
        try:
            return time_to_answers(p, t0)
        finally:
            if p.poll() is None:
                p.kill()
            p.wait()


def time_to_answers(p, t0):
    p.stdin.write(b"xboard\neval\n")
    p.stdin.flush()
    buf = b""
    marks = {}
    while len(marks) < 2:
        r, _, _ = select.select([p.stdout], [], [], 120)
        if not r:
            raise RuntimeError("timeout")
        chunk = os.read(p.stdout.fileno(), 65536)
        if not chunk:
            raise RuntimeError("eof")
        buf += chunk
        now = time.monotonic()
        if b"feature myname" in buf and "features" not in marks:
            marks["features"] = now - t0
        if b"Evaluation is" in buf and "eval" not in marks:
            marks["eval"] = now - t0
    p.stdin.write(b"quit\n")
    p.stdin.flush()
    p.wait(30)
    return marks


results = [run_once() for _ in range(runs)]
for key in ("features", "eval"):
    values = sorted(r[key] for r in results)
    print("%-9s median %8.1f ms  min %8.1f  max %8.1f  (n=%d)" %
          (key, statistics.median(values) * 1000, values[0] * 1000, values[-1] * 1000, runs))
