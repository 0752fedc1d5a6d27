#!/usr/bin/env python3
"""Copies standard input to standard output byte for byte and appends every line to a record in
the form of the engine's dialogue log, with the time it was read on the header:

    Console: 1234.567890        (or Engine: ..., as DIRECTION says)
    time 965

usage: stamp_lines.py DIRECTION RECORD

The games tests put one copier on each side of the engine. The time is the monotonic clock that
every process shares, read when the bytes arrive, before they are passed on: the input's stamp is
the moment the engine can read the line, the output's the moment the engine has written it. Both
copiers append to one record, each line in one write; the order of two lines from different
copiers may differ from their stamps, so a reader sorts by them.

The copier ends at the end of its input, or as soon as the reader of its output has gone: the
copier before the engine then ends with the engine, not with the interface's next line. The
interface's signals to the wrapper's process group leave it running until then, so that the
engine alone decides how it ends.
"""
import os, select, signal, sys, time


def main():
    direction, recordName = sys.argv[1], sys.argv[2]
    for number in (signal.SIGTERM, signal.SIGHUP, signal.SIGINT):
        # A signal ignored on entry stays ignored, as the shell leaves it.
        if signal.getsignal(number) != signal.SIG_IGN:
            signal.signal(number, lambda *_: None)
    record = os.open(recordName, os.O_WRONLY | os.O_APPEND | os.O_CREAT, 0o644)
    poller = select.poll()
    poller.register(0, select.POLLIN)
    poller.register(1, 0)   # only its errors: a pipe whose reader has gone reports POLLERR
    pending = b""
    while True:
        events = dict(poller.poll())
        if events.get(1, 0) & (select.POLLERR | select.POLLHUP | select.POLLNVAL):
            break
        if 0 not in events:
            continue
        data = os.read(0, 65536)
        stamp = time.monotonic()
        if not data:
            break
        try:
            view = memoryview(data)
            while view:
                view = view[os.write(1, view):]
        except BrokenPipeError:
            break
        *lines, pending = (pending + data).split(b"\n")
        if lines:
            header = b"%s: %.6f\n" % (direction.encode(), stamp)
            os.write(record, b"".join(header + line.rstrip(b"\r") + b"\n" for line in lines))
    if pending:
        os.write(record, b"%s: %.6f\n%s\n" % (direction.encode(), time.monotonic(), pending))
    os.close(record)


main()
