#!/usr/bin/env python3
"""How long the client takes to take in 20 MB of game text from the scripted
server, with the CPU seconds it spends and its peak memory.

    xvfb-run -a python3 tests/bench/ingest_e2e.py build/tessel [megabytes]
    xvfb-run -a python3 tests/bench/ingest_e2e.py build/tessel --stream FILE

With --stream the server sends the bytes of FILE once, as they are (for
example the reference stream `game_stream.py 20 > stream.bin` writes);
otherwise it repeats one generated block of game lines.

Measure a build without the test seam (-DTESSEL_TEST_SEAMS=OFF): with it, the
client rewrites its whole display into a file on every tick that changed it,
which is part of what it then spends.

The clock starts when the server begins sending (after the identification
line) and stops when the client shows it has read everything: either the
client status line it sends after the closing "login" tag, or the marker
line appearing in the display seam, whichever comes first.
"""
import argparse
import os
import sys
import threading
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "e2e"))

from harness import Client  # noqa: E402
from karthem_server import ScriptedServer, call, expect_line, send, send_bulk, wait  # noqa: E402

CHUNK = 65536

MARKER = "INGEST COMPLETE 7f3a"


def private_kb(pid):
    """Private resident memory (RssAnon) in kB: unlike VmRSS it leaves out the
    toolkit's shared libraries, so it shows what the scrollback costs."""
    with open(f"/proc/{pid}/status") as f:
        for line in f:
            if line.startswith("RssAnon:"):
                return int(line.split()[1])
    return 0


class send_stream(send):
    """The bytes of a file in writes of CHUNK, counted as game text sent."""

    def run(self, conn):
        for at in range(0, len(self.data), CHUNK):
            conn.send(self.data[at:at + CHUNK])
        conn.bulk_sent += len(self.data)

    def __repr__(self):
        return f"send_stream({len(self.data)})"


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("binary")
    parser.add_argument("megabytes", nargs="?", type=float, default=20.0)
    parser.add_argument("--stream", help="send this file's bytes instead of generated text")
    args = parser.parse_args()
    binary = args.binary
    if args.stream:
        with open(args.stream, "rb") as f:
            # Read before the clock starts.
            payload = send_stream(f.read())
    else:
        payload = send_bulk(int(args.megabytes * 1024 * 1024))
    started = threading.Event()
    times = {}
    figures = {}
    client_ref = {}

    def mark_start():
        client = client_ref["client"]
        figures["cpu_before"], _ = client.process_figures()
        figures["anon_before"] = private_kb(client.proc.pid)
        times["start"] = time.monotonic()
        started.set()

    def mark_sent():
        times["sent"] = time.monotonic()

    steps = [expect_line(r"_tessel .*", timeout=60), wait(1.0), call(mark_start), payload,
             call(mark_sent), send(";slogin;Bench;elogin;" + MARKER + "\r\n"),
             expect_line(r"tslstatus .*", timeout=600)]
    server = ScriptedServer(steps)
    with server, Client(binary, server.port) as client:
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
        anon_after = private_kb(client.proc.pid)
        elapsed = end - times["start"]
        sent = server.bulk_sent
        print(f"bytes sent:          {sent} ({sent / 1048576:.1f} MB of game text)")
        print(f"server send time:    {times['sent'] - times['start']:.2f} s")
        print(f"client ingest time:  {elapsed:.2f} s ({sent / 1048576 / elapsed:.1f} MB/s), end seen by {how}")
        print(f"client CPU:          {cpu - figures['cpu_before']:.2f} s during ingest, {cpu:.2f} s in all")
        print(f"client peak memory:  {peak_kb / 1024:.1f} MB resident")
        added = (anon_after - figures["anon_before"]) * 1024
        print(f"private memory added: {added / 1048576:.1f} MB (RssAnon), {added / sent:.2f} bytes per byte of text")


if __name__ == "__main__":
    main()
