#!/usr/bin/env python3
"""How long a short line from the game server takes to reach the screen:
from the server's write of the line to the client's first request to the X
server after it, for 40 lines sent at irregular intervals.

    xvfb-run -a -s "-screen 0 1280x1024x24" python3 tests/bench/latency_e2e.py build/tessel [lines]

The client runs under strace, which records the time of every write to its
X connection (the X library writes with writev or sendmsg; only those calls
are traced, so the tracer stops the client as little as it can); the
scripted server notes the time right after each of its writes. Both are wall-clock times of the same machine. Measure a build
configured without -DTESSEL_TEST_SEAMS=ON: the seam's per-tick file write
and window query would count as X traffic.

Before the lines are sent the client is left alone for a while, so that the
caret of its command line stops blinking: a blink is X traffic that has
nothing to do with the line. The bench also counts X writes in the quiet
time before each line; a figure above zero there means the measurement is
noisy.
"""
import os
import random
import re
import signal
import statistics
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "e2e"))

from harness import Client  # noqa: E402
from karthem_server import ScriptedServer, call, expect_line, send, wait  # noqa: E402

SETTLE_SECONDS = 13.0
X_CONNECT = re.compile(r'^(\d+) +([\d.]+) connect\((\d+), \{sa_family=AF_UNIX, sun_path=@?"[^"]*\.X11-unix/')
WRITE = re.compile(r"^(\d+) +([\d.]+) (writev|sendmsg)\((\d+),")


class timed_send(send):
    """Sends its bytes and notes the wall-clock time right after the write."""

    def __init__(self, data, stamps):
        super().__init__(data)
        self.stamps = stamps

    def run(self, conn):
        super().run(conn)
        self.stamps.append(time.time())


def x_writes(trace_path):
    """Times of the client's writes to its X connection."""
    x_fds, times = set(), []
    with open(trace_path, errors="replace") as f:
        for line in f:
            m = X_CONNECT.match(line)
            if m:
                x_fds.add(int(m.group(3)))
                continue
            m = WRITE.match(line)
            if m and int(m.group(4)) in x_fds:
                times.append(float(m.group(2)))
    return sorted(times)


def stop_traced(client):
    """Ends the client under strace: the tracer itself would only detach."""
    strace_pid = client.proc.pid
    try:
        with open(f"/proc/{strace_pid}/task/{strace_pid}/children") as f:
            children = [int(p) for p in f.read().split()]
    except OSError:
        children = []
    for pid in children:
        try:
            os.kill(pid, signal.SIGTERM)
        except ProcessLookupError:
            pass
    try:
        client.proc.wait(timeout=15)
    except subprocess.TimeoutExpired:
        pass
    client.stop()


def percentile(values, fraction):
    """Nearest-rank percentile of a sorted list."""
    rank = max(1, int(-(-fraction * len(values) // 1)))
    return values[rank - 1]


def main():
    binary = sys.argv[1]
    count = int(sys.argv[2]) if len(sys.argv) > 2 else 40
    rng = random.Random(7)
    stamps = []
    steps = [expect_line(r"_tessel .*", timeout=60), wait(SETTLE_SECONDS)]
    for i in range(count):
        steps.append(timed_send(f"The guard nods at you ({i}).\r\n", stamps))
        steps.append(wait(rng.uniform(0.08, 0.3)))
    steps.append(wait(0.5))
    done = {}
    steps.append(call(lambda: done.setdefault("at", time.time())))

    with tempfile.TemporaryDirectory() as folder:
        trace = os.path.join(folder, "trace.txt")
        prefix = ["strace", "-f", "-ttt", "-qq", "--seccomp-bpf", "-e", "signal=none",
                  "-e", "trace=connect,writev,sendmsg", "-s", "0", "-o", trace]
        server = ScriptedServer(steps)
        with server, Client(binary, server.port, prefix=prefix) as client:
            if not server.wait_done(SETTLE_SECONDS + count + 60):
                sys.exit(f"the server's scenario did not end; failures: {server.failures}")
            if server.failures:
                sys.exit(f"server failures: {server.failures}")
            stop_traced(client)
        writes = x_writes(trace)
    if not writes:
        sys.exit("no writes to the X connection were traced")

    latencies, quiet_writes, missing = [], 0, 0
    for i, sent in enumerate(stamps):
        following = [t for t in writes if t >= sent]
        if not following:
            missing += 1
            continue
        latencies.append((following[0] - sent) * 1000)
        quiet_start = stamps[i - 1] + 0.06 if i else sent - 0.06
        quiet_writes += sum(1 for t in writes if quiet_start <= t < sent)
    latencies.sort()
    if os.environ.get("LATENCY_ALL"):
        print(" ".join(f"{v:.1f}" for v in latencies))
    print(f"lines: {len(stamps)}, measured: {len(latencies)}, never drawn: {missing}")
    print(f"server write -> first X request: median {statistics.median(latencies):.2f} ms, "
          f"p90 {percentile(latencies, 0.9):.2f} ms, min {latencies[0]:.2f} ms, max {latencies[-1]:.2f} ms")
    print(f"X writes in the quiet time before the lines (noise): {quiet_writes}")


if __name__ == "__main__":
    main()
