"""The desktop's screen reader reads the game: the real Orca, in the test's
own session bus on a screen with a window manager, speaks through the
speech service's capture module while Tessel's own voice stays off. It
says the server's name prompt, a twelve-line room whole and in order, the
reply to a command, and what Alt+B reads of the bars: once with a module
that says everything at once, once with one that takes as long as
espeak-ng would, so that lines arrive while others are still being said.
The exit question is announced as a dialog and read. With both voices on,
Orca's key echo cutting off Tessel's line does not
cost the player that line.

    test_orca.py /path/to/tessel
"""
import os
import subprocess
import sys
import tempfile
import time

# Orca and the accessibility bus are Debian's, for the system's Python; the
# test runs in a session bus of its own.
SYSTEM_PYTHON = "/usr/bin/python3"
if os.environ.get("TESSEL_ORCA_BUS") != "1":
    env = dict(os.environ, TESSEL_ORCA_BUS="1")
    env.pop("NO_AT_BRIDGE", None)
    sys.exit(subprocess.call(["dbus-run-session", "--", SYSTEM_PYTHON, os.path.abspath(__file__), *sys.argv[1:]],
                             env=env))

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

from harness import Client, run_checks  # noqa: E402
from karthem_server import ScriptedServer  # noqa: E402
from orca_reader import OrcaReader  # noqa: E402
from speech_service import ESPEAK_SECONDS_PER_CHARACTER  # noqa: E402
from test_demo_world import DemoServer, log_in_as_ada  # noqa: E402
from test_playable import BINARY, Relay, Window  # noqa: E402
from window_manager import Desktop  # noqa: E402

YELLOW, GREEN, RESET = "\x1b[33m", "\x1b[32m", "\x1b[0m"
ROOM = ["The Lamplighters' Hall",
        "Long benches run the length of this hall under a ceiling of soot.",
        "Brass lamps hang from hooks on every wall, most of them unlit.",
        "A tall ladder leans against the far wall beside a barrel of oil.",
        "The floor is scarred where generations of boots have scraped it.",
        "A notice nailed to the door lists the streets to be lit tonight.",
        "Somewhere above, pigeons shuffle and coo among the rafters.",
        "A lamplighter in a leather apron is trimming a wick.",
        "A grey cat sleeps on a coil of rope.",
        "A brass key hangs on a nail by the door.",
        "The smell of lamp oil is everywhere.",
        "Exits: north east down"]
# At a speaking pace, a room of short lines keeps the test short.
SHORT_ROOM = ["The Oil Store",
              "Barrels line the walls.",
              "It smells of lamp oil.",
              "A lamp hangs low.",
              "The floor is sticky.",
              "A rat watches you.",
              "Sacks of wicks lie here.",
              "A ladder goes up.",
              "A clerk counts barrels.",
              "Dust covers a ledger.",
              "A bell hangs by the door.",
              "Exits: north up"]
# espeak-ng's pace: a pause per utterance and one per character.
SPEAKING_PACE = (0.1, ESPEAK_SECONDS_PER_CHARACTER)
PROMPT = "<40/40hp 20/20m 60/60mv> "
LOOK_REPLY = "You look around: the lamplighter nods at you without a word."
STATUS_TAG = ";shp;40 40 20 20 60 60;ehp;"


def tessel_environment(orca):
    env = orca.environment()
    # Tessel's own voice is never started by the desktop's setting here.
    env["GSETTINGS_BACKEND"] = "memory"
    return env


def orca_reads_the_game():
    play_an_evening(None, ROOM)


def orca_reads_the_game_at_a_speaking_pace():
    # Each utterance is written only once said to its end: a line cut off
    # by the next one is missing.
    play_an_evening(SPEAKING_PACE, SHORT_ROOM)


def play_an_evening(pace, room_lines):
    home = tempfile.mkdtemp(prefix="tessel_home_")
    relay = Relay()
    server = ScriptedServer([relay]).start()
    with Desktop(1280, 1024) as desk:
        os.environ["DISPLAY"] = desk.display
        orca = OrcaReader(home, desk.display, pace=pace)
        try:
            orca.start()
            with Client(BINARY, server.port, home=home, env=tessel_environment(orca)) as client:
                window = Window(client.proc.pid)
                relay.push("Welcome to Karthem.\r\nBy what name are you known? ")
                orca.wait_for("By what name are you known?", timeout=30)

                mark = len(orca.spoken())
                window.type("ada")
                wait_line(server, "ada")
                exits = room_lines[-1].split(": ", 1)[1]
                room = f"\r\n{YELLOW}{room_lines[0]}{RESET}\r\n" + "\r\n".join(room_lines[1:-1]) + \
                       f"\r\nExits: {GREEN}{exits}{RESET}\r\n{STATUS_TAG}{PROMPT}"
                relay.push(room)
                # Every line of the room, whole and in order (Orca ends a
                # sentence without a full stop with one).
                at = mark
                for line in room_lines:
                    at = orca.wait_for(lambda said, line=line: said.strip().rstrip(".") == line.rstrip("."),
                                       after=at, timeout=30) + 1
                orca.wait_for(PROMPT.strip(), after=at)

                mark = len(orca.spoken())
                window.type("look")
                wait_line(server, "look")
                relay.push(f"\r\n{LOOK_REPLY}\r\n{PROMPT}")
                orca.wait_for(LOOK_REPLY, after=mark)

                mark = len(orca.spoken())
                window.key("alt+b")
                orca.wait_for("hit points 40 of 40, mana 20 of 20, movement 60 of 60", after=mark)

                said = orca.spoken()
                print("Orca said:\n  " + "\n  ".join(said))
                # Tessel's own voice never spoke; the echo of the player's
                # command was not read back.
                assert not any("Speech on." in s for s in said), said
                assert not any(">look<" in s or ">ada<" in s for s in said), said
        finally:
            orca.stop()
            server.stop()
            os.environ.pop("DISPLAY", None)


