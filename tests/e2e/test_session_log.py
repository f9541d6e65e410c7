"""Session logs end to end: the demo world's lines in the day's log with their
colours; a log that is still valid HTML, holding everything up to the last
second, after the client is killed with SIGKILL; and a logs folder that
cannot be written, which costs one message and nothing else.

    test_session_log.py /path/to/tessel

Logs are read with Python's html.parser, which checks that every element is
closed in order and gives the text a browser shows.
"""
import glob
import html.parser
import os
import re
import shutil
import signal
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

from harness import Client, run_checks  # noqa: E402
from test_demo_world import DemoServer, log_in_as_ada  # noqa: E402
from test_playable import BINARY, Game, Window, tag  # noqa: E402

ESCAPE = re.compile("\x1b\\[[0-9;]*m")


class LogReader(html.parser.HTMLParser):
    """One session log: its nesting checked, the text of its <pre> blocks
    split into the game's and the client's own, each run of game text with
    its colour class."""

    VOID = {"meta"}
    MAY_STAY_OPEN = {"html", "body"}  # their end tags are optional in HTML

    def __init__(self, path):
        super().__init__(convert_charrefs=True)
        self.stack, self.errors = [], []
        self.game, self.client, self.runs = "", "", []
        self.after_pre = False
        with open(path, encoding="latin-1") as f:
            self.source = f.read()
        self.feed(self.source)
        self.close()
        left = [name for name, _ in self.stack if name not in self.MAY_STAY_OPEN]
        if left:
            self.errors.append(f"left open at the end: {left}")

    def handle_starttag(self, name, attrs):
        self.after_pre = name == "pre"
        if name not in self.VOID:
            self.stack.append((name, dict(attrs).get("class")))

    def handle_endtag(self, name):
        self.after_pre = False
        if not self.stack or self.stack[-1][0] != name:
            self.errors.append(f"</{name}> closes {self.stack[-1:]} at {self.getpos()}")
            return
        self.stack.pop()

    def handle_data(self, data):
        if self.after_pre and data.startswith("\n"):
            data = data[1:]  # a line feed right after <pre> is not shown
        self.after_pre = False
        if not any(name == "pre" for name, _ in self.stack):
            return
        classes = [cls for name, cls in self.stack if name == "span"]
        if "client" in classes:
            self.client += data
        else:
            self.game += data
            # Text in the display's own colour is written without a span.
            colours = [cls for cls in classes if cls != "popup"]
            self.runs.append((colours[-1] if colours else "white", data))

    def class_of(self, text):
        """The colour class of the run holding `text`."""
        for cls, data in self.runs:
            if text in data:
                return cls
        raise AssertionError(f"{text!r} is in no run of the log: {self.runs}")


def today():
    return time.strftime("%Y-%m-%d")


def log_path(home, name):
    return os.path.join(home, ".Karthem", "logs", f"{name}-{today()}.html")


def wait_for_log(home, name, text, timeout=10.0):
    """Waits until the log holds `text` and returns it read."""
    path = log_path(home, name)
    deadline = time.monotonic() + timeout
    while True:
        if os.path.exists(path):
            log = LogReader(path)
            if text in log.game:
                return log
        if time.monotonic() > deadline:
            shown = open(path, encoding="latin-1").read() if os.path.exists(path) else "(no file)"
            raise AssertionError(f"{path} never held {text!r}:\n{shown[-2000:]}")
        time.sleep(0.05)


def plain(sent):
    """What the server sent, as the display shows it: no colour codes, no
    carriage returns, no tags."""
    text = sent.decode("latin-1")
    text = re.sub(r";s(\w+);.*?;e\1;", "", text, flags=re.S)
    return ESCAPE.sub("", text).replace("\r", "")


