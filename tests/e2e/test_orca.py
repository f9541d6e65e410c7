"""The desktop's screen reader reads the game: the real Orca, in the test's
own session bus on a screen with a window manager, speaks through the
speech service's capture module while Tessel's own voice stays off. It
says the server's name prompt, a twelve-line room whole and in order, the
reply to a command, and what Alt+B reads of the bars.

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
PROMPT = "<40/40hp 20/20m 60/60mv> "
LOOK_REPLY = "You look around: the lamplighter nods at you without a word."
STATUS_TAG = ";shp;40 40 20 20 60 60;ehp;"


def tessel_environment(orca):
    env = orca.environment()
    # Tessel's own voice is never started by the desktop's setting here.
    env["GSETTINGS_BACKEND"] = "memory"
    return env


def orca_reads_the_game():
    home = tempfile.mkdtemp(prefix="tessel_home_")
    relay = Relay()
    server = ScriptedServer([relay]).start()
    with Desktop(1280, 1024) as desk:
        os.environ["DISPLAY"] = desk.display
        orca = OrcaReader(home, desk.display)
        try:
            orca.start()
            with Client(BINARY, server.port, home=home, env=tessel_environment(orca)) as client:
                window = Window(client.proc.pid)
                relay.push("Welcome to Karthem.\r\nBy what name are you known? ")
                orca.wait_for("By what name are you known?", timeout=30)

                mark = len(orca.spoken())
                window.type("ada")
                wait_line(server, "ada")
                room = f"\r\n{YELLOW}{ROOM[0]}{RESET}\r\n" + "\r\n".join(ROOM[1:-1]) + \
                       f"\r\nExits: {GREEN}north east down{RESET}\r\n{STATUS_TAG}{PROMPT}"
                relay.push(room)
                # Every line of the room, whole and in order (Orca ends a
                # sentence without a full stop with one).
                at = mark
                for line in ROOM:
                    at = orca.wait_for(lambda said, line=line: said.strip().rstrip(".") == line.rstrip("."),
                                       after=at) + 1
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


def wait_line(server, text, timeout=15.0):
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        with server.lock:
            if text in server.lines:
                return
        time.sleep(0.02)
    raise AssertionError(f"the client never sent {text!r}; it sent {server.lines}")


if __name__ == "__main__":
    run_checks("test_orca", [orca_reads_the_game])
