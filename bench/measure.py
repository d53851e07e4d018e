#!/usr/bin/env python3
"""Runs a command and appends one JSON line about it to a file.

    measure.py RESULT_FILE LOG_FILE COMMAND [ARGS...]

The line holds the command's wall time, user and system CPU time and peak resident memory
(from wait4, so only the command itself is counted, never this wrapper), and its exit status.
The command's standard error goes to LOG_FILE. Exits with the command's status.
"""

import json
import os
import sys
import time


def main():
    if len(sys.argv) < 4:
        sys.exit(__doc__)
    result_path, log_path, command = sys.argv[1], sys.argv[2], sys.argv[3:]
    with open(log_path, "wb") as log:
        start = time.monotonic()
        pid = os.posix_spawnp(command[0], command, os.environ,
                              file_actions=[(os.POSIX_SPAWN_DUP2, log.fileno(), 2)])
        _, status, usage = os.wait4(pid, 0)
        wall = time.monotonic() - start
    code = os.waitstatus_to_exitcode(status)
    record = {"wall": wall, "user": usage.ru_utime, "system": usage.ru_stime,
              "maxrss_kb": usage.ru_maxrss, "exit": code}
    with open(result_path, "a", encoding="utf-8") as out:
        out.write(json.dumps(record) + "\n")
    sys.exit(code if code >= 0 else 128 - code)


if __name__ == "__main__":
    main()