def orca_reads_the_exit_question():
    """Closing the window while a character plays asks first: Orca says it
    is a dialog, its title and its question."""
    home = tempfile.mkdtemp(prefix="tessel_home_")
    server = DemoServer()
    with Desktop(1280, 1024) as desk:
        os.environ["DISPLAY"] = desk.display
        orca = OrcaReader(home, desk.display)
        try:
            orca.start()
            with Client(BINARY, server.port, home=home, env=tessel_environment(orca)) as client:
                window = Window(client.proc.pid)
                log_in_as_ada(client, window)
                # Orca interrupts the line it is saying when the main window
                # loses the focus to the dialog; on a loaded machine the speech
                # service's module can apply that stop to the dialog's title,
                # which Orca sent just after (its debug log shows it sent).
                # Closing again asks again: the title must be heard.
                for attempt in (1, 2, 3):
                    mark = len(orca.spoken())
                    desk.run("wmctrl", "-i", "-c", window.wid)
                    try:
                        orca.wait_for(lambda said: "Logoff Warning" in said and "dialog" in said, after=mark)
                        break
                    except AssertionError:
                        if attempt == 3:
                            raise
                        print("the title was cut off; closing again")
                        # Closed with Escape: back in the main window once
                        # Orca says where the focus went.
                        back = len(orca.spoken())
                        window.key("Escape")
                        orca.wait_for(lambda said: True, after=back, timeout=30)
                        time.sleep(0.5)
                orca.wait_for("Log off and save your character?", after=mark)
                print("Orca said:\n  " + "\n  ".join(orca.spoken()[mark:]))
                window.key("Escape")
        finally:
            orca.stop()
            server.stop()
            os.environ.pop("DISPLAY", None)


def both_voices_lose_no_line():
    """Orca with its key echo on and Tessel's own voice share the speech
    service at espeak-ng's pace; a key pressed while Tessel speaks is echoed
    at once, cutting Tessel's line off, and that line is then said whole."""
    home = tempfile.mkdtemp(prefix="tessel_home_")
    relay = Relay()
    server = ScriptedServer([relay]).start()
    with Desktop(1280, 1024) as desk:
        os.environ["DISPLAY"] = desk.display
        orca = OrcaReader(home, desk.display, pace=SPEAKING_PACE, key_echo=True)
        try:
            orca.start()
            with Client(BINARY, server.port, args=["--speech"], home=home,
                        env=tessel_environment(orca)) as client:
                window = Window(client.proc.pid)
                orca.wait_for("Speech on.", timeout=30)
                relay.push(f"Welcome to Karthem.\r\n{STATUS_TAG}{PROMPT}")
                orca.wait_for(PROMPT.strip(), timeout=30)
                bars = "hit points 40 of 40, mana 20 of 20, movement 60 of 60"
                # Once both voices are quiet, Tessel's voice reads the bars
                # (only its voice: it is on); a key pressed while it speaks
                # is echoed by Orca over it.
                time.sleep(1.0)
                begun = len(orca.utterances())
                window.key("alt+b")
                deadline = time.monotonic() + 20
                while not any(bars in text for _, text in orca.utterances()[begun:]):
                    assert time.monotonic() < deadline, orca.utterances()[begun:]
                    time.sleep(0.02)
                window.key("k")
                orca.wait_for(bars, after=0, timeout=30)
                said = [text for _, text in orca.utterances()[begun:]]
                heard = orca.spoken()
                print("begun:\n  " + "\n  ".join(said))
                # The echo began while the bars were being said, and cut
                # them off: they were begun twice, and said to the end.
                first = next(i for i, text in enumerate(said) if bars in text)
                echo = next(i for i, text in enumerate(said) if i > first and text.strip().lower() == "k")
                assert any(bars in text for text in said[echo + 1:]), said
                assert sum(1 for text in heard if bars in text) == 1, heard
        finally:
            orca.stop()
            server.stop()
            os.environ.pop("DISPLAY", None)


def wait_line(server, text, timeout=15.0):
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        with server.lock:
            if text in server.lines:
                return
        time.sleep(0.02)
    raise AssertionError(f"the client never sent {text!r}; it sent {server.lines}")


if __name__ == "__main__":
    run_checks("test_orca", [orca_reads_the_game, orca_reads_the_game_at_a_speaking_pace,
                             orca_reads_the_exit_question, both_voices_lose_no_line])
