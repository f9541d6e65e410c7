"""The client under a real window manager (openbox on a screen of its own):
the main window opens centred and wholly inside the work area on a desktop
screen and on a 1366 x 768 laptop screen, comes back where the player left
it (maximised too), is moved and shrunk onto a screen smaller than the one
it was on, and not one GTK complaint reaches the terminal meanwhile, nor
while playing the demo world with its channel tabs, popup windows and the
exit question; nor does the sound library's probing for sound servers.
Typing while the undocked map's window or a popup window is active reaches
the command line.

    test_window_manager.py /path/to/tessel

Set TESSEL_SHOTS to a folder to keep screenshots of the placements.
"""
import contextlib
import os
import re
import shutil
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

from harness import Client, free_closed_port, run_checks  # noqa: E402
from test_playable import BINARY  # noqa: E402
from window_manager import Desktop, toolkit_complaints  # noqa: E402

PANEL = 24  # the top of the screen a desktop panel keeps


def inside(rect, area):
    x, y, w, h = rect
    ax, ay, aw, ah = area
    return ax <= x and ay <= y and x + w <= ax + aw and y + h <= ay + ah


def near(a, b, slack=1):
    return all(abs(p - q) <= slack for p, q in zip(a, b))


class Player:
    """One client at a time on the desktop's screen, with a HOME that
    outlives it so the next start finds what this one saved."""

    def __init__(self, desk):
        self.desk = desk
        self.home = tempfile.mkdtemp(prefix="tessel_home_")
        self.client = None
        self.wid = None

    @contextlib.contextmanager
    def running(self, *args):
        saved = os.environ.get("DISPLAY")
        os.environ["DISPLAY"] = self.desk.display
        try:
            self.client = Client(BINARY, free_closed_port(), home=self.home, args=args).start()
        finally:
            os.environ["DISPLAY"] = saved if saved is not None else ""
        try:
            self.wid = self.desk.main_window(self.client.proc.pid)
            yield self
        finally:
            status = self.client.stop()
            output = self.output()
            assert status == 0, (status, output)
            complaints = toolkit_complaints(output)
            assert not complaints, "\n".join(complaints)
            # The sound library's probing for sound servers stays off the terminal.
            probing = [line for line in output.splitlines() if re.search(r"jack|alsa|portaudio", line, re.I)]
            assert not probing, "\n".join(probing)

    def output(self):
        with open(os.path.join(self.home, "client_output.txt"), encoding="latin-1") as f:
            return f.read()

    def settled(self):
        return self.desk.settled_rect(self.wid)

    def saved_window(self):
        with open(os.path.join(self.home, ".Karthem", "karthem.cfg"), encoding="latin-1") as f:
            text = f.read()
        values = [re.search(rf"<main_window_{key}>(-?\d+)</main_window_{key}>", text)
                  for key in ("x", "y", "width", "height", "maximized")]
        assert None not in values, text
        return tuple(int(v.group(1)) for v in values)

    def write_saved_window(self, x, y, width, height):
        folder = os.path.join(self.home, ".Karthem")
        os.makedirs(folder, exist_ok=True)
        with open(os.path.join(folder, "karthem.cfg"), "w") as f:
            f.write('<?xml version="1.0" encoding="ISO-8859-1"?>\n<system_config_list>\n'
                    f"  <main_window_x>{x}</main_window_x>\n  <main_window_y>{y}</main_window_y>\n"
                    f"  <main_window_width>{width}</main_window_width>\n"
                    f"  <main_window_height>{height}</main_window_height>\n"
                    "  <system_audio_enable>0</system_audio_enable>\n</system_config_list>\n")

    def remove(self):
        shutil.rmtree(self.home, ignore_errors=True)


def shot(desk, name):
    folder = os.environ.get("TESSEL_SHOTS")
    if folder:
        os.makedirs(folder, exist_ok=True)
        desk.screenshot(os.path.join(folder, name + ".png"))


def wait_for(test, what, timeout=10.0):
    deadline = time.monotonic() + timeout
    while not test():
        assert time.monotonic() < deadline, what
        time.sleep(0.05)


def centred_in(rect, area):
    x, y, w, h = rect
    ax, ay, aw, ah = area
    return abs((x - ax) - (ax + aw - x - w)) <= 1 and abs((y - ay) - (ay + ah - y - h)) <= 1


def first_start_is_centred(player, area, shot_name):
    """On the first start: the default size, centred in the work area."""
    rect = player.settled()
    assert rect[2:] == (984, 728), rect
    assert inside(rect, area) and centred_in(rect, area), (rect, area)
    shot(player.desk, shot_name)
    return rect


