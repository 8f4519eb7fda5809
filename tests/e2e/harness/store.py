"""korvan-publish push for the tests: runs, the rclone child of a running push,
and rclone made to record its calls."""
import json
import os
import subprocess

from .paths import PUBLISH_TOOL
from .polling import wait_until

RECORDING_RCLONE = os.path.join(os.path.dirname(__file__), "recording_rclone.py")


def push_command(out_dir, remote, *extra):
    return [PUBLISH_TOOL, "push", os.fspath(out_dir), remote, *extra]


def push(out_dir, remote, *extra, env=None):
    """Runs korvan-publish push. Returns the CompletedProcess (text output)."""
    return subprocess.run(push_command(out_dir, remote, *extra), capture_output=True, text=True, timeout=300,
                          env=env)


def rclone_child(pid, timeout=30):
    """Waits for the rclone that the push with process id pid runs. Returns its process id."""
    def child():
        try:
            with open("/proc/%d/task/%d/children" % (pid, pid)) as f:
                found = [int(c) for c in f.read().split()]
        except OSError:
            return None
        for c in found:
            try:
                with open("/proc/%d/cmdline" % c, "rb") as f:
                    if os.path.basename(f.read().split(b"\0")[0]) == b"rclone":
                        return c
            except OSError:
                pass
        return None
    return wait_until(child, timeout, "the push's rclone", interval=0.01)


class RecordingRclone:
    """A folder to put first on PATH, where "rclone" records each call (recording_rclone.py)."""

    def __init__(self, folder):
        self.bin = os.path.join(folder, "bin")
        self.log = os.path.join(folder, "rclone-calls.jsonl")
        os.makedirs(self.bin, exist_ok=True)
        os.symlink(RECORDING_RCLONE, os.path.join(self.bin, "rclone"))

    def env(self, **extra):
        env = dict(os.environ, PATH=self.bin + os.pathsep + os.environ["PATH"], KORVAN_RCLONE_LOG=self.log,
                   RCLONE_CONFIG=os.devnull)
        env.update(extra)
        return env

    def calls(self):
        """The calls so far, in order: dicts of args, input, start, end, status."""
        if not os.path.exists(self.log):
            return []
        with open(self.log) as f:
            return [json.loads(line) for line in f]
