"""The real client against the scripted game server: it connects by itself,
identifies itself, shows the server's text without tags or colour codes, and
reports each way the connection can end or fail. Connecting never holds the
window: typing works and closing the window ends the program while a connect
waits; both address families are tried.

    test_connection.py /path/to/tessel
"""
import ctypes
import ctypes.util
import os
import re
import socket
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

from harness import Client, contains_in_order, free_closed_port, run_checks  # noqa: E402
from karthem_server import ScriptedServer, close, expect_line, reset, send, wait  # noqa: E402
from test_demo_world import DemoServer  # noqa: E402
from test_playable import Window  # noqa: E402
from test_reconnect import log_in  # noqa: E402

BINARY = sys.argv[1] if len(sys.argv) > 1 else "tessel"
IDENTIFICATION = r"_tessel DFLT[0-9a-f]{28} 1\.095-gtk-test2"
AGAIN = "To log in again, type 'connect' or use the File / Connect menu option."

GREETING = b"Welcome to Karthem!\r\n"
BODY = (b"\x1b[1m\x1b[33mThe lanterns glow;; the square is quiet.\x1b[0m\r\n"
        b"Before;shp;100 120 30 40 50 60;ehp;after\r\n"
        b";tcombat;A rat squeaks.\r\n")
SHOWN = ["Welcome to Karthem!",
         "The lanterns glow; the square is quiet.",
         "Beforeafter",
         "A rat squeaks."]


def assert_consecutive_lines(text, wanted):
    lines = [line.rstrip() for line in text.split("\n")]
    for i in range(len(lines) - len(wanted) + 1):
        if lines[i:i + len(wanted)] == wanted:
            return
    raise AssertionError(f"lines {wanted!r} not found together in the display:\n{text}")


def identification_text_and_orderly_close():
    server = ScriptedServer([send(GREETING), expect_line(IDENTIFICATION), send(BODY), wait(0.5), close()])
    with server, Client(BINARY, server.port) as client:
        text = client.wait_for_display("Connection closed by server.")
        assert server.wait_done(10)
        assert not server.failures, server.failures
        # The identification line is the first thing sent, ended by one line feed.
        first = server.received.split(b"\n", 1)[0].decode("latin-1")
        assert re.fullmatch(IDENTIFICATION, first), server.received[:80]
        assert server.received.startswith(first.encode() + b"\n") and not first.endswith("\r")
        assert_consecutive_lines(text, SHOWN)
        assert contains_in_order(text, [f"Connecting to 127.0.0.1, port {server.port}...", SHOWN[0], SHOWN[-1],
                                        "Connection closed by server.", AGAIN]), text
        for hidden in (";shp", "100 120", "combat", "\x1b", ";;"):
            assert hidden not in text, f"{hidden!r} reached the display:\n{text}"


def nothing_listening():
    port = free_closed_port()
    with Client(BINARY, port) as client:
        text = client.wait_for_display("Unable to connect to server.")
        assert contains_in_order(text, [f"Connecting to 127.0.0.1, port {port}...", "Unable to connect to server.",
                                        AGAIN]), text
        # The first connect is not retried on its own.
        assert "Reconnecting" not in text, text


def reset_by_server():
    server = ScriptedServer([send(GREETING), expect_line(IDENTIFICATION), wait(0.3), reset()])
    with server, Client(BINARY, server.port) as client:
        text = client.wait_for_display("Connection lost. Reconnecting in 2 s")
        assert contains_in_order(text, [SHOWN[0], "Connection to server lost.", AGAIN,
                                        "Connection lost. Reconnecting in 2 s - Enter to try now, //disconnect to "
                                        "stop."]), text
        assert "Connection closed by server." not in text


def silent_server_cannot_freeze_the_client():
    # Accepts and never answers the handshake: the connect gives up after
    # its time limit, and meanwhile the window takes typing as ever.
    with ScriptedServer(silent=True) as server, Client(BINARY, server.port) as client:
        client.wait_for_display(f"Connecting to 127.0.0.1, port {server.port}...")
        Window(client.proc.pid).type("//echo still here")
        text = client.wait_for_display("still here", timeout=4)
        assert "Unable to connect to server." not in text, text
        text = client.wait_for_display("Unable to connect to server.", timeout=30)
        assert contains_in_order(text, ["Connecting to 127.0.0.1", "still here", "Unable to connect to server.",
                                        AGAIN]), text
        assert server.connections == 1


def send_close_request(window_id):
    """What a window manager's close button sends: WM_DELETE_WINDOW."""
    x11 = ctypes.CDLL(ctypes.util.find_library("X11"))
    x11.XOpenDisplay.restype = ctypes.c_void_p
    x11.XOpenDisplay.argtypes = [ctypes.c_char_p]
    x11.XInternAtom.restype = ctypes.c_ulong
    x11.XInternAtom.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_int]
    x11.XSendEvent.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_long, ctypes.c_void_p]
    x11.XFlush.argtypes = [ctypes.c_void_p]
    x11.XCloseDisplay.argtypes = [ctypes.c_void_p]

    class ClientMessage(ctypes.Structure):
        _fields_ = [("type", ctypes.c_int), ("serial", ctypes.c_ulong), ("send_event", ctypes.c_int),
                    ("display", ctypes.c_void_p), ("window", ctypes.c_ulong), ("message_type", ctypes.c_ulong),
                    ("format", ctypes.c_int), ("data", ctypes.c_long * 5)]

    class Event(ctypes.Union):
        _fields_ = [("xclient", ClientMessage), ("pad", ctypes.c_long * 24)]

    display = x11.XOpenDisplay(None)
    assert display, "no X display"
    event = Event()
    event.xclient.type = 33  # ClientMessage
    event.xclient.window = window_id
    event.xclient.message_type = x11.XInternAtom(display, b"WM_PROTOCOLS", 0)
    event.xclient.format = 32
    event.xclient.data[0] = x11.XInternAtom(display, b"WM_DELETE_WINDOW", 0)
    x11.XSendEvent(display, window_id, 0, 0, ctypes.byref(event))
    x11.XFlush(display)
    x11.XCloseDisplay(display)


