#!/usr/bin/env python3
"""How long a line from the game server takes to be spoken by the desktop's
screen reader: from the server's write of the line to the moment Orca's
speech reaches the speech service's module, for lines sent at irregular
intervals, with Tessel's own voice off.

    xvfb-run -a python3 tests/bench/orca_latency.py build/tessel [lines]

Runs under a session bus of its own (it starts itself again under
dbus-run-session), on a screen of its own with a window manager, with the
real Orca and speech-dispatcher; the module writes the wall-clock time it is
started with each utterance, the scripted server notes the time right
after each write. Both are wall-clock times of the same machine. Prints the
median and the 90th percentile in milliseconds.
"""
import os
import random
import statistics
import subprocess
import sys
import tempfile
import time

SYSTEM_PYTHON = "/usr/bin/python3"
if os.environ.get("TESSEL_ORCA_BUS") != "1":
    env = dict(os.environ, TESSEL_ORCA_BUS="1")
    env.pop("NO_AT_BRIDGE", None)
    sys.exit(subprocess.call(["dbus-run-session", "--", SYSTEM_PYTHON, os.path.abspath(__file__), *sys.argv[1:]],
                             env=env))

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "e2e"))

from harness import Client  # noqa: E402
from karthem_server import ScriptedServer  # noqa: E402
from orca_reader import OrcaReader  # noqa: E402
from test_playable import Relay, Window  # noqa: E402
from window_manager import Desktop  # noqa: E402


class StampedRelay(Relay):
    """Sends what is pushed and notes the time right after each write."""

    def __init__(self):
        super().__init__()
        self.stamps = []

    def run(self, conn):
        import queue
        while not conn.server.stopping.is_set() and not conn.peer_closed:
            try:
                data = self.outbox.get_nowait()
            except queue.Empty:
                conn.pump(time.monotonic() + 0.005)
                continue
            conn.send(data)
            self.stamps.append(time.time())


def main():
    binary = sys.argv[1] if len(sys.argv) > 1 else "tessel"
    count = int(sys.argv[2]) if len(sys.argv) > 2 else 40
    home = tempfile.mkdtemp(prefix="tessel_bench_")
    relay = StampedRelay()
    server = ScriptedServer([relay]).start()
    rng = random.Random(7)
    with Desktop(1280, 1024) as desk:
        os.environ["DISPLAY"] = desk.display
        orca = OrcaReader(home, desk.display)
        try:
            orca.start()
            env = orca.environment()
            with Client(binary, server.port, home=home, env=env) as client:
                Window(client.proc.pid)
                relay.push("Welcome.\r\nBy what name are you known? ")
                orca.wait_for("By what name are you known?", timeout=30)
                time.sleep(1.0)
                sent = []
                for n in range(1, count + 1):
                    text = f"Line {n} of the bench: the rat bites you."
                    before = len(relay.stamps)
                    relay.push(f"\r\n{text}\r\n")
                    while len(relay.stamps) == before:
                        time.sleep(0.001)
                    sent.append((text, relay.stamps[-1]))
                    orca.wait_for(text, timeout=20)
                    time.sleep(rng.uniform(0.2, 0.6))
                said = orca.utterances()
        finally:
            orca.stop()
            server.stop()
    latencies = []
    for text, stamp in sent:
        when = next(t for t, s in said if text in s)
        latencies.append((when - stamp) * 1000.0)
    latencies.sort()
    p90 = latencies[min(len(latencies) - 1, int(round(0.9 * (len(latencies) - 1))))]
    print(f"lines {len(latencies)}: server write to Orca's utterance, median {statistics.median(latencies):.1f} ms, "
          f"p90 {p90:.1f} ms, min {latencies[0]:.1f} ms, max {latencies[-1]:.1f} ms")


if __name__ == "__main__":
    main()
