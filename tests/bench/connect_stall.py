#!/usr/bin/env python3
"""The longest stall of the client's main loop while it connects, measured
from outside the process: the client runs under strace, and a stall is the
time between two of its main thread's polls of its X connection (the main
loop's own poll, which always watches the X connection among others).

    xvfb-run -a python3 tests/bench/connect_stall.py build/tessel

The client starts against a port nobody listens on and is left to settle;
then "connect PORT" is typed into it and the stall is measured over the
seconds after that connect begins. Four ways a connect can hang:

  silent      a server that accepts and never answers the TLS handshake
  refused     a port nobody listens on
  unanswered  a port that drops the connect (its queue is full), as an
              unreachable host does
  slow-dns    a name whose look-up takes 3 s (a name server that never
              answers, in a network namespace of its own; skipped where
              unprivileged namespaces are not allowed)

Any build works (the test seams play no part).
"""
import os
import re
import signal
import socket
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "e2e"))

from harness import Client, free_closed_port  # noqa: E402
from karthem_server import ScriptedServer  # noqa: E402
from test_playable import Window  # noqa: E402

SETTLE = 6.0  # start-up and the first (refused) connect
WINDOW = 7.0  # seconds after the measured connect begins
CALL = re.compile(r"^(\d+) +([\d.]+) (<\.\.\. \w+ resumed>|\w+)\(?(.*)$")


def traced(folder):
    trace = os.path.join(folder, "trace.txt")
    return trace, ["strace", "-f", "-ttt", "-T", "-qq", "-e", "signal=none", "-e",
                   "trace=poll,ppoll,connect", "-o", trace]


def descendants(pid):
    """Every process below pid."""
    out = []
    try:
        with open(f"/proc/{pid}/task/{pid}/children") as f:
            children = [int(p) for p in f.read().split()]
    except OSError:
        return out
    for child in children:
        out += [child, *descendants(child)]
    return out


def client_pid(proc, binary):
    """The client itself, below the tracer (and the namespace's shell)."""
    name = os.path.basename(binary)[:15]
    for _ in range(200):
        for pid in descendants(proc.pid):
            try:
                with open(f"/proc/{pid}/comm") as f:
                    if f.read().strip() == name:
                        return pid
            except OSError:
                pass
        time.sleep(0.05)
    raise AssertionError("the client did not start")


def stop_traced(proc, pid):
    """Ends the client under strace (the tracer itself would only detach)."""
    try:
        os.kill(pid, signal.SIGTERM)
    except ProcessLookupError:
        pass
    try:
        proc.wait(timeout=15)
    except subprocess.TimeoutExpired:
        proc.kill()
        proc.wait()


def longest_stall(trace_path, target, after):
    """The longest gap between main-loop polls in the window that starts
    with the first connect to `target` (text found in the connect call)
    made after the wall-clock time `after`."""
    main_pid, x_fd, start = None, None, None
    polls = []  # (start, end) of each main-loop poll
    pending = {}  # pid -> (start, arguments) of a call strace split in two
    with open(trace_path, errors="replace") as f:
        for line in f:
            m = CALL.match(line)
            if not m:
                continue
            pid, at, call, rest = int(m.group(1)), float(m.group(2)), m.group(3), m.group(4)
            if call.startswith("<..."):  # "<... poll resumed>": the end of a split call
                if pid not in pending:
                    continue
                at, call, first = pending.pop(pid)
                rest = first.replace("<unfinished ...>", "") + rest
            elif rest.endswith("<unfinished ...>"):
                pending[pid] = (at, call, rest)
                if call == "connect" and start is None and target in rest and at >= after:
                    start = at
                continue
            if call == "connect":
                if x_fd is None and ".X11-unix/" in rest and rest.split("=")[-1].strip().startswith("0"):
                    main_pid, x_fd = pid, int(rest.split(",", 1)[0])
                elif start is None and target in rest and at >= after:
                    start = at
                continue
            took = re.search(r"<([\d.]+)>$", rest)
            if pid != main_pid or not took or call not in ("poll", "ppoll"):
                continue
            fds = re.findall(r"\{fd=(\d+),", rest.split("]", 1)[0])
            if len(fds) >= 2 and str(x_fd) in fds:
                polls.append((at, at + float(took.group(1))))
    if start is None:
        return None
    gaps = [b[0] - a[1] for a, b in zip(polls, polls[1:]) if b[0] >= start and a[1] <= start + WINDOW]
    return max(gaps) * 1000 if gaps else None


def run(binary, host, port, target, prefix_extra=()):
    with tempfile.TemporaryDirectory() as folder:
        trace, prefix = traced(folder)
        with Client(binary, free_closed_port(), host=host, prefix=[*prefix_extra, *prefix]) as client:
            pid = client_pid(client.proc, binary)
            time.sleep(SETTLE)
            window = Window(pid)
            typed = time.time()
            window.type(f"connect {port}")
            time.sleep(WINDOW + 1)
            stop_traced(client.proc, pid)
        return longest_stall(trace, target, typed)


def silent(binary):
    with ScriptedServer(silent=True) as server:
        return run(binary, "127.0.0.1", server.port, f"htons({server.port})")


def refused(binary):
    port = free_closed_port()
    return run(binary, "127.0.0.1", port, f"htons({port})")


def unanswered(binary):
    listener = socket.socket()
    listener.bind(("127.0.0.1", 0))
    listener.listen(0)
    port = listener.getsockname()[1]
    filler = socket.create_connection(("127.0.0.1", port))
    try:
        return run(binary, "127.0.0.1", port, f"htons({port})")
    finally:
        filler.close()
        listener.close()


def slow_dns(binary):
    if subprocess.run(["unshare", "-rnm", "true"], capture_output=True).returncode != 0:
        return "skipped (no network namespaces)"
    with tempfile.TemporaryDirectory() as folder:
        resolv = os.path.join(folder, "resolv.conf")
        with open(resolv, "w") as f:
            f.write("nameserver 127.0.0.1\noptions timeout:3 attempts:1\n")
        # A name server that takes every question and answers none.
        sink = ("import socket, time\n"
                "s = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)\n"
                "s.bind(('127.0.0.1', 53))\n"
                "time.sleep(60)\n")
        setup = (f"ip link set lo up && mount --bind {resolv} /etc/resolv.conf && "
                 f"(python3 -c \"{sink}\" &) && sleep 1 && exec \"$@\"")
        return run(binary, "slow.invalid", 3102, "htons(53)", prefix_extra=["unshare", "-rnm", "sh", "-c", setup, "sh"])


def main():
    binary = sys.argv[1]
    for name, scenario in (("silent", silent), ("refused", refused), ("unanswered", unanswered),
                           ("slow-dns", slow_dns)):
        stall = scenario(binary)
        shown = stall if isinstance(stall, str) else ("no connect seen" if stall is None else f"{stall:.1f} ms")
        print(f"{name:11s} longest main-loop stall while connecting: {shown}")
        sys.stdout.flush()


if __name__ == "__main__":
    main()
