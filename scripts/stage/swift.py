"""OpenStack Swift all-in-one on loopback, as the maker's object store: one
device as a plain folder, rings of one replica, tempauth, memcached, and the
four servers started directly, each in a process group of its own. A
container made public serves anonymous GETs at public_url(). The proxy's
access log (one line per request) is read back by requests()."""
import os
import pwd
import re
import signal
import socket
import subprocess
import urllib.request

from .polling import wait_until

USER, KEY = "test:tester", "testing"
ACCOUNT = "AUTH_test"
# Object, container, account server, then the proxy and memcached. Without
# /dev/log, Swift logs to UDP port 514, the launcher's log port: its log
# datagrams go to the proxy's port + 1 instead, where no one listens, and its
# lines to each server's log file.
PORTS = {"object": 6200, "container": 6201, "account": 6202, "proxy": 8080, "memcached": 11211}

# "... GET /v1/AUTH_test/cdn/x HTTP/1.0 200 ..." in the proxy's log lines.
ACCESS_LINE = re.compile(r"proxy-server: \S+ \S+ \S+ (\w+) (\S+) (HTTP/[\d.]+) (\d{3}) ")

SERVER_CONF = """[DEFAULT]
user = {user}
devices = {dir}/devices
mount_check = false
bind_ip = 127.0.0.1
bind_port = {port}
workers = 0
swift_dir = {dir}
log_udp_host = 127.0.0.1
log_udp_port = {discard}
[pipeline:main]
pipeline = {kind}-server
[app:{kind}-server]
use = egg:swift#{kind}
"""

PROXY_CONF = """[DEFAULT]
user = {user}
bind_ip = 127.0.0.1
bind_port = {port}
workers = {workers}
swift_dir = {dir}
log_udp_host = 127.0.0.1
log_udp_port = {discard}
[pipeline:main]
pipeline = catch_errors gatekeeper proxy-logging cache listing_formats tempauth copy proxy-logging proxy-server
[app:proxy-server]
use = egg:swift#proxy
account_autocreate = true
[filter:tempauth]
use = egg:swift#tempauth
user_test_tester = {key} .admin
[filter:cache]
use = egg:swift#memcache
memcache_servers = 127.0.0.1:{memcached}
[filter:catch_errors]
use = egg:swift#catch_errors
[filter:gatekeeper]
use = egg:swift#gatekeeper
[filter:proxy-logging]
use = egg:swift#proxy_logging
[filter:listing_formats]
use = egg:swift#listing_formats
[filter:copy]
use = egg:swift#copy
"""

# Rings of one replica on one device each: the object, container and account ring.
RING_SCRIPT = """
import os, sys
from swift.common.ring import RingBuilder
for kind, port in zip(("object", "container", "account"), sys.argv[2:]):
    builder = RingBuilder(8, 1, 1)
    builder.add_dev({"region": 1, "zone": 1, "ip": "127.0.0.1", "port": int(port), "device": "d1", "weight": 100})
    builder.rebalance()
    builder.get_ring().save(os.path.join(sys.argv[1], kind + ".ring.gz"))
"""


