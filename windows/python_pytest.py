"""Runs pytest in the embeddable Windows CPython and prints what ran:

    python.exe python_pytest.py [PYTEST_ARGS...]     (from the checkout)

After pytest's own summary: how many tests ran, passed, failed, were
skipped and were expected failures; the POSIX-only ones and every other
skip with its reason, and the expected failures (the Windows faults still
open) with theirs. The exit status is pytest's.
"""
import collections
import sys

import pytest


class Tally:
    def __init__(self):
        self.outcomes = collections.Counter()
        self.skipped = collections.defaultdict(list)
        self.xfailed = collections.defaultdict(list)

    def pytest_runtest_logreport(self, report):
        if report.when == "call" or (report.when == "setup" and not report.passed):
            if hasattr(report, "wasxfail"):
                kind = "xfailed" if report.skipped else "xpassed"
                self.outcomes[kind] += 1
                if report.skipped:
                    self.xfailed[report.wasxfail].append(report.nodeid)
            elif report.skipped:
                self.outcomes["skipped"] += 1
                longrepr = report.longrepr
                reason = longrepr[2] if isinstance(longrepr, tuple) else str(longrepr)
                self.skipped[reason.removeprefix("Skipped: ")].append(report.nodeid)
            elif report.failed:
                self.outcomes["failed" if report.when == "call" else "errors"] += 1
            else:
                self.outcomes["passed"] += 1
        elif report.when == "teardown" and report.failed:
            self.outcomes["errors"] += 1

    def pytest_collectreport(self, report):
        if report.skipped:
            self.outcomes["skipped"] += 1
            self.skipped[report.longrepr[2].removeprefix("Skipped: ")].append(report.nodeid)
        elif report.failed:
            self.outcomes["errors"] += 1

    def pytest_unconfigure(self, config):
        o = self.outcomes
        ran = o["passed"] + o["failed"] + o["xfailed"] + o["xpassed"]
        print(f"\nWindows interpreter ({sys.version.split()[0]}, {sys.platform}): "
              f"{ran} tests ran: {o['passed']} passed, {o['failed']} failed, "
              f"{o['xfailed']} expected failures (Windows faults), "
              f"{o['xpassed']} passed unexpectedly, "
              f"{o['skipped']} skipped, {o['errors']} errors")
        for title, groups in (("skipped", self.skipped), ("expected failures", self.xfailed)):
            for reason, ids in sorted(groups.items()):
                print(f"\n{title} ({len(ids)}): {reason}")
                for nodeid in sorted(ids):
                    print(f"    {nodeid}")
        sys.stdout.flush()


def main(argv):
    # The pipe Wine hands over is cp1252 by default; pytest's report may hold
    # any character.
    sys.stdout.reconfigure(encoding="utf-8", errors="backslashreplace")
    sys.stderr.reconfigure(encoding="utf-8", errors="backslashreplace")
    return pytest.main(["-q", "-rfE", *argv], plugins=[Tally()])


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:] or ["tests"]))