def desktop_screen_first_start_and_the_way_back():
    with Desktop(1280, 1024, top_margin=PANEL) as desk:
        area = desk.work_area()
        player = Player(desk)
        try:
            with player.running():
                rect = first_start_is_centred(player, area, "desktop_1280x1024_first_start")
                # The player moves and shrinks it.
                desk.run("xdotool", "windowmove", player.wid, "40", "70")
                desk.run("xdotool", "windowsize", player.wid, "800", "560")
                wait_for(lambda: desk.outer_rect(player.wid)[2] < 984, "the window did not shrink")
                moved = player.settled()
                assert moved != rect and inside(moved, area), moved
            assert player.saved_window() == moved + (0,)
            # Where it was left.
            with player.running():
                assert near(player.settled(), moved), (player.settled(), moved)
                # Maximised, then ended.
                desk.run("wmctrl", "-i", "-r", player.wid, "-b", "add,maximized_vert,maximized_horz")
                wait_for(lambda: desk.maximized(player.wid), "the window was not maximised")
                player.settled()
            # The maximised state comes back, and the place to return to.
            assert player.saved_window() == moved + (1,), player.saved_window()
            with player.running():
                wait_for(lambda: desk.maximized(player.wid), "the window did not start maximised")
                assert near(player.settled(), area), (player.settled(), area)
                desk.run("wmctrl", "-i", "-r", player.wid, "-b", "remove,maximized_vert,maximized_horz")
                wait_for(lambda: not desk.maximized(player.wid), "the window stayed maximised")
                assert near(player.settled(), moved), (player.settled(), moved)
            assert player.saved_window() == moved + (0,)
        finally:
            player.remove()


def laptop_screen_first_start_and_a_smaller_screen():
    with Desktop(1366, 768, top_margin=PANEL) as desk:
        area = desk.work_area()
        player = Player(desk)
        try:
            with player.running():
                first_start_is_centred(player, area, "laptop_1366x768_first_start")
            # Last time it was larger than this screen, and beyond its corner.
            player.write_saved_window(1500, 900, 1600, 1100)
            with player.running():
                rect = player.settled()
                assert inside(rect, area), (rect, area)
                assert rect[2:] == area[2:], (rect, area)
                shot(desk, "laptop_1366x768_from_a_larger_screen")
        finally:
            player.remove()


CHARACTER = """<single_config>
  <name>Ada</name>
  <channel_window_enable>1</channel_window_enable>
</single_config>
"""


def demo_world_with_tabs_popups_and_the_exit_question():
    """Every kind of window the client opens, under the window manager."""
    with Desktop(1366, 768, top_margin=PANEL) as desk:
        player = Player(desk)
        os.makedirs(os.path.join(player.home, ".Karthem", "char_configs"))
        with open(os.path.join(player.home, ".Karthem", "char_configs", "Ada.cfg"), "w") as f:
            f.write(CHARACTER)

        def typed(text):
            desk.run("xdotool", "windowfocus", "--sync", player.wid)
            desk.run("xdotool", "type", "--delay", "30", "--", text)
            desk.run("xdotool", "key", "Return")

        def shown(title):
            return desk.run("xdotool", "search", "--onlyvisible", "--name", f"^{re.escape(title)}$").split()

        try:
            with player.running("--demo"):
                client = player.client
                client.wait_for_display("By what name are you known?", timeout=30)
                typed("ada")
                client.wait_for_display("Password:")
                typed("a secret word")
                client.wait_for_display("Lantern Square")
                typed("gossip hello")
                client.wait_for_display("Ada: hello")
                # Both popup windows, from their menu shortcuts.
                desk.run("xdotool", "key", "--delay", "200", "ctrl+1", "ctrl+2")
                wait_for(lambda: shown("Score Sheet") and shown("Journal"), "the popups did not open")
                # The window shrunk to almost nothing and back.
                desk.run("xdotool", "windowsize", "--sync", player.wid, "450", "40")
                player.settled()
                desk.run("xdotool", "windowsize", "--sync", player.wid, "1000", "700")
                player.settled()
                shot(desk, "demo_world_1366x768")
                # The close box asks first.
                desk.run("wmctrl", "-i", "-c", player.wid)
                wait_for(lambda: shown("Logoff Warning"), "the exit question did not appear")
                shot(desk, "demo_world_exit_question")
                desk.run("xdotool", "key", "Escape")
                wait_for(lambda: not shown("Logoff Warning"), "the exit question stayed")
        finally:
            player.remove()


