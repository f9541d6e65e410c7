"""Desktop screen readers see Tessel: under a session bus of its own, with
the AT-SPI registry, the client is read with pyatspi after logging into the
demo world. The command line and the panels are named, the panels give
their values as text, the game text reads as text that follows the game
(read again after new lines, it has them) and each insertion it announces
carries only the new text, and a button's press action sends its command.

    test_accessibility.py /path/to/tessel
"""
import os
import subprocess
import sys

# pyatspi is Debian's, for the system's Python; under any other interpreter,
# start again with that one, inside a session bus of its own.
SYSTEM_PYTHON = "/usr/bin/python3"
if os.environ.get("TESSEL_A11Y_BUS") != "1":
    env = dict(os.environ, TESSEL_A11Y_BUS="1")
    env.pop("NO_AT_BRIDGE", None)
    sys.exit(subprocess.call(["dbus-run-session", "--", SYSTEM_PYTHON, os.path.abspath(__file__), *sys.argv[1:]],
                             env=env))

import time  # noqa: E402

import pyatspi  # noqa: E402
from gi.repository import GLib  # noqa: E402

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

from harness import Client, run_checks  # noqa: E402
from test_demo_world import DemoServer, log_in_as_ada  # noqa: E402
from test_playable import BINARY, Window  # noqa: E402


def find_application(pid, timeout=30.0):
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        desktop = pyatspi.Registry.getDesktop(0)
        for app in desktop:
            try:
                if app is not None and app.get_process_id() == pid:
                    return app
            except Exception:
                pass
        time.sleep(0.2)
    raise AssertionError("the client never showed up on the accessibility bus")


def walk(node, depth=0, out=None):
    out = [] if out is None else out
    if node is None or depth > 40:
        return out
    out.append(node)
    try:
        for child in node:
            walk(child, depth + 1, out)
    except Exception:
        pass
    return out


def named(nodes, name):
    return [n for n in nodes if n.name == name]


class TextEvents:
    """The insertions and removals an accessible object announces, heard on
    the accessibility bus as a screen reader hears them."""

    def __init__(self, name):
        self.name, self.inserted, self.removed = name, [], []
        pyatspi.Registry.registerEventListener(self.heard, "object:text-changed")

    def heard(self, event):
        try:
            if event.source.name != self.name:
                return
        except Exception:
            return
        (self.inserted if ":insert" in event.type else self.removed).append((event.detail1, event.any_data))

    def wait(self, test, timeout=20.0):
        """Lets events in until test() is true."""
        deadline = time.monotonic() + timeout
        context = GLib.MainContext.default()
        while time.monotonic() < deadline:
            while context.pending():
                context.iteration(False)
            if test():
                return
            time.sleep(0.02)
        raise AssertionError(f"{self.name}: never true; inserted {self.inserted}, removed {self.removed}")


def read_by_a_screen_reader():
    server = DemoServer()
    try:
        with Client(BINARY, server.port) as client:
            window = Window(client.proc.pid)
            log_in_as_ada(client, window)
            app = find_application(client.proc.pid)
            nodes = walk(app)

            # The command line is an editable text with a name.
            command_lines = named(nodes, "Command line")
            assert command_lines, [n.name for n in nodes if n.name]
            assert command_lines[-1].getState().contains(pyatspi.STATE_EDITABLE)

            # The panels are named, with their roles.
            expected = {
                "Game text": "log",
                "Hit points, mana, movement and experience": "panel",
                "Status bar": "status bar",
                "Group": "list",
                "Map": "panel",
                "Map view": "image",
                "Look": "push button",
                "Score": "push button",
                "Journal": "toggle button",
            }
            for name, role in expected.items():
                found = named(nodes, name)
                assert found, f"no accessible named {name!r}; names: {sorted({n.name for n in nodes if n.name})}"
                assert role in [n.getRoleName() for n in found], (name, [n.getRoleName() for n in found])

            # The panels give their values, not only their names.
            def text_of(name):
                return named(nodes, name)[0].queryText().getText(0, -1)
            assert "hit points 40 of 40, mana 20 of 20" in text_of("Hit points, mana, movement and experience")
            assert "Exits: north, east, west, down" in text_of("Map"), text_of("Map")
            assert "percent" in text_of("Group"), text_of("Group")
            # The sky: what the server's sky state shows (Lantern Square is
            # outdoors, its sky clear), not the panel's standing hint; the
            # status bar has the time of day.
            assert text_of("Sky and time of day") == "The sky is clear.", text_of("Sky and time of day")
            times = ("Night", "Dawn", "Morning", "Afternoon", "Evening")
            assert any(when in text_of("Status bar") for when in times), text_of("Status bar")

            # The game text reads as text that follows the game: read again
            # after new lines it has them, and the insertions it announced
            # meanwhile carry the new text only.
            events = TextEvents("Game text")
            game_text = named(nodes, "Game text")[0].queryText()
            before = game_text.getText(0, -1)
            assert "Lantern Square" in before and "Paper lanterns sway" in before, before
            window.type("score")
            events.wait(lambda: any("level 1 wanderer" in text for _, text in events.inserted))
            after = game_text.getText(0, -1)
            assert "level 1 wanderer" in after, after
            assert game_text.characterCount == len(after)
            assert not events.removed, events.removed
            new = "".join(text for _, text in events.inserted)
            assert after == before + new, (before, events.inserted, after)
            assert events.inserted[0][0] == len(before), events.inserted
            assert not any("Paper lanterns sway" in text for _, text in events.inserted), events.inserted

            # A button's press action sends its command, as a click does.
            look = [n for n in named(nodes, "Look") if n.getRoleName() == "push button"][0]
            action = look.queryAction()
            assert action.nActions == 1 and action.getName(0) == "press"
            before = client.display_text().count("Paper lanterns sway")
            action.doAction(0)
            client.wait_for_display(lambda t: t.count("Paper lanterns sway") > before)

            # The command line still takes typing with all this attached.
            window.type("score")
            client.wait_for_display(lambda t: t.count("level 1 wanderer") >= 2)
    finally:
        server.stop()


if __name__ == "__main__":
    run_checks("test_accessibility", [read_by_a_screen_reader])
