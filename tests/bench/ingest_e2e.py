#!/usr/bin/env python3
"""How long the client takes to take in 20 MB of game text from the scripted
server, with the CPU seconds it spends and its peak memory.

    xvfb-run -a python3 tests/bench/ingest_e2e.py build/tessel [megabytes] [--session-log off|txt] [--stream FILE]

Measure a build without the test seam (-DTESSEL_TEST_SEAMS=OFF): with it, the
client rewrites its whole display into a file on every tick that changed it,
which is part of what it then spends.

The clock starts when the server begins sending (after the identification
line) and stops when the client shows it has read everything: either the
client status line it sends after the closing "login" tag, or the marker
line appearing in the display seam, whichever comes first.

The client starts as a new installation, which logs the session into its
HOME as HTML; --session-log off or txt starts it with a system file that
switches logging off or makes it plain text.
--stream FILE sends that file's game text instead of the generated text, for
example the reference stream: /work/shared/bench/game_stream.py 20 > FILE.
"""
import os
import sys
import tempfile
import threading
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "e2e"))

from harness import Client  # noqa: E402
from karthem_server import ScriptedServer, call, expect_line, send, send_bulk, wait  # noqa: E402

MARKER = "INGEST COMPLETE 7f3a"


def private_kb(pid):
    """Private resident memory (RssAnon) in kB: unlike VmRSS it leaves out the
    toolkit's shared libraries, so it shows what the scrollback costs."""
    with open(f"/proc/{pid}/status") as f:
        for line in f:
            if line.startswith("RssAnon:"):
                return int(line.split()[1])
    return 0


def cpu_split(pid):
    """User and system CPU seconds of the process so far."""
    with open(f"/proc/{pid}/stat") as f:
        fields = f.read().rsplit(")", 1)[1].split()
    ticks = os.sysconf("SC_CLK_TCK")
    return int(fields[11]) / ticks, int(fields[12]) / ticks


def home_with_session_log(mode):
    """A HOME whose system file switches session logs off ("off") or to
    plain text ("txt")."""
    home = tempfile.mkdtemp(prefix="tessel_home_")
    os.makedirs(os.path.join(home, ".Karthem"))
    setting = ("<session_logging>0</session_logging>" if mode == "off" else
               "<session_logging>1</session_logging><session_log_format>txt</session_log_format>")
    with open(os.path.join(home, ".Karthem", "karthem.cfg"), "w") as f:
        f.write('<?xml version="1.0" encoding="ISO-8859-1"?>\n'
                f"<system_config_list>\n  {setting}\n</system_config_list>\n")
    return home


def main():
    argv = sys.argv[1:]
    options = {}
    for name in ("--stream", "--session-log"):
        if name in argv:
            at = argv.index(name)
            options[name] = argv[at + 1]
            del argv[at:at + 2]
    stream_file = options.get("--stream")
    binary = argv[0]
    megabytes = float(argv[1]) if len(argv) > 1 else 20.0
    mode = options.get("--session-log")
    if mode not in (None, "off", "txt"):
        sys.exit(f"--session-log takes off or txt, not {mode!r}")
    home = home_with_session_log(mode) if mode else None
    total = int(megabytes * 1024 * 1024)
    started = threading.Event()
    times = {}
    figures = {}
    client_ref = {}

    def mark_start():
        client = client_ref["client"]
        figures["cpu_before"], _ = client.process_figures()
        figures["split_before"] = cpu_split(client.proc.pid)
        figures["anon_before"] = private_kb(client.proc.pid)
        times["start"] = time.monotonic()
        started.set()

    def mark_sent():
        times["sent"] = time.monotonic()

    bulk = send_bulk(total)
    if stream_file:
        with open(stream_file, "rb") as f:
            bulk.block = f.read()
        bulk.total = len(bulk.block)
    steps = [expect_line(r"_tessel .*", timeout=60), wait(1.0), call(mark_start), bulk,
             call(mark_sent), send(";slogin;Bench;elogin;" + MARKER + "\r\n"),
             expect_line(r"tslstatus .*", timeout=600)]
    server = ScriptedServer(steps)
    with server, Client(binary, server.port, home=home) as client:
        client_ref["client"] = client
        if not started.wait(60):
            sys.exit(f"client never identified itself; failures: {server.failures}")
        how = None
        deadline = time.monotonic() + 600
        while time.monotonic() < deadline:
            if server.done.is_set() and not server.failures:
                how = "client status line"
                break
            if "sent" in times and MARKER in client.display_text():
                how = "display marker"
                break
            if client.proc.poll() is not None:
                sys.exit(f"client exited with status {client.proc.returncode}")
            time.sleep(0.01)
        end = time.monotonic()
        if how is None:
            sys.exit(f"client did not finish within the limit; failures: {server.failures}")
        cpu, peak_kb = client.process_figures()
        user, system = (after - before for after, before in zip(cpu_split(client.proc.pid), figures["split_before"]))
        anon_after = private_kb(client.proc.pid)
        elapsed = end - times["start"]
        sent = server.bulk_sent
        print(f"bytes sent:          {sent} ({sent / 1048576:.1f} MB of game text)")
        print(f"server send time:    {times['sent'] - times['start']:.2f} s")
        print(f"client ingest time:  {elapsed:.2f} s ({sent / 1048576 / elapsed:.1f} MB/s), end seen by {how}")
        print(f"client CPU:          {cpu - figures['cpu_before']:.2f} s during ingest (user {user:.2f} s, "
              f"system {system:.2f} s), {cpu:.2f} s in all")
        print(f"client peak memory:  {peak_kb / 1024:.1f} MB resident")
        added = (anon_after - figures["anon_before"]) * 1024
        print(f"private memory added: {added / 1048576:.1f} MB (RssAnon), {added / sent:.2f} bytes per byte of text")
        logs = os.path.join(client.home, ".Karthem", "logs")
        logged = sum(os.path.getsize(os.path.join(logs, n)) for n in os.listdir(logs)) if os.path.isdir(logs) else 0
        print(f"session logs:        {logged / 1048576:.1f} MB written")


if __name__ == "__main__":
    main()
