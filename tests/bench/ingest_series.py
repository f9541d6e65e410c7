#!/usr/bin/env python3
"""Runs ingest_e2e.py for several configurations, round after round, and
compares the CPU each spends (by the scheduler's clock) with the first's.

    xvfb-run -a python3 tests/bench/ingest_series.py build/tessel --stream FILE [--rounds N] \
        "--session-log off" "--session-log html" "--session-log off --rules 100"

Each round runs every configuration once, in turn, so that a machine that is
slower for a while is slower for all of them. On a shared machine identical
runs can differ by a quarter and fall into two clusters, which the medians
jump between: the fastest run and the lower quartile are what compare.
"""
import os
import re
import statistics
import subprocess
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
CLOCK = re.compile(r"; ([0-9.]+) s by the scheduler's clock")


def quantile(values, fraction):
    values = sorted(values)
    at = (len(values) - 1) * fraction
    low = int(at)
    high = min(low + 1, len(values) - 1)
    return values[low] + (values[high] - values[low]) * (at - low)


def run(binary, stream, configuration):
    command = [sys.executable, os.path.join(HERE, "ingest_e2e.py"), binary, "--stream", stream,
               *configuration.split()]
    out = subprocess.run(command, capture_output=True, text=True).stdout
    found = CLOCK.search(out)
    if not found:
        print(f"no figure from {configuration!r}:\n{out}", file=sys.stderr)
        return None
    return float(found.group(1))


def main():
    args = sys.argv[1:]
    rounds = 10
    if "--rounds" in args:
        at = args.index("--rounds")
        rounds = int(args[at + 1])
        del args[at:at + 2]
    if "--stream" not in args:
        sys.exit(__doc__)
    at = args.index("--stream")
    stream = args[at + 1]
    del args[at:at + 2]
    binary, configurations = args[0], args[1:] or ["--session-log off", "--session-log html"]
    figures = {c: [] for c in configurations}
    for done in range(rounds):
        for configuration in configurations:
            value = run(binary, stream, configuration)
            if value is not None:
                figures[configuration].append(value)
        print(f"round {done + 1} of {rounds}", file=sys.stderr)
    base = figures[configurations[0]]
    width = max(len(c) for c in configurations)
    for configuration in configurations:
        values = figures[configuration]
        if not values:
            print(f"{configuration:{width}}  no figures")
            continue
        line = (f"{configuration:{width}}  n={len(values)}  fastest {min(values):.3f} s  "
                f"lower quartile {quantile(values, 0.25):.3f} s  median {statistics.median(values):.3f} s")
        if values is not base and base:
            line += (f"  ({min(values) / min(base) - 1:+.1%}, "
                     f"{quantile(values, 0.25) / quantile(base, 0.25) - 1:+.1%} against the first)")
        print(line)


if __name__ == "__main__":
    main()
