#!/usr/bin/env python3
"""Prints what the failed runs of a CTest log said about their failures.

A failed test's output is mostly the program's own log; the few lines that
say what failed (GoogleTest's failures, a sanitizer's report, a road's FAIL)
are somewhere in its middle. This prints, for each failed run in the log,
those lines with a little of what follows them, so that the end of a test
run's output names its faults.

Usage: test-failures.py <LastTest.log> [lines per run]
"""

import re
import sys

# A line that says what failed, and how many lines after it belong to it.
MARKERS = [
    (re.compile(r": Failure$"), 8),  # GoogleTest: the expression and values follow
    (re.compile(r"^\[  FAILED  \]"), 0),
    (re.compile(r"^==\d+==\s*(ERROR|WARNING): \w+Sanitizer"), 12),
    (re.compile(r"runtime error:"), 2),
    (re.compile(r"Tracer caught signal"), 0),
    (re.compile(r"SUMMARY: \w+Sanitizer"), 0),
    (re.compile(r"^Traceback "), 12),
    (re.compile(r"^\s*(\[[\d:.]+\]\s*)?FAIL(ED roads)?\b"), 3),  # a road's failure, after its time stamp
    (re.compile(r"terminate called|Segmentation fault|Aborted"), 0),
]


def runs(lines):
    """(name, status line, output lines) of each run in the log."""
    name, output, status, inside = None, [], None, False
    for line in lines:
        if line.startswith("Output:") and name is not None:
            inside, output = True, []
            continue
        if inside:
            if line.startswith("<end of output>"):
                inside = False
            elif not line.startswith("-" * 58):
                output.append(line)
            continue
        m = re.match(r"\d+/\d+ Test: (.+)$", line)
        if m:
            name, status = m.group(1), None
            continue
        m = re.match(r"Test (Passed|Failed|Not Run)\.?|\*\*\*\w+|Exception\b.*|Timeout\b.*", line)
        if name is not None and m:
            status = m.group(0).strip()
            yield name, status, output
            name = None


def failure_lines(output, limit):
    picked, keep = [], 0
    for line in output:
        if keep > 0:
            picked.append("    " + line)
            keep -= 1
        else:
            for pattern, after in MARKERS:
                if pattern.search(line):
                    picked.append("  " + line)
                    keep = after
                    break
        if len(picked) >= limit:
            picked.append("  [...]")
            break
    return picked


def main():
    if len(sys.argv) < 2:
        sys.exit(__doc__)
    limit = int(sys.argv[2]) if len(sys.argv) > 2 else 60
    try:
        with open(sys.argv[1], encoding="utf-8", errors="replace") as f:
            lines = f.read().splitlines()
    except OSError as e:
        sys.exit(f"cannot read the test log: {e}")
    failed = [(n, s, o) for n, s, o in runs(lines) if s != "Test Passed."]
    if not failed:
        return 0
    print(f"\n==== What the {len(failed)} failed run(s) said ({sys.argv[1]})")
    for name, status, output in failed:
        print(f"-- {name}: {status}")
        picked = failure_lines(output, limit)
        print("\n".join(picked) if picked else "  (no failure line found; the last lines:)\n  " +
              "\n  ".join(output[-15:]))
    return 0


if __name__ == "__main__":
    sys.exit(main())
