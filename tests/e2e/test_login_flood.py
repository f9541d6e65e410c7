"""A server that floods the client with login tags, each a new name with a
line of its own: the client switches characters at its own pace and at
most ten times in one connection, so the burst leaves a few session logs
and character files, not one per tag, and a command typed while the flood
comes in reaches the server at once.

    test_login_flood.py /path/to/tessel
"""
import os
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

from harness import run_checks  # noqa: E402
from test_playable import Game, quit_client, tag  # noqa: E402

FLOOD = 2000


def a_login_flood_leaves_few_files_and_typing_reaches_the_server():
    with Game() as game:
        game.connected()
        game.login("Bob")
        game.focus()
        flood = b"".join(tag("login", "Flood%d" % i) + b"line %d of the flood\r\n" % i for i in range(FLOOD))
        game.push(flood + b"The flood is over.\r\n")
        # Typed while the flood comes in: the switches it asks for cost the
        # window no time the player feels, so the command goes out at once
        # (after what the logins made the client send: its status lines).
        typed = time.monotonic()
        game.type("look")
        while True:
            line = game.next_line(timeout=5)
            if line == "look":
                break
            assert line.startswith("tslstatus "), line
        print(f"the typed command reached the server {time.monotonic() - typed:.2f} s after typing began")
        game.wait_display("The flood is over.", timeout=20)
        # The newest name is the character in the end.
        game.wait_title("Karthem - Player Flood%d" % (FLOOD - 1))
        quit_client(game)

        # A switch every quarter of a second at most, ten in one connection:
        # the server's log before the login and ten characters' at most,
        # holding every line of the flood.
        karthem = os.path.join(game.home, ".Karthem")
        logs = sorted(os.listdir(os.path.join(karthem, "logs")))
        assert 2 <= len(logs) <= 11, logs
        shown = "".join(open(os.path.join(karthem, "logs", name), encoding="latin-1").read() for name in logs)
        for i in (0, FLOOD // 2, FLOOD - 1):
            assert "line %d of the flood" % i in shown, i
        characters = sorted(os.listdir(os.path.join(karthem, "char_configs")))
        assert "Bob.cfg" in characters and 2 <= len(characters) <= 10, characters
        print(f"{len(logs)} logs and {len(characters)} character files after {FLOOD} logins")


if __name__ == "__main__":
    run_checks("test_login_flood", [a_login_flood_leaves_few_files_and_typing_reaches_the_server])
