"""The player's own rules against the demo world: made with //rule, listed,
a tab rule collecting Old Tam's tells in a tab of its own, and the rules
kept with the character for the next evening.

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
from test_playable import BINARY, Window  # noqa: E402
from test_popups_channels import Panels, screenshot  # noqa: E402

RULES = ["//rule add highlight bright-cyan rat",
         "//rule add hide Town crier",
         "//rule add tab Tells re:^Old Tam tells you"]
LISTING = ("Rules (3):\n"
           "  1. rat  ->  highlight bright-cyan\n"
           "  2. Town crier  ->  hide\n"
           "  3. re:^Old Tam tells you  ->  tab Tells")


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

            # The town's news: the tell lands in the main text and in its tab.
            window.type("listen")
            text = client.wait_for_display(lambda t: re.search(r"^Old Tam tells you '", t, re.M))
            # Rule 2 hides the crier's news (it stays in the scrollback).
            assert "The Town crier rings his bell" not in text, text
            tell = re.search(r"^Old Tam tells you '[^']*'", text, re.M).group(0)
            panels = Panels(home)
            panels.wait(r"^tab Tells page=0 state=\d shown=1\n(  \|.*\n)*  \| " + re.escape(tell))
            if os.environ.get("TESSEL_SHOTS"):
                time.sleep(0.5)  # the seam is written before the window repaints
            screenshot("rules_1_tells_tab")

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
