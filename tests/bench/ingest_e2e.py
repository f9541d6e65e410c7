#!/usr/bin/env python3
"""How long the client takes to take in 20 MB of game text from the scripted
server, with the CPU seconds it spends and its peak memory.

    xvfb-run -a python3 tests/bench/ingest_e2e.py build/tessel [megabytes] [--stream FILE] [--rules N]
        [--session-log html|off|txt]

--stream sends FILE (for instance the reference stream that
/work/shared/bench/game_stream.py 20 writes) instead of the generated text;
--rules gives the character the first N rules of the book
tests/bench/ingest_rule_book.h describes (the kinds players keep: words and
names highlighted, phrases, regular expressions with small gaps, hides; some
of them match the reference stream's lines). The client starts with
a system file that has sound off and logs the session into its HOME as HTML,
as a new installation does (--session-log html says so); --session-log off
or txt switches logging off or makes it plain text.

Measure a build without the test seam (-DTESSEL_TEST_SEAMS=OFF): with it, the
client rewrites its whole display into a file on every tick that changed it,
which is part of what it then spends.

The clock starts when the server begins sending (after the identification
line) and stops when the client shows it has read everything: either the
client status line it sends after the closing "login" tag, or the marker
line appearing in the display seam, whichever comes first.
"""
import os
import shutil
import sys
import tempfile
import threading
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "e2e"))

from harness import Client  # noqa: E402
from karthem_server import ScriptedServer, _Step, call, expect_line, send, send_bulk, wait  # noqa: E402

MARKER = "INGEST COMPLETE 7f3a"


def private_kb(pid):
    """Private resident memory (RssAnon) in kB: unlike VmRSS it leaves out the
    toolkit's shared libraries, so it shows what the scrollback costs."""
    with open(f"/proc/{pid}/status") as f:
        for line in f:
            if line.startswith("RssAnon:"):
                return int(line.split()[1])
    return 0


class send_file(_Step):
    """The bytes of a file, in writes of `chunk`."""

    def __init__(self, data, chunk=65536):
        self.data, self.chunk = data, chunk

    def run(self, conn):
        for at in range(0, len(self.data), self.chunk):
            conn.send(self.data[at:at + self.chunk])
        conn.bulk_sent += len(self.data)


def rule_book(count):
    """The first `count` rules of the book tests/bench/ingest_rule_book.h
    gives the benchmarks (pattern, regex, action): read from that file, so
    that both are the same book. The kinds players keep, in turn: words and
    names highlighted, phrases, regular expressions with small gaps, hides."""
    import codecs
    import re
    here = os.path.dirname(os.path.abspath(__file__))
    with open(os.path.join(here, "ingest_rule_book.h")) as f:
        source = f.read()

    def array(name):
        body = re.search(r"\b" + name + r"\[\d*\] = \{(.*?)\};", source, re.S).group(1)
        return [codecs.decode(text, "unicode_escape") for text in re.findall(r'"((?:[^"\\]|\\.)*)"', body)]

    lists = {kind: (array(kind + "s"), array(kind + "_actions") if kind != "hide" else ["hide"])
             for kind in ("word", "name", "phrase", "expression", "hide")}
    turns = re.search(r"pattern_of_twenty\[20\] = \{(.*?)\};", source, re.S).group(1).replace(",", " ").split()
    taken = dict.fromkeys(lists, 0)
    book = []
    for i in range(count):
        kind = turns[i % 20]
        patterns, actions = lists[kind]
        n = taken[kind]
        taken[kind] += 1
        pattern = patterns[n % len(patterns)]
        if kind == "expression":
            pattern = "re:" + pattern
        regex = pattern.startswith("re:")
        book.append((pattern[3:] if regex else pattern, int(regex), actions[n % len(actions)]))
    return book


def cpu_split(pid):
    """User and system CPU seconds of the process so far."""
    with open(f"/proc/{pid}/stat") as f:
        fields = f.read().rsplit(")", 1)[1].split()
    ticks = os.sysconf("SC_CLK_TCK")
    return int(fields[11]) / ticks, int(fields[12]) / ticks


def scheduled_seconds(pid):
    """CPU seconds the scheduler counted for the threads of the process, to
    the nanosecond: the ticks of /proc/PID/stat are too coarse to show a few
    per cent of a fraction of a second."""
    total = 0
    for task in os.listdir(f"/proc/{pid}/task"):
        try:
            with open(f"/proc/{pid}/task/{task}/schedstat") as f:
                total += int(f.read().split()[0])
        except (FileNotFoundError, ProcessLookupError):
            pass
    return total / 1e9


