"""The player's own commands against a scripted server that records every
line the client sends: aliases made with //alias and used by typing, with
their words ($*), an alias of two commands, two commands on one line, a
function key of the player's choosing (Shift+F1), a loop of two aliases
that sends nothing and leaves the client working, a line sent as typed past
the aliases, and the aliases kept with the character for the next start.

    test_aliases.py /path/to/tessel
"""
import os
import shutil
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

from harness import run_checks  # noqa: E402
from test_playable import Game, quit_client  # noqa: E402

PING = "tsping"  # the client's own ping, every 15 seconds while playing


def next_command(game, timeout=10.0):
    """The next line the client sent that is not its ping."""
    while True:
        line = game.next_line(timeout)
        if line != PING:
            return line


def nothing_sent_for(game, seconds):
    """Asserts that the client sends nothing but pings for `seconds`."""
    deadline = time.monotonic() + seconds
    while time.monotonic() < deadline:
        lines = [line for line in game.lines()[game.taken:] if line != PING]
        assert not lines, f"unexpected lines {lines}"
        time.sleep(0.05)
    game.taken = len(game.lines())


def play_as_ada(game):
    game.connected()
    game.login("Ada\n")
    game.wait_title("Karthem - Player Ada")


def aliases_are_made_used_and_kept():
    home = tempfile.mkdtemp(prefix="tessel_home_")
    try:
        with Game(home) as game:
            play_as_ada(game)
            game.type("//alias add k kill")
            game.wait_display("Alias added: k  ->  kill")
            game.type("k rat")
            assert next_command(game) == "kill rat"

            game.type("look;;score")
            assert [next_command(game), next_command(game)] == ["look", "score"]
            game.type("//alias add both look;;score")
            game.wait_display("Alias added: both  ->  look;;score")
            game.type("both")
            assert [next_command(game), next_command(game)] == ["look", "score"]

            game.type("//alias add ta tell Ada $*")
            game.wait_display("Alias added: ta  ->  tell Ada $*")
            game.type("ta hello there, friend")
            assert next_command(game) == "tell Ada hello there, friend"

            # Shift+F1 sends its name until an alias takes it.
            game.key("shift+F1")
            assert next_command(game) == "sf01"
            game.type("//alias add sf01 cast heal")
            game.wait_display("Alias added: sf01  ->  cast heal")
            game.key("shift+F1")
            assert next_command(game) == "cast heal"

            # A loop: one message, nothing sent, and the client goes on.
            game.type("//alias add ping say ping;;pong")
            game.type("//alias add pong say pong;;ping")
            game.wait_display("Alias added: pong  ->  say pong;;ping")
            game.type("ping")
            text = game.wait_display("Alias loop: ping -> pong -> ping. Nothing was sent.")
            nothing_sent_for(game, 1.0)
            assert text.count("Alias loop:") == 1, text
            assert game.client.proc.poll() is None
            game.type("\\k rat")
            assert next_command(game) == "k rat"
            # Up brings back the line as it was typed.
            game.type("k rat;;look")
            assert [next_command(game), next_command(game)] == ["kill rat", "look"]
            game.key("Up", "Return")
            assert [next_command(game), next_command(game)] == ["kill rat", "look"]
            quit_client(game)

        saved = open(os.path.join(home, ".Karthem", "char_configs", "Ada.cfg"), encoding="latin-1").read()
        assert "<alias_list>" in saved and "<name>sf01</name>" in saved, saved

        # The next start: the aliases are still there.
        with Game(home) as game:
            play_as_ada(game)
            game.type("k rat")
            assert next_command(game) == "kill rat"
            game.key("shift+F1")
            assert next_command(game) == "cast heal"
            game.type("//alias list")
            game.wait_display("Aliases (6):\n  1. both  ->  look;;score\n  2. k  ->  kill\n")
            quit_client(game)
    finally:
        shutil.rmtree(home, ignore_errors=True)


if __name__ == "__main__":
    run_checks("test_aliases", [aliases_are_made_used_and_kept])
