"""The player's own rules against the demo world: made with //rule, listed,
seen on the screen (the rat in bright cyan, the town crier gone until the
player asks for hidden lines, from the command and from the Preferences
menu), a tab rule collecting Old Tam's tells in a tab of its own, and the
rules kept with the character for the next evening.

    test_rules.py /path/to/tessel

Set TESSEL_SHOTS to a folder to keep screenshots of each stage.
"""
import os
import re
import shutil
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

from harness import Client, run_checks  # noqa: E402
from test_demo_world import DemoServer  # noqa: E402
from test_group_panel import Shot  # noqa: E402
from test_playable import BINARY, Window  # noqa: E402
from test_popups_channels import Panels, screenshot  # noqa: E402

RULES = ["//rule add highlight bright-cyan rat",
         "//rule add hide Town crier",
         "//rule add tab Tells re:^Old Tam tells you"]
LISTING = ("Rules (3):\n"
           "  1. rat  ->  highlight bright-cyan\n"
           "  2. Town crier  ->  hide\n"
           "  3. re:^Old Tam tells you  ->  tab Tells")


CRIER = "The Town crier rings his bell:"
RAT_SIGHTING = re.compile(r"^(A rat scurries|Somewhere below, a rat|A fat rat).*$", re.M)


def bright_cyan_ink(pixel):
    """A pixel of a glyph in the default palette's bright cyan (40ffff): the
    font's edges blend it with the black, so it is any shade of that hue."""
    r, g, b = pixel
    return g >= 96 and abs(g - b) <= 3 and abs(4 * r - g) <= 12


def main_rows(panels_text):
    """The main display's rows as the seam mirrors them: (screen x, screen y)
    of the client area, then for each row its y, height and pieces
    (x, width, ink, text), all in client coordinates."""
    origin = re.search(r"^client_origin (-?\d+) (-?\d+)$", panels_text, re.M)
    rows = []
    for line in panels_text.split("\n"):
        row = re.match(r"^main_row y=(-?\d+) height=(\d+)$", line)
        if row:
            rows.append((int(row.group(1)), int(row.group(2)), []))
            continue
        piece = re.match(r"^  piece x=(-?\d+) width=(\d+) ink=([0-9a-f]{6}) back=[0-9a-f]{6} (.*)$", line)
        if piece and rows:
            rows[-1][2].append((int(piece.group(1)), int(piece.group(2)), piece.group(3), piece.group(4)))
    return (int(origin.group(1)), int(origin.group(2))), rows


def rat_drawn_bright_cyan(panels, line, timeout=10.0):
    """Waits until the screen shows the line with its word "rat", and only
    that, in bright cyan; returns the row's pieces."""
    deadline = time.monotonic() + timeout
    problem = "the line is not on the screen"
    while time.monotonic() < deadline:
        (ox, oy), rows = main_rows(panels.text())
        for y, height, pieces in rows:
            if "".join(p[3] for p in pieces) != line:
                continue
            rat = [p for p in pieces if p[3] == "rat"]
            if len(rat) != 1 or rat[0][2] != "40ffff":
                problem = f"the seam has the row as {pieces}"
                break
            shot = Shot("root")
            x, width = rat[0][0], rat[0][1]
            inside = outside = 0
            for sy in range(oy + y, oy + y + height):
                for sx in range(ox + pieces[0][0], ox + pieces[-1][0] + pieces[-1][1]):
                    if bright_cyan_ink(shot.pixel(sx, sy)):
                        if x <= sx - ox < x + width:
                            inside += 1
                        else:
                            outside += 1
            if inside >= 5 and outside == 0:
                return pieces
            problem = f"{inside} bright cyan pixels in the word, {outside} beside it"
            break
        time.sleep(0.2)
    raise AssertionError(f"{line!r}: {problem}")


def log_in(client, name):
    client.wait_for_display("By what name are you known?", timeout=30)
    window = Window(client.proc.pid)
    window.type(name)
    client.wait_for_display("Password:")
    window.type("a secret word")
    window.wait_title(f"Karthem - Player {name.capitalize()}", timeout=10)
    client.wait_for_display("Lantern Square")
    return window


