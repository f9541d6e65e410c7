#!/usr/bin/env python3
"""Whether the window keeps drawing while the server floods it: the longest
gap between the client's drawings while it takes in 60 MB of game text over
loopback, with the throughput beside it.

    xvfb-run -a -s "-screen 0 1280x1024x24" python3 tests/bench/flood_gap_e2e.py build/tessel [megabytes]

A drawing is a write to the client's X connection (traced with strace, as
latency_e2e.py does; the tracer slows the client a little, the same for
every build). The flood runs from the server's first write of the text to
the client status line the client sends after the closing "login" tag,
which it can only send once it has read everything before it. Measure a
build without -DTESSEL_TEST_SEAMS=ON.
"""
import os
import sys
import tempfile
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "e2e"))

from harness import Client  # noqa: E402
from karthem_server import ScriptedServer, call, expect_line, send, send_bulk, wait  # noqa: E402
from latency_e2e import stop_traced, x_writes  # noqa: E402


def main():
    binary = sys.argv[1]
    megabytes = float(sys.argv[2]) if len(sys.argv) > 2 else 60.0
    total = int(megabytes * 1024 * 1024)
    times = {}
    steps = [expect_line(r"_tessel .*", timeout=60), wait(3.0), call(lambda: times.setdefault("start", time.time())),
             send_bulk(total), send(";slogin;Bench;elogin;\r\n"), expect_line(r"tslstatus .*", timeout=900),
             call(lambda: times.setdefault("end", time.time())), wait(0.5)]
    with tempfile.TemporaryDirectory() as folder:
        trace = os.path.join(folder, "trace.txt")
        prefix = ["strace", "-f", "-ttt", "-qq", "--seccomp-bpf", "-e", "signal=none",
                  "-e", "trace=connect,writev,sendmsg", "-s", "0", "-o", trace]
        server = ScriptedServer(steps)
        with server, Client(binary, server.port, prefix=prefix) as client:
            if not server.wait_done(960):
                sys.exit(f"the server's scenario did not end; failures: {server.failures}")
            if server.failures:
                sys.exit(f"server failures: {server.failures}")
            sent = server.bulk_sent
            stop_traced(client)
        writes = x_writes(trace)
    start, end = times["start"], times["end"]
    during = [start] + [t for t in writes if start <= t <= end] + [end]
    gaps = sorted((b - a) * 1000 for a, b in zip(during, during[1:]))
    elapsed = end - start
    print(f"flood:               {sent / 1048576:.1f} MB in {elapsed:.2f} s ({sent / 1048576 / elapsed:.1f} MB/s)")
    print(f"X writes during it:  {len(during) - 2}")
    print(f"longest gap between drawings: {gaps[-1]:.0f} ms (next: {gaps[-2]:.0f} ms, "
          f"{sum(1 for g in gaps if g > 50)} gaps over 50 ms)")


if __name__ == "__main__":
    main()
