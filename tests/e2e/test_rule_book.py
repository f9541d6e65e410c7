"""A character file with more rules than the client holds: of 2,000 rules the
first 500 are used, the player is told so once in the game text, and an edit
and //quit write all 2,000 back, in their order.

    test_rule_book.py /path/to/tessel
"""
import os
import re
import shutil
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

from harness import run_checks  # noqa: E402
from test_playable import Game  # noqa: E402

COUNT = 2000
# The display wraps the message where its width ends: its two ends, in order.
TOLD = ("Your character file holds 2000 rules; 500 are in use. The 1500 others are kept",
        "unused:\n  1500 rules past the 500 that Tessel holds")


def home_with_rules():
    home = tempfile.mkdtemp(prefix="tessel_home_")
    folder = os.path.join(home, ".Karthem", "char_configs")
    os.makedirs(folder)
    with open(os.path.join(home, ".Karthem", "karthem.cfg"), "w") as f:
        f.write('<?xml version="1.0" encoding="ISO-8859-1"?>\n<system_config_list>\n'
                "  <system_audio_enable>0</system_audio_enable>\n  <curr_config>Ada</curr_config>\n"
                "</system_config_list>\n")
    rules = "".join(f"    <rule>\n      <pattern>word{i}</pattern>\n      <regex>0</regex>\n"
                    f"      <enabled>1</enabled>\n      <action>hide</action>\n    </rule>\n" for i in range(COUNT))
    with open(os.path.join(folder, "Ada.cfg"), "w") as f:
        f.write("<single_config>\n  <name>Ada</name>\n  <rule_list>\n" + rules + "  </rule_list>\n</single_config>\n")
    return home


def every_rule_is_kept():
    home = home_with_rules()
    try:
        with Game(home=home) as game:
            game.connected()
            game.login("Ada")
            game.wait_display(lambda text: TOLD[0] in text and TOLD[1] in text.split(TOLD[0], 1)[1])
            # The rules in use work: word3 is hidden, word1700 is not.
            game.push(b"one word3 here\r\nand word1700 there\r\nthe end\r\n")
            text = game.wait_display("the end")
            assert "word3" not in text and "and word1700 there" in text, text
            game.type("//rule off 1")
            game.wait_display("Rule 1 is off:\n  1. word0  ->  hide  (off)")
            game.type("//rule list")
            text = game.wait_display("(1500 more in the character file, kept unused.)")
            # Told once, though the login took the character's rules again.
            assert text.count("Your character file holds") == 1, text
            game.type("//quit")
            assert game.client.proc.wait(timeout=15) == 0
        with open(os.path.join(home, ".Karthem", "char_configs", "Ada.cfg"), encoding="latin-1") as f:
            saved = f.read()
        patterns = re.findall(r"<pattern>([^<]*)</pattern>", saved)
        assert patterns == [f"word{i}" for i in range(COUNT)], (len(patterns), patterns[:3], patterns[-3:])
        enabled = re.findall(r"<enabled>(\d)</enabled>", saved)
        assert enabled[0] == "0" and enabled.count("1") == COUNT - 1, enabled[:3]
    finally:
        shutil.rmtree(home, ignore_errors=True)


if __name__ == "__main__":
    run_checks("test_rule_book", [every_rule_is_kept])
