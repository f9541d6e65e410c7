#!/usr/bin/env python3
"""How long a line from the game server takes to be heard with Tessel's own
voice: from the server's write of the line to the moment the speech
service's synthesizer begins to say it, for 40 lines sent at irregular
intervals (each after the one before was said).

    xvfb-run -a -s "-screen 0 1280x1024x24" python3 tests/bench/speech_latency.py build/tessel [lines]

The speech service is the real speech-dispatcher, started by the client's
speech library in a private HOME, with the tests' generic module
(tests/common/speech_capture.sh) as its synthesizer: it notes the wall-clock
time it is started for a message, then "says" it in no time. The scripted
server notes the time right after each of its writes. Both are wall-clock
times of the same machine; the server's note follows its write, so on a busy
machine a line can seem begun a few milliseconds before it was sent. What
espeak-ng would add before its first sound is not counted; the generic
module's start (a shell) is.
"""
import os
import random
import statistics
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "e2e"))

from harness import Client  # noqa: E402
from karthem_server import ScriptedServer, expect_line, send, wait  # noqa: E402
from speech_service import SpeechService  # noqa: E402

SETTLE_SECONDS = 4.0


class timed_send(send):
    """Sends its bytes and notes the wall-clock time right after the write."""

    def __init__(self, data, stamps):
        super().__init__(data)
        self.stamps = stamps

    def run(self, conn):
        super().run(conn)
        self.stamps.append(time.time())


def percentile(values, fraction):
    """Nearest-rank percentile of a sorted list."""
    rank = max(1, int(-(-fraction * len(values) // 1)))
    return values[rank - 1]


def main():
    binary = sys.argv[1]
    count = int(sys.argv[2]) if len(sys.argv) > 2 else 40
    rng = random.Random(11)
    stamps = []
    texts = [f"The guard nods at you, number {i}." for i in range(count)]
    steps = [expect_line(r"_tessel .*", timeout=60), wait(SETTLE_SECONDS)]
    for text in texts:
        steps.append(timed_send(f"{text}\r\n".encode(), stamps))
        steps.append(wait(rng.uniform(0.4, 1.0)))
    steps.append(wait(1.0))

    home = tempfile.mkdtemp(prefix="tessel_home_")
    speaker = SpeechService(home)
    try:
        server = ScriptedServer(steps)
        with server, Client(binary, server.port, args=["--speech"], home=home, env=speaker.environment()):
            if not server.wait_done(SETTLE_SECONDS + 2 * count + 60):
                sys.exit(f"the server's scenario did not end; failures: {server.failures}")
            if server.failures:
                sys.exit(f"server failures: {server.failures}")
        begun = {text: at for at, text in speaker.begun()}
    finally:
        speaker.stop()

    latencies, missing = [], 0
    for text, sent in zip(texts, stamps):
        if text not in begun:
            missing += 1
            continue
        latencies.append((begun[text] - sent) * 1000)
    if not latencies:
        sys.exit("no line was spoken")
    latencies.sort()
    print(f"lines: {len(stamps)}, spoken: {len(latencies)}, never spoken: {missing}")
    print(f"server write -> utterance begins: median {statistics.median(latencies):.1f} ms, "
          f"p90 {percentile(latencies, 0.9):.1f} ms, min {latencies[0]:.1f} ms, max {latencies[-1]:.1f} ms")


if __name__ == "__main__":
    main()