def aliases_dialog_from_the_keyboard():
    """Preferences / Aliases... and its editor, worked with the keyboard alone
    under the window manager; the alias made there works at once."""
    with Desktop(1366, 768, top_margin=PANEL) as desk:
        player = Player(desk)

        def shown(title):
            return desk.run("xdotool", "search", "--onlyvisible", "--name", f"^{re.escape(title)}$").split()

        def keys(*names):
            desk.run("xdotool", "key", "--delay", "150", *names)

        def typed(text, enter=True):
            desk.run("xdotool", "type", "--delay", "30", "--", text)
            if enter:
                keys("Return")

        try:
            with player.running("--demo"):
                client = player.client
                client.wait_for_display("By what name are you known?", timeout=30)
                desk.run("xdotool", "windowfocus", "--sync", player.wid)
                typed("ada")
                client.wait_for_display("Password:")
                typed("a secret word")
                client.wait_for_display("Lantern Square")
                keys("alt+p", "a")
                wait_for(lambda: shown("Aliases"), "the Aliases dialog did not open")
                keys("alt+a")
                wait_for(lambda: shown("Add an Alias"), "the editor did not open")
                typed("kr", enter=False)
                keys("Tab")
                typed("kill $*")
                wait_for(lambda: not shown("Add an Alias"), "the editor stayed open")
                shot(desk, "aliases_dialog")
                keys("Escape")
                wait_for(lambda: not shown("Aliases"), "the Aliases dialog stayed open")
                desk.run("xdotool", "windowfocus", "--sync", player.wid)
                typed("kr rat")
                client.wait_for_display(">kill rat<")
                client.wait_for_display("You see no rat here.")
            saved = open(os.path.join(player.home, ".Karthem", "char_configs", "Ada.cfg"), encoding="latin-1").read()
            assert "<name>kr</name>" in saved and "<text>kill $*</text>" in saved, saved
        finally:
            player.remove()


MAP_UNDOCKED = """<single_config>
  <name>Ada</name>
  <automap_display>1</automap_display>
  <automap_docked>0</automap_docked>
</single_config>
"""


def typing_in_the_map_and_a_popup_reaches_the_command_line():
    """With the undocked map's window or a popup window active, what the
    player types (capitals and Enter too) reaches the command line whole,
    and the keyboard goes back there."""
    with Desktop(1366, 768, top_margin=PANEL) as desk:
        player = Player(desk)
        os.makedirs(os.path.join(player.home, ".Karthem", "char_configs"))
        with open(os.path.join(player.home, ".Karthem", "char_configs", "Ada.cfg"), "w") as f:
            f.write(MAP_UNDOCKED)

        def shown(title):
            return desk.run("xdotool", "search", "--onlyvisible", "--name", f"^{re.escape(title)}$").split()

        def typed(text):
            desk.run("xdotool", "type", "--delay", "30", "--", text)
            desk.run("xdotool", "key", "Return")

        try:
            with player.running("--demo"):
                client = player.client
                client.wait_for_display("By what name are you known?", timeout=30)
                desk.run("xdotool", "windowfocus", "--sync", player.wid)
                typed("ada")
                client.wait_for_display("Password:")
                typed("a secret word")
                client.wait_for_display("Lantern Square")
                wait_for(lambda: shown("Karthem Map"), "the undocked map did not open")
                desk.run("xdotool", "windowactivate", "--sync", player.wid)
                desk.run("xdotool", "key", "ctrl+1")
                wait_for(lambda: shown("Journal"), "the popup did not open")
                places = (("Journal", "Said In A Popup"), ("Karthem Map", "From The Map, 1 2 3!"))
                for count, (title, words) in enumerate(places, 1):
                    window = shown(title)[0]
                    desk.run("xdotool", "windowactivate", "--sync", window)
                    wait_for(lambda: desk.run("xdotool", "getactivewindow").strip() == window,
                             f"{title} never became active")
                    typed(f"gossip {words}")
                    client.wait_for_display(f"Ada: {words}")
                    # The keyboard is back in the main window: the next line needs no click.
                    wait_for(lambda: desk.run("xdotool", "getactivewindow").strip() == player.wid,
                             f"typing in {title} left the keyboard there")
                    typed("gossip and then")
                    client.wait_for_display(lambda t, count=count: t.count("Ada: and then") == count)
        finally:
            player.remove()


if __name__ == "__main__":
    run_checks("test_window_manager", [desktop_screen_first_start_and_the_way_back,
                                       laptop_screen_first_start_and_a_smaller_screen,
                                       demo_world_with_tabs_popups_and_the_exit_question,
                                       aliases_dialog_from_the_keyboard,
                                       typing_in_the_map_and_a_popup_reaches_the_command_line])