class Swift:
    def __init__(self, work, proxy_workers=1):
        self.dir = os.path.abspath(work)
        self.proxy_workers = proxy_workers
        self.processes = []

    @property
    def auth_url(self):
        return "http://127.0.0.1:%d/auth/v1.0" % PORTS["proxy"]

    @staticmethod
    def container_path(container):
        """The path of a container on the proxy: what is put before an object's name."""
        return "/v1/%s/%s" % (ACCOUNT, container)

    def public_url(self, container, path="/"):
        return "http://127.0.0.1:%d%s%s" % (PORTS["proxy"], self.container_path(container), path)

    def rclone_env(self, name="store"):
        """The environment that makes rclone remote name: this Swift."""
        prefix = "RCLONE_CONFIG_%s_" % name.upper()
        return {prefix + "TYPE": "swift", prefix + "USER": USER, prefix + "KEY": KEY, prefix + "AUTH": self.auth_url}

    def _rings(self):
        # One Python of Swift's own for the three rings: a swift-ring-builder call each costs a start of its own.
        subprocess.run(["/usr/bin/python3", "-c", RING_SCRIPT, self.dir, str(PORTS["object"]), str(PORTS["container"]),
                        str(PORTS["account"])], check=True, capture_output=True, timeout=120)

    def _spawn(self, argv, log):
        with open(os.path.join(self.dir, log), "ab") as out:
            self.processes.append(subprocess.Popen(argv, stdout=out, stderr=subprocess.STDOUT,
                                                   stdin=subprocess.DEVNULL, start_new_session=True))

    def start(self, timeout=60):
        os.makedirs(os.path.join(self.dir, "devices", "d1"), exist_ok=True)
        self._rings()
        # The servers stay the user that starts them, who owns the folder.
        user = pwd.getpwuid(os.getuid()).pw_name
        values = dict(dir=self.dir, user=user, key=KEY, workers=self.proxy_workers, memcached=PORTS["memcached"],
                      discard=PORTS["proxy"] + 1)
        self._spawn(["memcached", "-l", "127.0.0.1", "-p", str(PORTS["memcached"]), "-U", "0", "-u", user],
                    "memcached.log")
        for kind in ("object", "container", "account", "proxy"):
            conf = os.path.join(self.dir, kind + "-server.conf")
            with open(conf, "w") as f:
                f.write((PROXY_CONF if kind == "proxy" else SERVER_CONF).format(kind=kind, port=PORTS[kind], **values))
            # -v: log lines (the proxy's access log among them) go to the server's log file.
            self._spawn(["swift-%s-server" % kind, conf, "-v"], kind + ".log")
        try:
            wait_until(lambda: self._healthy(), timeout, "Swift to answer", interval=0.2)
        except Exception:
            self.stop()
            raise
        return self

    def _healthy(self):
        for p in self.processes:
            if p.poll() is not None:
                raise RuntimeError("a Swift server ended at start: see %s" % self.dir)
        try:
            for kind in ("object", "container", "account", "memcached"):
                socket.create_connection(("127.0.0.1", PORTS[kind]), timeout=1).close()
            self.token()
            return True
        except OSError:
            return False

    def token(self):
        """Returns (storage URL, auth token) from tempauth."""
        request = urllib.request.Request(self.auth_url, headers={"X-Auth-User": USER, "X-Auth-Key": KEY})
        with urllib.request.urlopen(request, timeout=5) as answer:
            return answer.headers["X-Storage-Url"], answer.headers["X-Auth-Token"]

    def make_public(self, container):
        """Creates container, readable by anyone without listings."""
        url, token = self.token()
        request = urllib.request.Request(url + "/" + container, method="PUT",
                                         headers={"X-Auth-Token": token, "X-Container-Read": ".r:*"})
        with urllib.request.urlopen(request, timeout=30):
            pass

    def objects(self, container):
        """Returns the names of the objects in container (an authorised listing)."""
        url, token = self.token()
        request = urllib.request.Request(url + "/" + container + "?format=plain",
                                         headers={"X-Auth-Token": token})
        with urllib.request.urlopen(request, timeout=30) as answer:
            return answer.read().decode().splitlines()

    def requests(self):
        """The proxy's access log: (method, path, protocol, status) in order."""
        path = os.path.join(self.dir, "proxy.log")
        with open(path, encoding="latin-1") as f:
            return [m.groups()[:3] + (int(m.group(4)),) for m in map(ACCESS_LINE.search, f) if m]

    def stop(self):
        for p in self.processes:
            if p.poll() is None:
                os.killpg(p.pid, signal.SIGTERM)
        for p in self.processes:
            try:
                p.wait(15)
            except subprocess.TimeoutExpired:
                os.killpg(p.pid, signal.SIGKILL)
                p.wait(15)
        self.processes = []

    def __enter__(self):
        return self.start()

    def __exit__(self, *exc):
        self.stop()
