"""Tab in the command line, typed with xdotool: it completes a word the game
showed, cycles, goes back with Shift+Tab, keeps the keyboard in the command
line, sends nothing by itself, and does nothing while a password is typed.

    test_completion.py /path/to/tessel
"""
import os
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

from harness import run_checks  # noqa: E402
from test_playable import Game  # noqa: E402

IAC_DONT_ECHO = b"\xff\xfe\x01"
IAC_DO_ECHO = b"\xff\xfd\x01"


def tab_completes_cycles_and_keeps_the_keyboard():
    with Game() as game:
        game.connected()
        game.push(b"\x1b[36mGrimbleshanks the gnome waves.\x1b[0m\r\nA gravel path leads west.\r\n")
        game.wait_display("A gravel path leads west.")
        # Typing goes on in the command line after Tab: the focus stayed.
        game.type("look gri", enter=False)
        game.key("Tab")
        game.type(" now")
        assert game.next_line() == "look grimbleshanks now"
        # Newest first: each line sent makes its words the newest.
        cases = [  # typed, keys, the line sent
            ("say gr", ["Tab", "Tab"], "say gravel"),
            ("say gr", ["Tab", "Tab", "Tab", "shift+Tab"], "say grimbleshanks"),
            ("say gr", ["shift+Tab"], "say gravel"),
            ("say GR", ["Tab", "Tab"], "say GRIMBLESHANKS"),
            ("say zzz", ["Tab"], "say zzz"),
        ]
        for typed, keys, sent in cases:
            game.type(typed, enter=False)
            game.key(*keys)
            game.no_line_for(0.3)  # Tab sends nothing
            game.key("Return")
            line = game.next_line()
            assert line == sent, f"{typed!r} with {keys}: sent {line!r}, expected {sent!r}"


def nothing_happens_at_a_password_prompt():
    with Game() as game:
        game.connected()
        game.push(b"Grimbleshanks is here.\r\nPassword: " + IAC_DONT_ECHO)
        game.wait_display("Password:")
        time.sleep(0.3)  # a few ticks, so the hidden entry has taken over
        game.type("gri", enter=False)
        game.key("Tab")
        game.type("x")
        assert game.next_line() == "grix"
        game.push(IAC_DO_ECHO + b"\r\nWelcome.\r\n")
        game.wait_display("Welcome.")
        time.sleep(0.3)
        # Visible again: Tab completes, and the password was never a word.
        game.type("say gri", enter=False)
        game.key("Tab", "Return")
        assert game.next_line() == "say grimbleshanks"


if __name__ == "__main__":
    run_checks("test_completion", [tab_completes_cycles_and_keeps_the_keyboard,
                                   nothing_happens_at_a_password_prompt])
