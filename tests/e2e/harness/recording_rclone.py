#!/usr/bin/python3
"""rclone for the publisher's tests, put first on PATH as "rclone": records each
call (arguments, standard input, start and end time, exit status) as a JSON
line in $KORVAN_RCLONE_LOG and runs Debian's rclone with the same input. With
$KORVAN_RCLONE_FAIL set to an rclone command, that command fails instead with a
message, as a store that refuses it."""
import json
import os
import subprocess
import sys
import time

REAL_RCLONE = "/usr/bin/rclone"

args = sys.argv[1:]
data = sys.stdin.buffer.read()
record = {"args": args, "input": data.decode("latin-1"), "start": time.time()}
if args and os.environ.get("KORVAN_RCLONE_FAIL") == args[0]:
    sys.stderr.write("ERROR : the store refused the upload (recording rclone)\n")
    status = 1
else:
    status = subprocess.run([REAL_RCLONE, *args], input=data).returncode
record.update(end=time.time(), status=status)
with open(os.environ["KORVAN_RCLONE_LOG"], "a") as f:
    f.write(json.dumps(record) + "\n")
sys.exit(status)
