#!/usr/bin/python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""Lists the tests that skipped, with their reasons, from ctest's JUnit files.

Usage: scripts/list-skipped.py STAGE=FILE.xml...

GoogleTest cases that called GTEST_SKIP are skipped in ctest's eyes; their
reason is the line after "Skipped" in their output. A Qt Test executable
passes as a whole when some of its functions skip, so its output is searched
for QSKIP's "SKIP   :" lines as well, and a pytest run (run with -rs) for
its "SKIPPED [n] file:line: reason" lines.
"""

import re
import sys
import xml.etree.ElementTree as ElementTree

GTEST_SKIP_LINE = re.compile(r"^(?:.*:\d+: )?Skipped$")
QT_SKIP_LINE = re.compile(r"^SKIP\s*:\s*(\S+)\s+(.*)$")
PYTEST_SKIP_LINE = re.compile(r"^SKIPPED \[\d+\] ([^:]+:\d+): (.*)$")


def gtest_reason(output):
    lines = output.splitlines()
    for i, line in enumerate(lines):
        if GTEST_SKIP_LINE.match(line.strip()):
            reason = lines[i + 1].strip() if i + 1 < len(lines) else ""
            return reason or "(no reason given)"
    return "(no reason given)"


def skipped_tests(junit_file):
    found = []
    for case in ElementTree.parse(junit_file).getroot().iter("testcase"):
        name = case.get("name", "?")
        output = "".join(node.text or "" for node in case.iter("system-out"))
        if case.find("skipped") is not None:
            found.append((name, gtest_reason(output)))
        elif case.get("status") in ("notrun", "disabled"):
            found.append((name, "not run"))
        for line in output.splitlines():
            for pattern in (QT_SKIP_LINE, PYTEST_SKIP_LINE):
                match = pattern.match(line.strip())
                if match:
                    found.append((f"{name}: {match.group(1)}", match.group(2).strip()))
    return found


def main(arguments):
    total = 0
    report = []
    for argument in arguments:
        stage, _, junit_file = argument.partition("=")
        try:
            skipped = skipped_tests(junit_file)
        except (OSError, ElementTree.ParseError) as error:
            report.append(f"  {stage}: cannot read {junit_file}: {error}")
            continue
        total += len(skipped)
        report.extend(f"  {stage}: {name}: {reason}" for name, reason in skipped)
    if total == 0:
        print("Skipped tests: none")
    else:
        print(f"Skipped tests: {total}")
        print("\n".join(report))
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