def demo_world_lines_keep_their_colours():
    server = DemoServer()
    try:
        with Client(BINARY, server.port) as client:
            window = Window(client.proc.pid)
            log_in_as_ada(client, window)
            window.type("score")
            client.wait_for_display("Experience:")
            log = wait_for_log(client.home, "Ada", "Experience:")
            assert not log.errors, log.errors
            assert log.class_of("Welcome to Karthem, Ada.") == "byellow", log.runs
            assert log.class_of("Lantern Square") == "bcyan", log.runs
            assert log.class_of("[Exits: ") == "green", log.runs
            assert log.class_of("Paper lanterns sway") == "white", log.runs
            assert ">score<" in log.game, log.game
            # Before the login: the server's file, with the name typed and not the password.
            before = LogReader(log_path(client.home, "127.0.0.1"))
            assert not before.errors, before.errors
            assert "By what name are you known?" in before.game and "ada" in before.game, before.game
            assert "Connecting to 127.0.0.1, port " in before.client, before.client
            for path in glob.glob(os.path.join(client.home, ".Karthem", "logs", "*")):
                assert "a secret word" not in open(path, encoding="latin-1").read(), path
    finally:
        server.stop()


def killed_client_leaves_valid_html_up_to_the_last_second():
    with Game() as game:
        game.connected()
        before_login = b"\x1b[1m\x1b[33mWelcome to the test world.\x1b[0m\r\nYour name?\r\n"
        game.push(before_login)
        game.wait_display("Your name?")
        first = (b"\x1b[1m\x1b[31mThe troll <Grok> hits you & laughs.\x1b[0m\r\n"
                 b"\x1b[32mYou feel better.\x1b[37m\r\n"
                 b"\r\n"
                 b"\tIndented, a \x1b[2m\x1b[34mdim blue\x1b[0m word.\r\n")
        game.push(tag("login", "Bob") + first)
        game.wait_display("dim blue word.")
        # Everything shown more than a second ago is in the file...
        second = b"".join(b"\x1b[36mline %d of the second batch\x1b[0m\r\n" % i for i in range(200))
        game.push(second)
        game.wait_display("line 199 of the second batch")
        time.sleep(1.0)
        # ...and what comes just before the kill may or may not be.
        last = b"\x1b[35mthe very last line\x1b[0m\r\n"
        game.push(last)
        game.wait_display("the very last line")
        game.client.proc.send_signal(signal.SIGKILL)
        game.client.proc.wait()

        before = LogReader(log_path(game.home, "127.0.0.1"))
        bob = LogReader(log_path(game.home, "Bob"))
        for log in (before, bob):
            assert not log.errors, log.errors
        # Before the login, the game's text and the client's own, apart.
        assert before.game == plain(before_login), (before.game, plain(before_login))
        assert "Connecting to 127.0.0.1, port " in before.client, before.client
        expected = plain(first + second)
        assert bob.game.startswith(expected), (bob.game[:300], expected[:300])
        assert (expected + plain(last)).startswith(bob.game), bob.game[-300:]
        assert bob.class_of("The troll <Grok> hits you & laughs.") == "bred", bob.runs
        assert bob.class_of("You feel better.") == "green", bob.runs
        assert bob.class_of("dim blue") == "dblue", bob.runs
        assert bob.class_of("line 7 of the second batch") == "cyan", bob.runs


def unwritable_logs_folder_costs_one_message():
    home = tempfile.mkdtemp(prefix="tessel_home_")
    logs = os.path.join(home, ".Karthem", "logs")
    os.makedirs(logs)
    os.chmod(logs, 0o500)
    probe = os.path.join(logs, "probe")
    try:
        open(probe, "w").close()
        # Permission bits do not stop this user (root): a file where the
        # folder should be stops anyone.
        os.chmod(logs, 0o700)
        shutil.rmtree(logs)
        open(logs, "w").close()
    except PermissionError:
        pass
    try:
        with Game(home=home) as game:
            game.connected()
            game.push(b"Before the login.\r\n")
            game.login("Bob")
            game.push(b"After the login.\r\n")
            game.wait_display("After the login.")
            for i in range(3):
                game.push(b"more text %d\r\n" % i)
                game.wait_display("more text %d" % i)
                time.sleep(0.5)  # a flush or two between them
            text = game.client.display_text()
            message = "Session logging stopped: unable to"
            assert text.count(message) == 1, text
            assert "The game goes on; //log on tries again." in text, text
            game.type("look")
            assert game.next_line() == "look"
            assert game.client.proc.poll() is None
    finally:
        if os.path.isdir(logs):
            os.chmod(logs, 0o700)
        shutil.rmtree(home, ignore_errors=True)


if __name__ == "__main__":
    run_checks("test_session_log", [demo_world_lines_keep_their_colours,
                                    killed_client_leaves_valid_html_up_to_the_last_second,
                                    unwritable_logs_folder_costs_one_message])
