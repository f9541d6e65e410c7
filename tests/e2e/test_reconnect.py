"""The client against a game server that restarts, pauses or goes away: it
notices, says so, and connects again by itself, unless the player quit or
asked it to stop.

    test_reconnect.py /path/to/tessel

The server is the demo world in a process of its own (so it can be paused
with SIGSTOP and started again on the same port with the same key).
"""
import os
import signal
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

from harness import Client, contains_in_order, run_checks  # noqa: E402
from test_demo_world import DemoServer  # noqa: E402
from test_playable import Window  # noqa: E402

BINARY = sys.argv[1] if len(sys.argv) > 1 else "tessel"
PROMPT = "By what name are you known?"
RECONNECTING = "Connection lost. Reconnecting in "


def system_file(home, values):
    """A karthem.cfg with these system values, before the client starts."""
    folder = os.path.join(home, ".Karthem")
    os.makedirs(folder, exist_ok=True)
    with open(os.path.join(folder, "karthem.cfg"), "w") as f:
        f.write('<?xml version="1.0" encoding="ISO-8859-1"?>\n<system_config_list>\n')
        for key, value in values.items():
            f.write(f"  <{key}>{value}</{key}>\n")
        f.write("</system_config_list>\n")


def log_in(client, window, name, prompts_before=0):
    """Answers the demo world's prompts; returns when the character plays."""
    client.wait_for_display(lambda text: text.count(PROMPT) > prompts_before, timeout=30)
    window.type(name)
    client.wait_for_display(lambda text: text.count("Password:") > prompts_before)
    window.type("secret")
    window.wait_title(f"Karthem - Player {name.capitalize()}", timeout=15)


def after_last(text, marker):
    """The text after the last occurrence of marker."""
    return text[text.rindex(marker) + len(marker):]


class World:
    """The demo world, restartable on its port with its key."""

    def __init__(self, host=None):
        self.keys = tempfile.TemporaryDirectory()
        self.host = host
        self.server = DemoServer(key_dir=self.keys.name, host=host)
        self.port = self.server.port

    def restart(self):
        self.server.stop()
        self.server = DemoServer(port=self.port, key_dir=self.keys.name, host=self.host)

    def close(self):
        self.server.stop()
        self.keys.cleanup()


def server_restart_while_playing():
    world = World()
    try:
        with Client(BINARY, world.port) as client:
            window = Window(client.proc.pid)
            log_in(client, window, "ada")
            client.wait_for_display("Lantern Square")
            # An orderly shutdown while playing is how a restart looks.
            world.server.shut_down()
            client.wait_for_display(RECONNECTING + "2 s")
            window.wait_title("Karthem")
            world.restart()
            text = client.wait_for_display(lambda t: t.count(PROMPT) == 2, timeout=40)
            assert contains_in_order(text, ["Lantern Square", "Connection closed by server.", RECONNECTING,
                                            "Connecting to 127.0.0.1", PROMPT]), text
            # The new connection plays as the first did.
            log_in(client, window, "ada", prompts_before=1)
            # After a quit the server's close is the end.
            window.type("quit")
            client.wait_for_display(lambda t: t.count("Connection closed by server.") == 2)
            time.sleep(3)
            text = client.display_text()
            tail = after_last(text, "Connection closed by server.")
            assert RECONNECTING not in tail and "Connecting to" not in tail, text
    finally:
        world.close()


def paused_server_is_noticed_and_rejoined():
    world = World()
    home = tempfile.mkdtemp(prefix="tessel_home_")
    system_file(home, {"dead_link_seconds": 3})
    try:
        with Client(BINARY, world.port, home=home) as client:
            window = Window(client.proc.pid)
            log_in(client, window, "bea")
            client.wait_for_display("Lantern Square")
            world.server.proc.send_signal(signal.SIGSTOP)
            paused = time.monotonic()
            client.wait_for_display("Connection to server lost.", timeout=20)
            noticed = time.monotonic() - paused
            print(f"paused server noticed after {noticed:.1f} s (dead-link time 3 s)")
            # Within the dead-link time and a little for the ticks and the probe.
            assert noticed < 6, noticed
            client.wait_for_display(RECONNECTING)
            world.server.proc.send_signal(signal.SIGCONT)
            text = client.wait_for_display(lambda t: t.count(PROMPT) == 2, timeout=40)
            assert contains_in_order(text, ["Lantern Square", "Connection to server lost.", RECONNECTING, PROMPT])
    finally:
        world.close()


def countdown_stops_and_connect_is_at_once():
    world = World()
    try:
        with Client(BINARY, world.port) as client:
            window = Window(client.proc.pid)
            log_in(client, window, "cal")
            # Gone for good: the attempts fail and wait longer each time;
            # "//disconnect" ends the countdown, even once the server is back.
            world.server.shut_down()
            client.wait_for_display(RECONNECTING + "4 s", timeout=30)
            window.type("//disconnect")
            client.wait_for_display("Disconnecting.")
            world.restart()
            time.sleep(5)
            text = client.display_text()
            assert "Connecting to" not in after_last(text, "Disconnecting."), text
            assert text.count(PROMPT) == 1, text
            window.type("connect")
            log_in(client, window, "cal", prompts_before=1)

            # "connect" and Enter during a countdown connect at once, long
            # before the countdown would have.
            for prompts, keys in ((2, "connect"), (3, "")):
                world.server.shut_down()
                client.wait_for_display(RECONNECTING + "8 s", timeout=40)
                shown = time.monotonic()
                world.restart()
                window.type(keys)
                client.wait_for_display(lambda t: t.count(PROMPT) == prompts + 1, timeout=20)
                waited = time.monotonic() - shown
                print(f"{keys or 'Enter'!r} during an 8 s countdown: connected after {waited:.1f} s")
                assert waited < 7, waited
                log_in(client, window, "cal", prompts_before=prompts)
    finally:
        world.close()


if __name__ == "__main__":
    run_checks("test_reconnect", [server_restart_while_playing, paused_server_is_noticed_and_rejoined,
                                  countdown_stops_and_connect_is_at_once])
