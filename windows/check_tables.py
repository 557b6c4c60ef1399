"""Checks the tables of a Windows module: what it exports and what it imports.

A module for the host's interpreter exports its PyInit_ function and nothing
else, and imports only from python312.dll and from DLLs that every 64-bit
Windows 10 or later has: the system's own and the Universal C Runtime, which
the interpreter uses too. It must not pull in msvcrt.dll (another C runtime
than the interpreter's) nor a MinGW runtime DLL (libstdc++, libgcc,
libwinpthread), which a user's machine does not have.

    check_tables.py --objdump OBJDUMP --init PyInit_Name FILE.pyd
"""
import argparse
import re
import subprocess
import sys

SYSTEM_DLLS = {"kernel32.dll", "user32.dll", "advapi32.dll", "ntdll.dll", "ucrtbase.dll"}
UCRT_API_SET = re.compile(r"^api-ms-win-crt-[a-z]+-l1-1-0\.dll$")


def tables(objdump, path):
    text = subprocess.run([objdump, "-p", path], check=True, capture_output=True,
                          text=True).stdout
    if "pei-x86-64" not in text:
        raise SystemExit(f"{path}: not a 64-bit Windows image")
    dlls = [m.group(1) for m in re.finditer(r"^\s*DLL Name: (\S+)$", text, re.M)]
    exports = []
    section = re.search(r"\[Ordinal/Name Pointer\] Table\n((?:\s+\[\s*\d+\] \S+\n)*)", text)
    if section:
        exports = re.findall(r"\] (\S+)", section.group(1))
    return dlls, exports


def problems(dlls, exports, init):
    found = []
    if exports != [init]:
        found.append(f"exports {exports}, expected only {init}")
    if "python312.dll" not in [d.lower() for d in dlls]:
        found.append("does not import python312.dll")
    for dll in dlls:
        name = dll.lower()
        if name != "python312.dll" and name not in SYSTEM_DLLS and not UCRT_API_SET.match(name):
            found.append(f"imports {dll}, which is neither the interpreter nor the system")
    return found


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--objdump", required=True)
    parser.add_argument("--init", required=True)
    parser.add_argument("module")
    args = parser.parse_args()
    dlls, exports = tables(args.objdump, args.module)
    found = problems(dlls, exports, args.init)
    if found:
        sys.exit("\n".join(f"{args.module}: {p}" for p in found))
    print(f"{args.module}: exports {', '.join(exports)}; imports {', '.join(dlls)}")


if __name__ == "__main__":
    main()