def rules_are_made_used_and_kept():
    server = DemoServer()
    home = tempfile.mkdtemp(prefix="tessel_home_")
    os.makedirs(os.path.join(home, ".Karthem", "char_configs"))
    with open(os.path.join(home, ".Karthem", "char_configs", "Ada.cfg"), "w") as f:
        f.write("<single_config>\n  <name>Ada</name>\n  <channel_window_enable>1</channel_window_enable>\n"
                "</single_config>\n")
    try:
        # Stopped, not cleaned up: the second evening uses the same HOME.
        client = Client(BINARY, server.port, home=home).start()
        try:
            window = log_in(client, "ada")
            for command in RULES:
                window.type(command)
            client.wait_for_display("  3. re:^Old Tam tells you  ->  tab Tells")
            window.type("//rule add hide re:(unclosed")
            client.wait_for_display("No rule added: the regular expression is refused: missing ): (unclosed.")
            window.type("//rule list")
            client.wait_for_display(LISTING)

            # The town's news at once: the crier, Old Tam's tell, a rat.
            window.type("listen")
            text = client.wait_for_display(lambda t: re.search(r"^Old Tam tells you '", t, re.M) and
                                           RAT_SIGHTING.search(t))
            # The crier's line is hidden; the rat is drawn bright cyan.
            assert CRIER not in text, text
            panels = Panels(home)
            rat_drawn_bright_cyan(panels, RAT_SIGHTING.search(text).group(0))
            # The tell lands in the main text and in its tab.
            tell = re.search(r"^Old Tam tells you '[^']*'", text, re.M).group(0)
            panels.wait(r"^tab Tells page=0 state=\d shown=1\n(  \|.*\n)*  \| " + re.escape(tell))
            if os.environ.get("TESSEL_SHOTS"):
                time.sleep(0.5)  # the seam is written before the window repaints
            screenshot("rules_1_rat_and_tells_no_crier")

            # Hidden lines shown again, in their place above the tell.
            window.type("//rule hidden on")
            text = client.wait_for_display("Lines your rules hide are shown (//rule hidden off leaves them out).")
            assert re.search("^" + re.escape(CRIER) + ".*\n" + re.escape(tell), text, re.M), text
            if os.environ.get("TESSEL_SHOTS"):
                time.sleep(0.5)
            screenshot("rules_2_hidden_lines_shown")
            # And left out again from the Preferences menu.
            window.key("alt+p")
            time.sleep(0.5)
            screenshot("rules_3_preferences_menu")
            window.key("i")
            text = client.wait_for_display(lambda t: CRIER not in t)
            assert tell in text, text
            window.type("//rule hidden")
            client.wait_for_display("Lines your rules hide are left out (//rule hidden on shows them).")

            window.type("//rule remove 2")
            client.wait_for_display("Rule 2 removed: Town crier  ->  hide")
            window.type("//quit")
            assert client.proc.wait(timeout=15) == 0
        finally:
            client.stop()

        saved = open(os.path.join(home, ".Karthem", "char_configs", "Ada.cfg"), encoding="latin-1").read()
        assert "<pattern>rat</pattern>" in saved and "<action>tab Tells</action>" in saved, saved
        assert "Town crier" not in saved, saved

        # The next evening the rules are there.
        client = Client(BINARY, server.port, home=home).start()
        try:
            window = log_in(client, "ada")
            window.type("//rule list")
            client.wait_for_display("Rules (2):\n  1. rat  ->  highlight bright-cyan\n"
                                    "  2. re:^Old Tam tells you  ->  tab Tells")
            window.type("//quit")
            client.proc.wait(timeout=15)
        finally:
            client.stop()
    finally:
        server.stop()
        shutil.rmtree(home, ignore_errors=True)


if __name__ == "__main__":
    run_checks("test_rules", [rules_are_made_used_and_kept])
