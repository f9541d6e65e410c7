"""Tessel speaks the demo world through the real speech service: a
speech-dispatcher started by the client's speech library, whose generic
module writes every message it is given to a file (speech_service.py).

    test_speech.py /path/to/tessel
"""
import os
import re
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

from harness import Client, run_checks  # noqa: E402
from speech_service import SpeechService  # noqa: E402
from test_demo_world import DemoServer, log_in_as_ada  # noqa: E402
from test_playable import BINARY, Window  # noqa: E402

# Each message takes this long to "say", so a flood outruns speech.
SECONDS_PER_MESSAGE = 0.25


def said_since(speaker, start):
    return speaker.spoken()[start:]


def speak_the_demo_world():
    server = DemoServer()
    home = tempfile.mkdtemp(prefix="tessel_home_")
    speaker = SpeechService(home, SECONDS_PER_MESSAGE)
    try:
        with Client(BINARY, server.port, args=["--speech"], home=home, env=speaker.environment()) as client:
            window = Window(client.proc.pid)
            speaker.wait_for("Speech on.")
            log_in_as_ada(client, window)

            # The room text is spoken, in order; the password and the
            # player's own echo are not.
            speaker.wait_for("Paper lanterns sway")
            lines = speaker.spoken()
            assert lines.index("Lantern Square") < next(i for i, l in enumerate(lines) if "Paper lanterns" in l)
            assert not any("a secret word" in l or l == "ada" or ">ada<" in l for l in lines), lines

            # The status key says what the bars show.
            mark = len(speaker.spoken())
            window.key("alt+b")
            speaker.wait_for("hit points 40 of 40, mana 20 of 20, movement 60 of 60", after=mark)

            # Alt+1 says the newest line of the display again (the town
            # crier may add one meanwhile).
            mark = len(speaker.spoken())
            window.key("alt+1")
            found = speaker.wait_for(lambda l: True, after=mark)
            said = speaker.spoken()[found]
            newest = [l.strip() for l in client.display_lines() if re.search(r"[A-Za-z0-9]", l)][-2:]
            assert said.strip() in newest, (said, newest)

            # An ignored word: the line is shown, never spoken.
            window.type("//speech ignore add fountain")
            client.wait_for_display("Ignored: fountain")
            mark = len(speaker.spoken())
            window.type("look")
            text = client.wait_for_display(lambda t: t.count("A fountain mutters") >= 2)
            speaker.wait_for("Exits: north east west down", after=mark)
            assert not any("fountain" in l for l in said_since(speaker, mark)), said_since(speaker, mark)

            # A flood: every line is shown, speech skips and says so once
            # per backlog; the urgent line at its end jumps the queue.
            window.type("//speech urgent add wolves")
            client.wait_for_display("Urgent: wolves")
            mark = len(speaker.spoken())
            window.type("read")
            text = client.wait_for_display("Notice 40: Beware the wolves")
            assert all(f"Notice {n}:" in text for n in range(1, 41)), text
            urgent = speaker.wait_for("Beware the wolves", after=mark)
            skipped = speaker.wait_for(lambda l: re.fullmatch(r"skipped \d+ lines", l), after=mark)
            speaker.wait_for(lambda l: l.startswith("<40/40hp"), after=mark)
            said = said_since(speaker, mark)
            assert urgent < skipped, said
            assert urgent < next(i for i in range(mark, len(speaker.spoken()))
                                 if speaker.spoken()[i].startswith("Notice 39")), said
            assert len(said) < 20, said
            assert not any("====" in l for l in said), said

            # Ctrl alone stops speech at once: the rest of a second flood is
            # never said.
            window.type("//speech urgent remove wolves")
            client.wait_for_display("Urgent: (none)")
            mark = len(speaker.spoken())
            window.type("read")
            speaker.wait_for("Notice", after=mark)
            window.key("ctrl")
            stopped = len(speaker.spoken())
            time.sleep(8 * SECONDS_PER_MESSAGE)
            after = speaker.spoken()[stopped:]
            assert len(after) <= 1, after
            assert not any("Notice 40" in l for l in speaker.spoken()[mark:]), speaker.spoken()[mark:]

            # Speech goes on for what comes next.
            mark = len(speaker.spoken())
            window.type("score")
            speaker.wait_for(lambda l: "Ada" in l, after=mark)
    finally:
        speaker.stop()
        server.stop()


def service_absent():
    server = DemoServer()
    home = tempfile.mkdtemp(prefix="tessel_home_")
    speaker = SpeechService(home)
    try:
        env = speaker.environment(socket_gone=True)
        with Client(BINARY, server.port, args=["--speech"], home=home, env=env) as client:
            text = client.wait_for_display("Speech is off: the speech service could not be reached", timeout=30)
            assert text.count("Speech is off") == 1, text
            window = Window(client.proc.pid)
            log_in_as_ada(client, window)
            window.type("look")
            client.wait_for_display(lambda t: t.count("Paper lanterns") >= 2)
            assert client.proc.poll() is None
        assert speaker.spoken() == [], speaker.spoken()
    finally:
        speaker.stop()
        server.stop()


if __name__ == "__main__":
    run_checks("test_speech", [speak_the_demo_world, service_absent])