def bench_home(count, session_log):
    """A HOME whose current character has `count` rules, its session logs
    switched off ("off"), made plain text ("txt") or left as a new
    installation has them (None)."""
    home = tempfile.mkdtemp(prefix="tessel_home_")
    folder = os.path.join(home, ".Karthem", "char_configs")
    os.makedirs(folder)
    # A configuration file without the setting would be an older one's, whose
    # logging starts off: a new installation's is written out.
    setting = {None: "  <session_logging>1</session_logging>\n", "off": "  <session_logging>0</session_logging>\n",
               "txt": "  <session_logging>1</session_logging>\n  <session_log_format>txt</session_log_format>\n"}
    with open(os.path.join(home, ".Karthem", "karthem.cfg"), "w") as f:
        f.write('<?xml version="1.0" encoding="ISO-8859-1"?>\n<system_config_list>\n'
                "  <system_audio_enable>0</system_audio_enable>\n  <curr_config>Bench</curr_config>\n"
                + setting[session_log] + "</system_config_list>\n")
    rules = []
    for pattern, regex, action in rule_book(count):
        pattern = pattern.replace("&", "&amp;").replace("<", "&lt;").replace(">", "&gt;")
        rules.append(f"    <rule>\n      <pattern>{pattern}</pattern>\n      <regex>{regex}</regex>\n"
                     f"      <enabled>1</enabled>\n      <action>{action}</action>\n    </rule>\n")
    with open(os.path.join(folder, "Bench.cfg"), "w") as f:
        f.write("<single_config>\n  <name>Bench</name>\n  <rule_list>\n" + "".join(rules) +
                "  </rule_list>\n</single_config>\n")
    return home


def main():
    args = sys.argv[1:]
    options = {}
    for flag in ("--stream", "--rules", "--session-log"):
        if flag in args:
            at = args.index(flag)
            options[flag] = args[at + 1]
            del args[at:at + 2]
    binary = args[0]
    megabytes = float(args[1]) if len(args) > 1 else 20.0
    session_log = options.get("--session-log")
    if session_log not in (None, "html", "off", "txt"):
        sys.exit(f"--session-log takes html, off or txt, not {session_log!r}")
    session_log = None if session_log == "html" else session_log
    total = int(megabytes * 1024 * 1024)
    started = threading.Event()
    times = {}
    figures = {}
    client_ref = {}

    def mark_start():
        client = client_ref["client"]
        figures["cpu_before"], _ = client.process_figures()
        figures["split_before"] = cpu_split(client.proc.pid)
        figures["scheduled_before"] = scheduled_seconds(client.proc.pid)
        figures["anon_before"] = private_kb(client.proc.pid)
        times["start"] = time.monotonic()
        started.set()

    def mark_sent():
        times["sent"] = time.monotonic()

    if "--stream" in options:
        with open(options["--stream"], "rb") as f:
            body = send_file(f.read())
    else:
        body = send_bulk(total)
    rules = int(options.get("--rules", 0))
    # Every configuration starts from the same system file, sound off, so
    # that what is compared differs only in the rules and the session log.
    home = bench_home(rules, session_log)
    steps = [expect_line(r"_tessel .*", timeout=60), wait(1.0), call(mark_start), body,
             call(mark_sent), send(";slogin;Bench;elogin;" + MARKER + "\r\n"),
             expect_line(r"tslstatus .*", timeout=600)]
    server = ScriptedServer(steps)
    if rules:
        print(f"rules:               {rules}")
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
        scheduled = scheduled_seconds(client.proc.pid) - figures["scheduled_before"]
        anon_after = private_kb(client.proc.pid)
        elapsed = end - times["start"]
        sent = server.bulk_sent
        print(f"bytes sent:          {sent} ({sent / 1048576:.1f} MB of game text)")
        print(f"server send time:    {times['sent'] - times['start']:.2f} s")
        print(f"client ingest time:  {elapsed:.2f} s ({sent / 1048576 / elapsed:.1f} MB/s), end seen by {how}")
        user, system = (after - before for after, before in zip(cpu_split(client.proc.pid), figures["split_before"]))
        print(f"client CPU:          {cpu - figures['cpu_before']:.2f} s during ingest (user {user:.2f} s, "
              f"system {system:.2f} s), {cpu:.2f} s in all; {scheduled:.3f} s by the scheduler's clock")
        print(f"client peak memory:  {peak_kb / 1024:.1f} MB resident")
        added = (anon_after - figures["anon_before"]) * 1024
        print(f"private memory added: {added / 1048576:.1f} MB (RssAnon), {added / sent:.2f} bytes per byte of text")
        logs = os.path.join(client.home, ".Karthem", "logs")
        logged = sum(os.path.getsize(os.path.join(logs, n)) for n in os.listdir(logs)) if os.path.isdir(logs) else 0
        print(f"session logs:        {logged / 1048576:.1f} MB written")


if __name__ == "__main__":
    main()