def closing_the_window_during_a_connect_exits_at_once():
    with ScriptedServer(silent=True) as server, Client(BINARY, server.port) as client:
        client.wait_for_display("Connecting to 127.0.0.1")
        window = Window(client.proc.pid)
        asked = time.monotonic()
        send_close_request(int(window.wid))
        try:
            status = client.proc.wait(timeout=10)
        except subprocess.TimeoutExpired:
            raise AssertionError("the client still ran 10 s after the close request")
        took = time.monotonic() - asked
        print(f"closed during the connect after {took:.2f} s")
        assert status == 0, status
        # Well inside the 5 s the handshake may take.
        assert took < 3, took


def ipv6_server_plays():
    server = DemoServer(host="::1")
    try:
        with Client(BINARY, server.port, host="::1") as client:
            client.wait_for_display(f"Connecting to ::1, port {server.port}...")
            log_in(client, Window(client.proc.pid), "ida")
            client.wait_for_display("Lantern Square")
    finally:
        server.stop()


def unanswered_ipv6_address_gives_way_to_ipv4():
    # The name's first address is ::1 on a port whose queue is full (the
    # kernel drops the connect, as for an unreachable host); its second is
    # the server on 127.0.0.1, the same port.
    for _ in range(20):
        server = DemoServer()
        try:
            silent = socket.socket(socket.AF_INET6)
            silent.setsockopt(socket.IPPROTO_IPV6, socket.IPV6_V6ONLY, 1)
            silent.bind(("::1", server.port))
            break
        except OSError:
            silent.close()
            server.stop()
    else:
        raise AssertionError("no port free on both families")
    silent.listen(0)
    filler = socket.socket(socket.AF_INET6)
    filler.connect(("::1", server.port))
    hosts = tempfile.NamedTemporaryFile("w", suffix=".hosts", delete=False)
    hosts.write("eyeballs.test 0 ::1 127.0.0.1\n")
    hosts.close()
    try:
        with Client(BINARY, server.port, host="eyeballs.test", env={"TESSEL_TEST_HOSTS": hosts.name}) as client:
            client.wait_for_display("Connecting to eyeballs.test")
            started = time.monotonic()
            client.wait_for_display("By what name are you known?", timeout=30)
            took = time.monotonic() - started
            print(f"connected through the second address after {took:.2f} s")
            # A connect of its own to the first address would wait 5 s.
            assert took < 3, took
    finally:
        filler.close()
        silent.close()
        server.stop()
        os.unlink(hosts.name)


def stalled_tls_on_ipv6_gives_way_to_ipv4():
    # The name's first address is ::1, where the kernel takes the TCP connect
    # but nothing ever speaks TLS; its second is the server on 127.0.0.1.
    for _ in range(20):
        server = DemoServer()
        try:
            silent = socket.socket(socket.AF_INET6)
            silent.setsockopt(socket.IPPROTO_IPV6, socket.IPV6_V6ONLY, 1)
            silent.bind(("::1", server.port))
            break
        except OSError:
            silent.close()
            server.stop()
    else:
        raise AssertionError("no port free on both families")
    silent.listen(8)
    hosts = tempfile.NamedTemporaryFile("w", suffix=".hosts", delete=False)
    hosts.write("eyeballs.test 0 ::1 127.0.0.1\n")
    hosts.close()
    try:
        with Client(BINARY, server.port, host="eyeballs.test", env={"TESSEL_TEST_HOSTS": hosts.name}) as client:
            client.wait_for_display("Connecting to eyeballs.test")
            started = time.monotonic()
            text = client.wait_for_display("By what name are you known?", timeout=30)
            took = time.monotonic() - started
            print(f"connected through the second address after {took:.2f} s (the handshake limit is 5 s)")
            assert "Unable to connect" not in text, text
            assert took < 8, took
    finally:
        silent.close()
        server.stop()
        os.unlink(hosts.name)


def slow_name_lookup_leaves_the_window_free():
    server = ScriptedServer([send(GREETING), expect_line(IDENTIFICATION), wait(30)])
    hosts = tempfile.NamedTemporaryFile("w", suffix=".hosts", delete=False)
    hosts.write("slow.test 3000 127.0.0.1\n")
    hosts.close()
    try:
        with server, Client(BINARY, server.port, host="slow.test", env={"TESSEL_TEST_HOSTS": hosts.name}) as client:
            client.wait_for_display(f"Connecting to slow.test, port {server.port}...")
            Window(client.proc.pid).type("//echo typed while looking up")
            text = client.wait_for_display("typed while looking up", timeout=2.5)
            assert GREETING.decode() not in text, text
            text = client.wait_for_display(GREETING.decode().strip(), timeout=20)
            assert contains_in_order(text, ["Connecting to slow.test", "typed while looking up", "Welcome"]), text
    finally:
        os.unlink(hosts.name)


if __name__ == "__main__":
    run_checks("test_connection", [identification_text_and_orderly_close, nothing_listening, reset_by_server,
                                   silent_server_cannot_freeze_the_client,
                                   closing_the_window_during_a_connect_exits_at_once, ipv6_server_plays,
                                   unanswered_ipv6_address_gives_way_to_ipv4, stalled_tls_on_ipv6_gives_way_to_ipv4,
                                   slow_name_lookup_leaves_the_window_free])
