"""A hostile server against the real client: a storm of about 3,000 tags of
every name the client knows (and some it does not), whose data is empty,
blank, control and high bytes, over-long, cut off and extreme numbers. The
fuzz targets run without the toolkit; this storm reaches the toolkit's
menus, windows and labels. Afterwards the client must still be running, a
typed command must reach the server, no toolkit assertion may have fired,
and //quit must end it cleanly.

    test_hostile_tags.py /path/to/tessel
"""
import os
import random
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

from harness import run_checks  # noqa: E402
from test_playable import Game  # noqa: E402

TAG_NAMES = ["login", "map", "walkfail", "dirs", "areaname", "combat", "ncombat", "uuid", "enemyhp", "group",
             "xpp", "event", "hp", "sound", "bclear", "window_create", "append", "unappend", "chdiv", "chudiv",
             "divert", "undivert", "config", "skystate", "icons"] + \
            [f"b{i}" for i in range(0, 14)] + [f"bf{i}" for i in range(0, 14)] + \
            ["", " ", "b", "bf", "b-1", "b99999999999", "unknown", "x" * 63, "y" * 200]

NUMBERS = ["0", "-1", "+", "-", "2147483647", "-2147483648", "99999999999999999999", "-99999999999999999999",
           "1000000000", "-1000000000", "0x10", "1e9", "007"]

WORDS = ["automap", "hint_buttons", "fkey_buttons", "status_bar", "popup_buttons", "main_window", "input_window",
         "direction_buttons", "exp_bar", "enable", "disable", "flash", "on", "off", "noscroll", "nowrap",
         "menuonly", "logoff", "tspong", "newcreate", "colorflash", "world/door", "../../etc/passwd", "/abs",
         "Score", "(all)", "Zap\tCtrl+J", "R&D", "&", "_", "%s%n%x", "\\"]


def hostile_piece(rng):
    """One hostile shape, as bytes without the tag framing's semicolon."""
    kind = rng.randrange(9)
    if kind == 0:
        return b""
    if kind == 1:
        return b" " * rng.randrange(1, 50) + b"\t\n" * rng.randrange(3)
    if kind == 2:
        return bytes(rng.choice([c for c in range(32) if c != 0]) for _ in range(rng.randrange(1, 20)))
    if kind == 3:
        return bytes(rng.randrange(128, 256) for _ in range(rng.randrange(1, 30)))
    if kind == 4:
        return bytes([rng.randrange(32, 127)]) * rng.choice([399, 400, 401, 1200, 6000, 15000])
    if kind == 5:
        return " ".join(rng.choice(NUMBERS) for _ in range(rng.randrange(1, 10))).encode("latin-1")
    if kind == 6:
        return rng.choice(WORDS).encode("latin-1")
    if kind == 7:
        return "\n".join(rng.choice(WORDS + NUMBERS) for _ in range(rng.randrange(1, 7))).encode("latin-1")
    return bytes(rng.randrange(1, 256) for _ in range(rng.randrange(1, 80))).replace(b";", b"")


def number(rng):
    return rng.choice(NUMBERS).encode("latin-1") if rng.randrange(3) else hostile_piece(rng)


def numbers(rng, n):
    return b" ".join(number(rng) for _ in range(n))


def structured_data(name, rng):
    """Data shaped like what the tag expects, each field a hostile shape."""
    piece = lambda: hostile_piece(rng)  # noqa: E731
    if name == "window_create":
        return b"\n".join([piece(), piece(), numbers(rng, 2), piece(), piece()])
    if name == "group":
        return b"\n".join(numbers(rng, 6) + b" " + rng.choice([b"", b"-", b"."]) + piece()
                          for _ in range(rng.randrange(1, 6)))
    if name in ("hp", "xpp"):
        return numbers(rng, 8)
    if name == "enemyhp":
        return number(rng) + b" " + piece()
    if name == "skystate":
        return rng.choice([b"101", b"1x1", b"", b"111"]) + b" " + numbers(rng, 2) + b" " + piece()
    if name == "dirs":
        return rng.choice([b"on ", b"off ", b""]) + bytes(rng.randrange(256) or 1 for _ in range(2))
    if name == "config":
        return rng.choice(WORDS).encode("latin-1") + b" " + rng.choice(WORDS).encode("latin-1")
    if name.startswith("b") and name != "bclear":
        return piece() + b"\n" + piece()
    if name == "map":
        return rng.choice(b"ABCDEFGH@").to_bytes(1, "big") + b"\n".join(piece() for _ in range(rng.randrange(60)))
    return piece()


def hostile_data(name, rng):
    if rng.randrange(5) < 3:
        data = structured_data(name, rng)
    else:
        parts = [hostile_piece(rng) for _ in range(rng.randrange(1, 4))]
        data = rng.choice([b"", b" ", b"\n", b"\t"]).join(parts)
    return data.replace(b";", b",")


def storm(count, seed=23):
    """`count` tags, most of them whole, some cut off or bare, with text between."""
    rng = random.Random(seed)
    out = bytearray()
    for i in range(count):
        text_name = rng.choice(TAG_NAMES)
        name = text_name.encode("latin-1")
        shape = rng.randrange(20)
        if shape == 0:
            out += b";t" + name + b";"
        elif shape == 1:
            # Cut off: the end tag never comes; the next tag's start ends it.
            out += b";s" + name + b";" + hostile_data(text_name, rng)
        else:
            out += b";s" + name + b";" + hostile_data(text_name, rng) + b";e" + name + b";"
        if rng.randrange(8) == 0:
            out += rng.choice([b"plain text\r\n", b"\x1b[1;31mred\x1b[0m\r\n", b";;doubled;;\r\n",
                               bytes(rng.randrange(128, 255) for _ in range(20)) + b"\r\n"])
    # Whatever the storm left open, the server goes back to plain text.
    return bytes(out) + b";e;\r\n;tundivert;;tchudiv;\r\nThe storm is over.\r\n"


def client_survives_a_storm_of_hostile_tags():
    with Game() as game:
        game.connected()
        log_path = os.path.join(game.home, "storm_debug.txt")
        game.type("//debugfile " + log_path)
        game.wait_display("Debug logfile changed.")
        game.login("Mira")
        game.push(storm(3000))
        game.wait_display("The storm is over.", timeout=60)
        time.sleep(0.5)
        assert game.client.proc.poll() is None, "the client ended"

        # A typed command still reaches the server (whatever the storm made
        # the client send meanwhile comes before it).
        game.type("look")
        deadline = time.monotonic() + 20
        while game.next_line(timeout=20) != "look":
            assert time.monotonic() < deadline, "the typed command never reached the server"

        with open(log_path, "rb") as f:
            log = f.read().decode("latin-1")
        assert "assertion" not in log, [line for line in log.splitlines() if "assertion" in line][:5]
        game.type("//quit")
        assert game.client.proc.wait(timeout=20) == 0

        # Every character file written holds only what its reader takes.
        folder = os.path.join(game.home, ".Karthem", "char_configs")
        names = os.listdir(folder)
        assert names, "no character file was written"
        for name in names:
            with open(os.path.join(folder, name), "rb") as f:
                content = f.read()
            bad = sorted({b for b in content if (b < 32 or b > 126) and b != 10})
            assert not bad, (name, bad)


if __name__ == "__main__":
    run_checks("test_hostile_tags", [client_survives_a_storm_of_hostile_tags])
