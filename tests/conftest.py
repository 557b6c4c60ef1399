import os
import sys
from pathlib import Path

ROOT = Path(__file__).resolve().parent.parent
LIB_DIR = Path(os.environ.get("QUADRILL_LIB_DIR", ROOT / "build" / "lib"))
HOSTS_DIR = ROOT / "hosts"

for p in (str(HOSTS_DIR), str(LIB_DIR)):
    if p not in sys.path:
        sys.path.insert(0, p)
