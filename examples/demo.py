"""Demonstration: loads the engine beside the host stand-ins and shows it at work."""
import os
import sys
from pathlib import Path

ROOT = Path(__file__).resolve().parent.parent
sys.path[:0] = [str(ROOT / "hosts"), os.environ.get("QUADRILL_LIB_DIR", str(ROOT / "build" / "lib"))]

import Quadrill  # noqa: E402


def main():
    print("Stake ladder, base unit 0.10:")
    for level in range(1, 9):
        print(f"  level {level}: {Quadrill.bet_amount_per_level(level, 0.10)}")
    for amount in (0.4, 1.4, 2.2, 5.0, 20.0):
        print(f"  nearest level to {amount}: {Quadrill.nearest_level(amount, 0.10)}")


if __name__ == "__main__":
    main()
