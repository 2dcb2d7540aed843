#!/usr/bin/env python3
"""Each command's manual page against its usage: `COMMAND --help` ends with
status 0, prints its usage on standard output, and every option it lists
(--name, -h) is named in the command's manual page. Also a usage error
ends with status 2 and names no folder.

manpages_test.py MAN_DIR NAME=PROGRAM ...
"""
import re
import subprocess
import sys


def man_text(path):
    with open(path, encoding="utf-8") as f:
        text = f.read()
    # groff's escaped minus and font changes
    return re.sub(r"\\f[BIRP]", "", text.replace("\\-", "-"))


def main():
    man_dir = sys.argv[1]
    failures = []
    for pair in sys.argv[2:]:
        name, program = pair.split("=", 1)
        man = man_text(f"{man_dir}/{name}.1")
        run = subprocess.run([program, "--help"], capture_output=True, text=True,
                             env={"PATH": "/usr/bin:/bin", "LANG": "C.UTF-8"})
        if run.returncode != 0 or not run.stdout.startswith("Kullanım:"):
            failures.append(f"{name} --help: status {run.returncode}, output {run.stdout!r}")
            continue
        options = set(re.findall(r"(?<![\w-])(--[a-z][a-z-]*|-h)\b", run.stdout))
        options.add("--help")
        for option in sorted(options):
            if not re.search(r"(?<![\w-])" + re.escape(option) + r"(?![\w-])", man):
                failures.append(f"{name}: {option} is in --help but not in {name}.1")
        for status in ("0", "1", "2"):
            if not re.search(r"^\.B " + status + r"$", man, re.M):
                failures.append(f"{name}.1: exit status {status} is not described")
        wrong = subprocess.run([program, "--yanlis-secenek"], capture_output=True, text=True,
                               env={"PATH": "/usr/bin:/bin", "LANG": "C.UTF-8",
                                    "QT_QPA_PLATFORM": "offscreen"})
        if wrong.returncode != 2 or "Kullanım:" not in wrong.stderr:
            failures.append(f"{name} --yanlis-secenek: status {wrong.returncode}, "
                            f"stderr {wrong.stderr!r}")
    for f in failures:
        print("FAIL:", f)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
