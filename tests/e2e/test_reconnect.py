"""The client against a game server that restarts, pauses, goes away or
falls over again and again: it notices, says so, and connects again by
itself, waiting longer each time an attempt fails, unless the player quit or
asked it to stop. The attempts leave the game text alone; the status bar
says where they stand.

    test_reconnect.py /path/to/tessel

The server is the demo world in a process of its own (so it can be paused
with SIGSTOP and started again on the same port with the same key), or the
scripted server for a crash loop.
"""
import os
import re
import signal
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

from harness import Client, contains_in_order, run_checks  # noqa: E402
from karthem_server import ScriptedServer, call, reset, send, wait  # noqa: E402
from test_demo_world import DemoServer  # noqa: E402
from test_playable import Window  # noqa: E402

BINARY = sys.argv[1] if len(sys.argv) > 1 else "tessel"
PROMPT = "By what name are you known?"
RECONNECTING = "Connection lost. Reconnecting in "
STAMP = r"\[\d\d:\d\d:\d\d\] "
COUNTDOWN = re.compile(r"Reconnecting in (\d+) s \(attempt (\d+)\)")


def status_bar(client):
    """What the status bar says (and reads to a screen reader), from the
    panels seam; "" before it is written."""
    try:
        with open(os.path.join(client.home, ".Karthem", "test_panels.txt"), encoding="latin-1") as f:
            for line in f:
                if line.startswith("status_bar "):
                    return line.split(" | ", 1)[1].rstrip("\n")
    except (FileNotFoundError, IndexError):
        pass
    return ""


def wait_for_status(client, test, timeout=20.0):
    """Waits until test(status bar text) is true; returns the text."""
    deadline = time.monotonic() + timeout
    text = ""
    while time.monotonic() < deadline:
        text = status_bar(client)
        if test(text):
            return text
        time.sleep(0.02)
    raise AssertionError(f"status bar never matched within {timeout}s; it says {text!r}")


def countdown(text):
    """(seconds left, attempt) of a countdown the status bar shows, else None."""
    m = COUNTDOWN.match(text)
    return (int(m.group(1)), int(m.group(2))) if m else None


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
                                            "again.", PROMPT]), text
            # The loss and the return carry the time; the attempts that
            # failed while the world was down left no line.
            assert re.search(STAMP + r"Connection closed by server\.", text), text
            assert re.search(STAMP + f"Connected to 127\\.0\\.0\\.1, port {world.port} again\\.", text), text
            assert text.count("Connecting to") == 1 and text.count("To log in again") == 1, text
            # The new connection plays as the first did.
            log_in(client, window, "ada", prompts_before=1)
            # After a quit the server's close is the end.
            window.type("quit")
            client.wait_for_display(lambda t: t.count("Connection closed by server.") == 2)
            time.sleep(3)
            text = client.display_text()
            tail = after_last(text, "Connection closed by server.")
            assert RECONNECTING not in tail and "Connecting to" not in tail and "again." not in tail, text
            assert status_bar(client) == "Offline.", status_bar(client)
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
            # Gone for good: the attempts fail without a word in the game
            # text and wait longer each time, as the status bar counts;
            # "//disconnect" ends the countdown, even once the server is back.
            world.server.shut_down()
            client.wait_for_display(RECONNECTING + "2 s")
            lines = client.display_text().count("\n")
            wait_for_status(client, lambda t: (countdown(t) or (0, 0))[1] == 2, timeout=30)
            assert client.display_text().count("\n") == lines, client.display_text()
            window.type("//disconnect")
            client.wait_for_display("Disconnecting.")
            wait_for_status(client, lambda t: t.startswith("Offline"))
            world.restart()
            time.sleep(5)
            text = client.display_text()
            assert "Connecting to" not in after_last(text, "Disconnecting."), text
            assert text.count(PROMPT) == 1, text
            window.type("connect")
            log_in(client, window, "cal", prompts_before=1)

            # "connect" and Enter during a countdown connect at once, long
            # before the countdown would have. Each round waits for a
            # countdown of its own: the status bar shows only the present one.
            for prompts, keys in ((2, "connect"), (3, "")):
                world.server.shut_down()
                # Two attempts in a row have failed: several seconds to go.
                wait_for_status(client, lambda t: (countdown(t) or (0, 0))[0] >= 6, timeout=60)
                world.restart()
                left, attempt = countdown(status_bar(client)) or (0, 0)
                assert left >= 4, status_bar(client)
                typed = time.monotonic()
                window.type(keys)
                client.wait_for_display(lambda t: t.count(PROMPT) == prompts + 1, timeout=20)
                waited = time.monotonic() - typed
                print(f"{keys or 'Enter'!r} with {left} s of attempt {attempt}'s countdown left: "
                      f"connected after {waited:.1f} s")
                assert waited < left - 1, (waited, left)
                log_in(client, window, "cal", prompts_before=prompts)
    finally:
        world.close()


def crash_loop_is_met_with_longer_waits():
    """A server that greets, lets the character in and falls over, again and
    again: the client comes back after ever longer waits (a fifth either
    side of 2, 4, 8, 16 and 30 of the schedule's seconds, here shortened to
    a tenth), each costing the game text a line or two; a connection on
    which the character played long enough starts the waits afresh."""
    greeting = b"Welcome to the loop!\r\n;slogin;Loopy\n;elogin;"
    closed = []

    def life(seconds):
        return [send(greeting), wait(seconds), call(lambda: closed.append(time.monotonic())), reset()]

    nominal = [0.2, 0.4, 0.8, 1.6, 3.0]
    # Five short lives, one that plays past the 1.5 s that make a connection
    # count as working, then short ones again.
    server = ScriptedServer(scenarios=[life(0.2)] * len(nominal) + [life(2.0), life(0.2)])
    env = {"TESSEL_TEST_RECONNECT": "100 1500"}
    statuses = set()
    with server, Client(BINARY, server.port, env=env) as client:
        deadline = time.monotonic() + 40
        while len(server.accepted_at) < len(nominal) + 3 and time.monotonic() < deadline:
            statuses.add(status_bar(client))
            time.sleep(0.02)
        accepted = list(server.accepted_at)
        text = client.display_text()
    assert len(accepted) >= len(nominal) + 3, (accepted, text)
    waits = [accepted[i + 1] - closed[i] for i in range(len(nominal) + 2)]
    print("waits after each fall (s): " + ", ".join(f"{w:.2f}" for w in waits))
    # Each wait within a fifth of its length either side; a little more for
    # the ticks and the connect itself.
    # Once the character had played long enough, the waits start afresh.
    for wait_s, length in zip(waits, nominal + [0.2, 0.4]):
        assert 0.8 * length - 0.02 <= wait_s <= 1.2 * length + 0.3, (waits, nominal)
    # The attempts said one line each, with the time; the full message of a
    # loss came only for the first connection and the one that worked.
    port = server.port
    assert text.count("Connecting to") == 1, text
    assert len(re.findall(STAMP + f"Connected to 127\\.0\\.0\\.1, port {port} again\\.", text)) >= 6, text
    assert text.count("To log in again") == 2, text
    assert any(countdown(s) for s in statuses), statuses
    assert any(s.startswith("Reconnecting to 127.0.0.1") or s.startswith("Connected to") for s in statuses), statuses


if __name__ == "__main__":
    run_checks("test_reconnect", [crash_loop_is_met_with_longer_waits, server_restart_while_playing,
                                  paused_server_is_noticed_and_rejoined, countdown_stops_and_connect_is_at_once])
