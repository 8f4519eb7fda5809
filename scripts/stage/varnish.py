"""Varnish on loopback as the edge of a CDN, through the cache configuration
shipped with korvan-publish (publish/varnish/korvan-release.vcl), its origin
block set to the origin given: nginx serving OUT_DIR as its root, or a Swift
container."""
import json
import os
import re
import shutil
import signal
import socket
import subprocess

from .paths import RELEASE_VCL
from .polling import wait_until

VARNISHD = "/usr/sbin/varnishd"
ORIGIN_BLOCK = re.compile(r"# ---- origin: begin.*?# ---- origin: end ----\n", re.S)
# The client side of each request, as varnishncsa writes it: status, bytes, Range asked, URL.
NCSA_FORMAT = "%s %b %{Range}i %U"


def release_vcl(origin_port, origin_path=""):
    """The shipped configuration with its origin block set: the origin at
    127.0.0.1:origin_port, OUT_DIR at origin_path on it ("" for its root)."""
    with open(RELEASE_VCL) as f:
        text = f.read()
    block = ('backend origin {\n    .host = "127.0.0.1";\n    .port = "%d";\n}\n'
             'sub korvan_origin_path {\n    set bereq.url = "%s" + bereq.url;\n}\n' % (origin_port, origin_path))
    rendered, count = ORIGIN_BLOCK.subn(lambda _: block, text)
    if count != 1:
        raise RuntimeError("%s has no one origin block" % RELEASE_VCL)
    return rendered


class Varnish:
    def __init__(self, work, port, origin_port, origin_path="", storage="malloc,256m"):
        self.dir = os.path.abspath(work)
        self.port = port
        self.vcl = release_vcl(origin_port, origin_path)
        self.storage = storage
        self.process = None

    def start(self, timeout=60):
        shutil.rmtree(self.dir, ignore_errors=True)
        os.makedirs(self.dir)
        vcl = os.path.join(self.dir, "korvan-release.vcl")
        with open(vcl, "w") as f:
            f.write(self.vcl)
        # No jail: the cache stays the user that starts it, who can read its folder.
        argv = [VARNISHD, "-j", "none", "-F", "-n", self.dir, "-a", "127.0.0.1:%d" % self.port, "-T", "127.0.0.1:0", "-f", vcl,
                "-s", self.storage]
        with open(os.path.join(self.dir, "varnishd.log"), "wb") as out:
            self.process = subprocess.Popen(argv, stdout=out, stderr=subprocess.STDOUT, stdin=subprocess.DEVNULL,
                                            start_new_session=True)
        try:
            wait_until(lambda: self._answers(), timeout, "Varnish to listen")
        except Exception:
            self.stop()
            raise
        return self

    def _answers(self):
        if self.process.poll() is not None:
            with open(os.path.join(self.dir, "varnishd.log"), errors="replace") as f:
                raise RuntimeError("varnishd ended at start:\n" + f.read())
        try:
            with socket.create_connection(("127.0.0.1", self.port), timeout=0.5):
                return True
        except OSError:
            return False

    def counter(self, name):
        """Returns a counter of varnishstat, MAIN.backend_req for example."""
        out = subprocess.run(["varnishstat", "-n", self.dir, "-1", "-j", "-f", name], capture_output=True,
                             check=True, timeout=30).stdout
        found = json.loads(out)
        return found.get("counters", found)[name]["value"]

    def requests(self):
        """The client requests still in Varnish's log: dicts of status, bytes, range, path."""
        out = subprocess.run(["varnishncsa", "-d", "-n", self.dir, "-F", NCSA_FORMAT], capture_output=True,
                             check=True, timeout=60).stdout.decode("latin-1")
        found = []
        for line in out.splitlines():
            status, size, asked, path = line.split(" ", 3)
            found.append({"status": int(status), "bytes": 0 if size == "-" else int(size),
                          "range": None if asked == "-" else asked, "path": path})
        return found

    def stop(self):
        if self.process is None:
            return
        if self.process.poll() is None:
            os.killpg(self.process.pid, signal.SIGTERM)
            try:
                self.process.wait(15)
            except subprocess.TimeoutExpired:
                os.killpg(self.process.pid, signal.SIGKILL)
                self.process.wait(15)
        self.process = None

    def __enter__(self):
        return self.start()

    def __exit__(self, *exc):
        self.stop()
