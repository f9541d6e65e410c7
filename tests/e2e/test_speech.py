"""Tessel speaks the demo world through the real speech service: a
speech-dispatcher started by the client's speech library, whose generic
module takes as long as a voice would and then writes every message it said
to a file (speech_service.py, tests/common/speech_capture.sh).

    test_speech.py /path/to/tessel
"""
import os
import re
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

import demo_world  # noqa: E402
from harness import Client, run_checks  # noqa: E402
from speech_service import ESPEAK_SECONDS_PER_CHARACTER, SpeechService  # noqa: E402
from test_demo_world import DemoServer, log_in_as_ada  # noqa: E402
from test_playable import BINARY, Window  # noqa: E402
from test_sound import Speaker  # noqa: E402

# Each message takes this long to "say", so a flood outruns speech.
SECONDS_PER_MESSAGE = 0.1
# Frames of the sound that says the speech service was lost: two notes of
# 6,615 frames (a few samples of a triangle wave are zero).
LOST_SOUND_FRAMES = 13230


def said_since(speaker, start):
    return speaker.spoken()[start:]


def squeezed(line):
    """A line as speech says it: blanks squeezed."""
    return re.sub(r"\s+", " ", line).strip()


def is_prompt(line):
    return line.startswith("<") and line.endswith("mv>")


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

            # An ignored word: the line is shown, never spoken; the reply
            # that names it is.
            mark = len(speaker.spoken())
            window.type("//speech ignore add fountain")
            client.wait_for_display("Ignored: fountain")
            speaker.wait_for("Ignored: fountain", after=mark)
            mark = len(speaker.spoken())
            window.type("look")
            client.wait_for_display(lambda t: t.count("A fountain mutters") >= 2)
            speaker.wait_for("Exits: north east west down", after=mark)
            assert not any("fountain" in l for l in said_since(speaker, mark)), said_since(speaker, mark)

            # A reply of 42 lines after quiet is said whole and in order;
            # the urgent line in it is said first.
            window.type("//speech urgent add wolves")
            client.wait_for_display("Urgent: wolves")
            mark = len(speaker.spoken())
            window.type("read")
            text = client.wait_for_display("Notice 40: Beware the wolves")
            assert all(f"Notice {n}:" in text for n in range(1, 41)), text
            speaker.wait_for("Notice 39:", after=mark)
            said = said_since(speaker, mark)
            notices = [l for l in said if l.startswith("Notice ")]
            assert notices[0].startswith("Notice 40: Beware the wolves"), said
            # All but the fountain's, still ignored.
            expected = [n for n in range(1, 40) if "fountain" not in demo_world.NOTICES[n % len(demo_world.NOTICES)]]
            assert [int(l.split()[1].rstrip(":")) for l in notices[1:]] == expected, said
            assert not any(l.startswith("skipped") for l in said), said
            assert not any("====" in l for l in said), said

            # Ctrl alone stops speech at once: the rest of the reply is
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


def long_replies_a_flood_and_a_dying_service():
    """A twelve-line room and //help after quiet are said whole; a flood of
    4,000 lines is skipped once to its newest; killing the speech service is
    heard (a sound, the game text says so) and speech comes back."""
    server = DemoServer()
    home = tempfile.mkdtemp(prefix="tessel_home_")
    sound = Speaker(home)
    speaker = SpeechService(home, 0.05, sound_device=sound.asoundrc())
    try:
        with Client(BINARY, server.port, args=["--speech"], home=home, env=speaker.environment()) as client:
            window = Window(client.proc.pid)
            speaker.wait_for("Speech on.")
            log_in_as_ada(client, window)
            window.type("w")
            client.wait_for_display("The Quiet Chapel")
            mark = len(speaker.spoken())
            window.type("w")
            title, description, exits = demo_world.ROOMS["library"]
            room = [title, *description.split("\r\n"), f"[Exits: {' '.join(exits)}]"]
            assert len(room) == 12
            speaker.wait_for(room[-1], after=mark)
            said = said_since(speaker, mark)
            assert said[said.index(title):said.index(room[-1]) + 1] == room, said

            # //help: every line of it, in order.
            mark = len(speaker.spoken())
            window.type("//help")
            last = "Alt O             - speak the text of the popup window opened last"
            text = client.wait_for_display(last)
            shown = text[text.rindex("Keyboard controls"):text.rindex(last) + len(last)]
            expected = [squeezed(l) for l in shown.split("\n") if re.search(r"[A-Za-z0-9]", l)]
            speaker.wait_for(squeezed(last), after=mark)
            said = said_since(speaker, mark)
            start = said.index(expected[0])
            assert said[start:start + len(expected)] == expected, (said, expected)
            assert len(expected) > 35, expected

            # 4,000 lines at once: "skipped" once, then the newest.
            mark = len(speaker.spoken())
            window.type("catalogue")
            client.wait_for_display("Card 4000:", timeout=30)
            speaker.wait_for("Card 4000:", after=mark)
            time.sleep(1)
            said = said_since(speaker, mark)
            notices = [l for l in said if l.startswith("skipped ")]
            assert len(notices) == 1, said
            cards = [l for l in said if l.startswith("Card ")]
            assert len(cards) < 40, said
            skipped = int(notices[0].split()[1])
            first_after = int(said[said.index(notices[0]) + 1].split()[1].rstrip(":"))
            assert first_after == skipped + 1 + sum(1 for l in said[:said.index(notices[0])] if l.startswith("Card ")), said

            # The service dies: a sound says so at once, the game text too,
            # and speech comes back by itself.
            heard, _ = sound.heard_after(
                speaker.kill, lambda: client.wait_for_display("Speech service lost; connecting to it again."))
            assert LOST_SOUND_FRAMES - 400 <= heard <= LOST_SOUND_FRAMES, heard
            text = client.wait_for_display("Speech service back.")
            # The notice ends its line: the next text starts one of its own.
            assert "\nSpeech service lost; connecting to it again.\n" in text, text
            mark = len(speaker.spoken())
            window.type("look")
            speaker.wait_for("The Old Library", after=mark)
    finally:
        sound.done = True
        speaker.stop()
        server.stop()


