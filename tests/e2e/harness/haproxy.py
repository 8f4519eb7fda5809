"""Debian's HAProxy (2.6) on loopback in front of the tests' servers, as a load
balancer in front of a maker's server would be. It writes every header name in
lower case (content-length, location, content-range)."""
import os
import socket
import subprocess

from stage.processes import end_process

from .polling import accepts, wait_until

HAPROXY = "/usr/sbin/haproxy"


def free_port():
    """Returns a loopback TCP port that nothing listens on now."""
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


class HAProxy:
    def __init__(self, prefix, fronts):
        """fronts: (port HAProxy listens on, port of the server behind it), on 127.0.0.1."""
        self.prefix = os.path.abspath(prefix)
        self.fronts = list(fronts)
        self.process = None

    def url(self, backend_port, path="/"):
        """The URL of path through the front of the server on backend_port."""
        front = [f for f, b in self.fronts if b == backend_port][0]
        return "http://127.0.0.1:%d%s" % (front, path)

    def config(self):
        lines = ["global", "    maxconn 64", "defaults", "    mode http",
                 "    timeout connect 5s", "    timeout client 60s", "    timeout server 60s"]
        for front, back in self.fronts:
            lines += ["frontend f%d" % front, "    bind 127.0.0.1:%d" % front, "    default_backend b%d" % front,
                      "backend b%d" % front, "    server s%d 127.0.0.1:%d" % (back, back)]
        return "\n".join(lines) + "\n"

    def start(self):
        os.makedirs(self.prefix, exist_ok=True)
        conf = os.path.join(self.prefix, "haproxy.cfg")
        with open(conf, "w") as f:
            f.write(self.config())
        log = os.path.join(self.prefix, "haproxy.log")
        with open(log, "wb") as out:
            self.process = subprocess.Popen([HAPROXY, "-db", "-f", conf], stdout=out, stderr=subprocess.STDOUT)
        try:
            wait_until(lambda: self.process.poll() is not None or all(accepts(f) for f, _ in self.fronts),
                       10, "HAProxy to listen")
        except Exception:
            self.stop()
            raise
        if self.process.poll() is not None:
            with open(log, errors="replace") as f:
                raise RuntimeError("HAProxy did not start:\n" + f.read())
        return self

    def stop(self):
        if self.process is None:
            return
        end_process(self.process)
        self.process = None
