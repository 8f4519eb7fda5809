"""P10 of the benchmark, patch day under load: Swift on loopback as the origin,
Varnish with the shipped configuration as the CDN's edge, a release of about
20 files pushed with korvan-publish push, and a crowd of simulated players
(crowd.py) through the edge. Halfway through the crowd, a new release goes
live: with `golive` when the publisher has it (the release preloaded and
pushed before the crowd), otherwise by a publish and a push. The origin's own
access log counts what reached it."""
import asyncio
import hashlib
import os
import shutil
import statistics
import subprocess
import time

from crowd import RESINFO_PATH, Crowd
from stage import paths, release
from stage.swift import PORTS, Swift
from stage.varnish import Varnish

CONTAINER = "cdn"
EDGE_PORT = paths.SERVER_PORT + 2
# The lifetime the shipped configuration gives the texts in 1/.
TEXT_LIFETIME = 2.0


def game_files(version):
    """korvan.exe and 19 libraries of 8 to 160 KiB that gzip halves; three change in version 2."""
    files = {"korvan.exe": b"MZ korvan " * 4000}
    for i in range(19):
        size = 8192 * (1 + i)
        seed = hashlib.sha256(b"%d %d" % (i, version if i < 3 else 1)).digest()
        files["data%02d.dll" % i] = (seed * (size // 64) + bytes(size // 2))[:size]
    return files


def archive_digests(folder):
    """{file name: MD5 text} of md5.txt and the archives of a release folder."""
    return {n: hashlib.md5(open(os.path.join(folder, n), "rb").read()).hexdigest()
            for n in os.listdir(folder) if n == "md5.txt" or n.endswith(".gz")}


def tool(*args, env=None):
    done = subprocess.run([release.PUBLISH_TOOL, *args], capture_output=True, text=True, timeout=600, env=env)
    if done.returncode != 0:
        raise RuntimeError("korvan-publish %s failed: %s" % (args[0], done.stderr))
    return done.stdout


def has_golive():
    return "golive" in subprocess.run([release.PUBLISH_TOOL, "--help"], capture_output=True, text=True).stdout


class PatchDay:
    def __init__(self, work, players, at_once):
        self.work = work
        self.players = players
        self.at_once = at_once
        self.out = os.path.join(work, "out")
        self.base = "http://localhost:%d/" % EDGE_PORT
        self.golive = has_golive()
        self.went_live = None

    def publish(self, version, *extra):
        game = os.path.join(self.work, "game")
        shutil.rmtree(game, ignore_errors=True)
        release.write_files(game, game_files(version))
        tool(game, self.out, "--base-url", self.base, *extra)

    def push(self):
        tool("push", self.out, "store:" + CONTAINER, env=self.env)

    def named(self, text="resinfo-release130.txt"):
        with open(os.path.join(self.out, "1", text), "rb") as f:
            name = f.read().rstrip(b"/").rsplit(b"/", 1)[1].decode()
        return name, archive_digests(os.path.join(self.out, "releases", name))

    def go_live(self, crowd):
        """Makes release 2 live mid-crowd; the crowd learns its files before the push names it."""
        started = time.monotonic()
        if self.golive:
            tool("golive", self.out)
        else:
            self.publish(2)
        name, digests = self.named()
        crowd.archives[name] = digests
        self.push()
        self.went_live = (started, time.monotonic())   # monotonic times

    def run(self):
        shutil.rmtree(self.work, ignore_errors=True)
        os.makedirs(self.work)
        swift = Swift(os.path.join(self.work, "swift")).start()
        edge = None
        try:
            swift.make_public(CONTAINER)
            self.env = dict(os.environ, RCLONE_CONFIG=os.devnull, **swift.rclone_env())
            self.publish(1)
            if self.golive:
                self.publish(2, "--preload")
            self.push()
            archives = dict([self.named()])
            edge = Varnish(os.path.join(self.work, "varnish"), EDGE_PORT, PORTS["proxy"],
                           Swift.container_path(CONTAINER), storage="malloc,512m").start()
            crowd = Crowd(EDGE_PORT, self.players, self.at_once, archives)
            store_mark, edge_before = len(swift.requests()), edge.counter("MAIN.backend_req")
            started = time.monotonic()
            took = asyncio.run(crowd.run(on_half=lambda: self.go_live(crowd)))
            return self.figures(crowd, took, started, swift.requests()[store_mark:],
                                edge.counter("MAIN.backend_req") - edge_before)
        finally:
            if edge is not None:
                edge.stop()
            swift.stop()

    def figures(self, crowd, took, started, origin, backend_requests):
        prefix = Swift.container_path(CONTAINER)
        gets = {}
        for method, path, _, status in origin:
            if method == "GET" and path.startswith(prefix + "/"):
                gets[path[len(prefix):]] = gets.get(path[len(prefix):], 0) + 1
        release_files = [n for p, n in gets.items() if p.startswith("/releases/")]
        done = [o for o in crowd.outcomes if o is not None]
        by_release, straddling = {}, {}
        # Players that began while the new release was pushed or the edge still kept the old text.
        window = (self.went_live[0], self.went_live[1] + TEXT_LIFETIME) if self.went_live else (0, -1)
        for began, named, _ in done:
            by_release[named] = by_release.get(named, 0) + 1
            if window[0] <= began <= window[1]:
                straddling[named] = straddling.get(named, 0) + 1
        quantiles = statistics.quantiles(crowd.latencies, n=100) if len(crowd.latencies) > 1 else [0] * 99
        return {
            "players": self.players, "at once": self.at_once, "seconds": took, "requests": len(crowd.latencies),
            "p50": quantiles[49], "p99": quantiles[98], "failures": len(crowd.failures),
            "failure examples": crowd.failures[:3], "mixed": sum(1 for _, _, own in done if not own),
            "by release": by_release, "during go-live": straddling, "edge backend requests": backend_requests,
            "origin GETs": sum(gets.values()), "release files fetched": len(release_files),
            "most per release file": max(release_files or [0]), "resinfo at origin": gets.get(RESINFO_PATH, 0),
            "go-live": "golive and push" if self.golive else "publish and push",
            "went live": (window[0] - started, self.went_live[1] - started) if self.went_live else None,
        }


def p10(work, players, at_once):
    """Runs the patch day. Returns its figures (a dict)."""
    return PatchDay(work, players, at_once).run()