def a_fight_at_a_real_speech_rate_and_another_voice():
    """At the pace of espeak-ng, a fight is heard round by round, the prompt
    said once; a screen reader's key echo (another client of the same
    service, at a higher priority) cuts a line off, and it is said again."""
    server = DemoServer()
    home = tempfile.mkdtemp(prefix="tessel_home_")
    speaker = SpeechService(home, 0.1, ESPEAK_SECONDS_PER_CHARACTER)
    try:
        with Client(BINARY, server.port, args=["--speech"], home=home, env=speaker.environment()) as client:
            window = Window(client.proc.pid)
            speaker.wait_for("Speech on.")
            log_in_as_ada(client, window)
            # The login and the town crier's first call (five seconds after
            # it) take a while to say at this pace: Ctrl silences them.
            client.wait_for_display("Town crier:")
            time.sleep(0.5)
            window.key("ctrl")

            mark = len(speaker.spoken())
            window.type("spar")
            end = "Old Tam lowers his staff."
            client.wait_for_display(end, timeout=30)
            speaker.wait_for(end, after=mark, timeout=30)
            said = said_since(speaker, mark)
            rounds = [l for l in said if l in demo_world.SPAR_ROUNDS]
            assert rounds == demo_world.SPAR_ROUNDS, said
            assert not any(l.startswith("skipped") for l in said), said
            # Six prompts came (after the command and each round); only the
            # first differed from the one before.
            prompts = [l for l in said if is_prompt(l)]
            assert prompts == ["<40/40hp 20/20mn 55/60mv>"], said
            # Round by round: rounds come every two seconds, the first two
            # seconds after the staff is tossed (said as it came). Behind the
            # staff's line and the prompt the first round is late; none is
            # later, and the last is said sooner after it came.
            begun = dict((text, at) for at, text in speaker.begun())
            tossed = next(at for at, text in speaker.begun() if text.startswith("Old Tam tosses"))
            late = [begun[r] - tossed - 2.0 * (k + 1) for k, r in enumerate(demo_world.SPAR_ROUNDS)]
            assert all(l < 4.5 for l in late) and late[-1] < late[0], (late, speaker.begun()[-12:])

            # Another voice over Tessel's: the line it cut off is said again.
            mark = len(speaker.spoken())
            started = len(speaker.begun())
            window.type("score")
            deadline = time.monotonic() + 20
            while not any(t.startswith("Ada, level") for _, t in speaker.begun()[started:]):
                assert time.monotonic() < deadline, speaker.begun()[started:]
                time.sleep(0.02)
            speaker.other_client_says("key echo")
            speaker.wait_for(lambda l: l.startswith("Experience:"), after=mark)
            # (The town may speak meanwhile.)
            said = [l for l in said_since(speaker, mark)
                    if l == "key echo" or l.startswith(("Ada, level", "Health", "Experience"))]
            assert said[:2] == ["key echo", "Ada, level 1 wanderer"], said
            assert said[2].startswith("Health 40/40"), said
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
    run_checks("test_speech", [speak_the_demo_world, long_replies_a_flood_and_a_dying_service,
                               a_fight_at_a_real_speech_rate_and_another_voice, service_absent])
