#!/usr/bin/env python3
"""Measures the launcher side by side, in one run, and prints one table:
  P5  start to game start for an up-to-date game (default 8 GiB in 256 files):
      the plain launcher, and the launcher with every build option (digest
      cache) on its first start and on later starts;
  P6  bytes sent for one 256 MiB archive through a local proxy that cuts every
      connection after 32 MiB: with resumed downloads, and without (which never
      completes, so it is stopped after a time limit);
  P3  a full update of 256 MiB from nginx: the plain and the signed launcher,
      against curl | gunzip and md5sum of the same archives;
  P7  an update by patch against the same update by archive, with the full
      build: bytes sent and start to game, for the sample game rebuilt (i686)
      with one string changed and for a 100 MiB program with 1 % of its bytes
      changed in scattered places; and the publisher's time per patch;
  P8  start to game on patch day with the release staged by a preload,
      against the same update without it and against an up-to-date start, for
      the sample game's release 2 and for a 256 MiB game with 8 of its 32
      programs changed; and the pace of a preload of at least 32 MiB;
  P9  over an emulated wide-area link (100 ms, 50 Mbit/s, slow start; see
      wan_link.py): 49 files of about 40 KB and 5 files of 32 MiB in all, from
      an empty folder, by the launcher at 1, 4 and 8 connections, by curl -0
      one file after another and by aria2c -j8; and an up-to-date start of the
      full build over the link against the same start on loopback.
  P10 patch day under load: 2,000 simulated players through Varnish with
      Swift behind it, a new release going live halfway (patch_day.py).
Run through scripts/bench.sh, which builds what it needs and provides the
display and the Wine prefix. Work folders are kept in build/bench/ (the big
game is made once and reused)."""
import argparse
import hashlib
import os
import platform
import random
import shutil
import socket
import statistics
import subprocess
import sys
import threading
import time

TOP = os.path.abspath(os.path.join(os.path.dirname(__file__), ".."))
sys.path.insert(0, os.path.join(TOP, "scripts"))

import patch_day  # noqa: E402
from stage import paths, release  # noqa: E402
from stage.nginx import Nginx  # noqa: E402
from stage.polling import wait_until  # noqa: E402
from stage.processes import processes_with_token  # noqa: E402
from stage.udp_log import UdpLogListener  # noqa: E402
from stage.wine import PlayerFolder, WineDesktop, WineRun  # noqa: E402
from demo import sample_release  # noqa: E402
from wan_link import WanLink  # noqa: E402

BENCH = os.path.join(TOP, "build", "bench")
WWW = os.path.join(BENCH, "www")
MiB = 1024 * 1024
# Releases that every launcher takes: signed, and at the floor of the full build.
RELEASE_NUMBER = paths.FULL_MIN_RELEASE
# The publisher as a maker builds it: optimised, without the sanitizers of build/native.
release.PUBLISH_TOOL = os.path.join(TOP, "build", "bench-publisher", "publish", "korvan-publish")
LAUNCHERS = {"plain": os.path.join(paths.WIN64, "launcher.exe"), "signed": paths.SIGNED_LAUNCHER_EXE,
             "full": paths.FULL_LAUNCHER_EXE, "connections": paths.CONNECTIONS_LAUNCHER_EXE}
# The full build's preload cap (KORVAN_PRELOAD_RATE's default, cmake/options.cmake).
PRELOAD_RATE = 524288


def say(text=""):
    print(text, flush=True)


def machine():
    """One line about the machine the figures come from."""
    cpu = "unknown CPU"
    with open("/proc/cpuinfo") as f:
        for line in f:
            if line.startswith("model name"):
                cpu = line.split(":", 1)[1].strip()
                break
    with open("/proc/meminfo") as f:
        memory = int(f.readline().split()[1]) // (1024 * 1024)
    wine = subprocess.run([paths.WINE, "--version"], capture_output=True, text=True).stdout.strip()
    disk = subprocess.run(["df", "-T", BENCH], capture_output=True, text=True).stdout.splitlines()[-1].split()[1]
    return "%s, %d cores, %d GiB, %s, %s on %s, Linux %s" % (
        cpu, os.cpu_count(), memory, wine, os.path.relpath(BENCH, TOP), disk, platform.release())


def game_program():
    with open(paths.SAMPLE_GAME_EXE, "rb") as f:
        return f.read()


def publish_signed(name, files):
    """Publishes {name: bytes} signed, as release RELEASE_NUMBER, into WWW/<name>/
    and points the resource-information text at it. Returns the release folder."""
    game = os.path.join(BENCH, "maker-" + name)
    shutil.rmtree(game, ignore_errors=True)
    release.write_files(game, files)
    out = os.path.join(WWW, name)
    shutil.rmtree(out, ignore_errors=True)
    release.publish(game, out, "http://%s:%d/%s/" % (paths.SERVER_HOST, paths.SERVER_PORT, name),
                    resinfo=os.path.join(WWW, "1", "resinfo-release130.txt"),
                    extra=("--sign", paths.RELEASE_KEY, "--release-number", str(RELEASE_NUMBER)))
    return release.named_release(out, os.path.join(WWW, "1", "resinfo-release130.txt"))[1]


def time_to_game(desktop, folder, limit):
    """Starts the folder's launcher; returns the seconds until its korvan.exe runs
    (None when it did not within limit), and ends both."""
    run = WineRun(desktop, folder.launcher, cwd=folder.path)
    started = time.monotonic()
    try:
        wait_until(lambda: processes_with_token(run.token, (b"korvan.exe",)), limit, "the game", interval=0.005)
        return time.monotonic() - started
    except AssertionError:
        return None
    finally:
        run.kill()


# P5: an up-to-date game

def big_game(gib, files):
    """The maker's list for a game of gib GiB in files files, written by hand
    (nothing is downloaded from an up-to-date game, so no archives are made),
    and the player's folder that holds it. Returns the player's folder path."""
    folder = os.path.join(BENCH, "big-player")
    size = gib * 1024 * MiB // files
    names = ["korvan.exe"] + ["part%03d.exe" % i for i in range(files)]
    stamp = os.path.join(folder, ".made-%d-%d" % (gib, files))
    if not os.path.exists(stamp):
        shutil.rmtree(folder, ignore_errors=True)
        os.makedirs(folder)
        say("   writing the player's %d GiB game once (kept for later runs)" % gib)
        block = os.urandom(MiB)
        for i, name in enumerate(names[1:]):
            with open(os.path.join(folder, name), "wb") as f:
                for k in range(size // MiB):
                    f.write(b"%08d%08d" % (i, k) + block[16:])
        with open(os.path.join(folder, "korvan.exe"), "wb") as f:
            f.write(game_program())
        with open(stamp, "wb"):
            pass
    entries = []
    for name in names:
        digest = hashlib.md5()
        with open(os.path.join(folder, name), "rb") as f:
            for chunk in iter(lambda: f.read(4 * MiB), b""):
                digest.update(chunk)
        entries.append(name.encode() + b"=" + digest.hexdigest().encode())
    out = os.path.join(WWW, "big")
    shutil.rmtree(out, ignore_errors=True)
    os.makedirs(out)
    with open(os.path.join(out, "md5.txt"), "wb") as f:
        f.write(b"&".join(sorted(entries)))
    release.sign_release(out, RELEASE_NUMBER, paths.RELEASE_KEY)
    with open(os.path.join(WWW, "1", "resinfo-release130.txt"), "wb") as f:
        f.write(b"BASEURL=http://%s:%d/big/" % (paths.SERVER_HOST.encode(), paths.SERVER_PORT))
    return folder


def game_only_list():
    """Points the resource-information text at a list of korvan.exe alone, for
    the start of a launcher that has nothing but the game to check."""
    out = os.path.join(WWW, "game-only")
    shutil.rmtree(out, ignore_errors=True)
    os.makedirs(out)
    with open(os.path.join(out, "md5.txt"), "wb") as f:
        f.write(b"korvan.exe=" + hashlib.md5(game_program()).hexdigest().encode())
    release.sign_release(out, RELEASE_NUMBER, paths.RELEASE_KEY)
    with open(os.path.join(WWW, "1", "resinfo-release130.txt"), "wb") as f:
        f.write(b"BASEURL=http://%s:%d/game-only/" % (paths.SERVER_HOST.encode(), paths.SERVER_PORT))


def p5(desktop, gib, files, starts):
    say("== P5: start to game start, up-to-date game of %d GiB in %d files" % (gib, files))
    game = big_game(gib, files)
    rows = []
    for label, launcher, fresh in (("plain launcher", LAUNCHERS["plain"], False),
                                   ("full build, first start (no digest file)", LAUNCHERS["full"], True),
                                   ("full build, later start", LAUNCHERS["full"], False),
                                   ("full build, korvan.exe alone listed", LAUNCHERS["full"], False)):
        if label.endswith("alone listed"):
            game_only_list()
        times = []
        for _ in range(starts if not fresh else 1):
            folder = PlayerFolder(BENCH, "big-player", launcher, reuse=True)
            for leftover in ("launcher-digests.txt", "config.ini"):
                if fresh and os.path.exists(os.path.join(game, leftover)):
                    os.remove(os.path.join(game, leftover))
            folder.write("config.ini", b"")
            times.append(time_to_game(desktop, folder, 1800))
        rows.append((label, times))
        say("   %-44s %s" % (label, " ".join(seconds(t) for t in times)))
    return rows


# P6: a connection cut every 32 MiB

class CuttingProxy:
    """Forwards connections to nginx and closes each one after cut bytes of
    answer; counts every byte of answer sent."""

    def __init__(self, cut):
        self.cut = cut
        self.sent = 0
        self.lock = threading.Lock()
        self.listener = socket.create_server(("127.0.0.1", 0))
        self.port = self.listener.getsockname()[1]
        self.stopping = False
        threading.Thread(target=self._accept, daemon=True).start()

    def _accept(self):
        while not self.stopping:
            try:
                client, _ = self.listener.accept()
            except OSError:
                return
            threading.Thread(target=self._forward, args=(client,), daemon=True).start()

    def _forward(self, client):
        try:
            upstream = socket.create_connection(("127.0.0.1", paths.SERVER_PORT))
            head = b""
            while b"\r\n\r\n" not in head:
                data = client.recv(4096)
                if not data:
                    return
                head += data
            upstream.sendall(head)
            left = self.cut
            while left > 0:
                data = upstream.recv(min(65536, left))
                if not data:
                    break
                client.sendall(data)
                left -= len(data)
                with self.lock:
                    self.sent += len(data)
            upstream.close()
        except OSError:
            pass
        finally:
            client.close()

    def stop(self):
        self.stopping = True
        self.listener.close()


def p6(desktop, limit):
    say("== P6: bytes sent for a 256 MiB archive, connections cut after 32 MiB")
    proxy = CuttingProxy(32 * MiB)
    try:
        game = os.path.join(BENCH, "maker-cut")
        shutil.rmtree(game, ignore_errors=True)
        release.write_files(game, {"korvan.exe": game_program(), "big.exe": os.urandom(256 * MiB)})
        out = os.path.join(WWW, "cut")
        shutil.rmtree(out, ignore_errors=True)
        resinfo = os.path.join(WWW, "1", "resinfo-release130.txt")
        release.publish(game, out, "http://127.0.0.1:%d/cut/" % proxy.port, resinfo=resinfo,
                        extra=("--sign", paths.RELEASE_KEY, "--release-number", str(RELEASE_NUMBER)))
        archive = os.path.getsize(os.path.join(release.named_release(out, resinfo)[1], "big.exe.gz"))
        rows = []
        for label, launcher in (("with resume (full build)", LAUNCHERS["full"]), ("without resume (plain)",
                                                                                  LAUNCHERS["plain"])):
            shutil.rmtree(os.path.join(BENCH, "cut-player"), ignore_errors=True)
            folder = PlayerFolder(BENCH, "cut-player", launcher)
            before = proxy.sent
            took = time_to_game(desktop, folder, limit)
            sent = proxy.sent - before
            rows.append((label, took, sent, sent / archive))
            say("   %-26s %s, %d bytes sent, %.3f times the archive" % (
                label, "completed in %s" % seconds(took) if took else "not complete after %d s" % limit, sent,
                sent / archive))
        return archive, rows
    finally:
        proxy.stop()


# P3: a full update

def p3(desktop, rounds):
    say("== P3: full update of 256 MiB (8 files of 32 MiB) from nginx")
    files = {"korvan.exe": game_program()}
    files.update({"data%d.exe" % i: compressible(32 * MiB) for i in range(8)})
    out = publish_signed("full", files)
    archives = sum(os.path.getsize(os.path.join(out, n + ".gz")) for n in files)
    say("   the archives hold %d bytes (%.0f %% of the files), as game programs compress" % (
        archives, 100.0 * archives / sum(len(d) for d in files.values())))
    rows = {"plain launcher": [], "signed launcher": [], "curl | gunzip; md5sum": []}
    for _ in range(rounds):
        for label, launcher in (("plain launcher", LAUNCHERS["plain"]), ("signed launcher", LAUNCHERS["signed"])):
            shutil.rmtree(os.path.join(BENCH, "update-player"), ignore_errors=True)
            rows[label].append(time_to_game(desktop, PlayerFolder(BENCH, "update-player", launcher), 600))
        rows["curl | gunzip; md5sum"].append(pipeline(out, sorted(files)))
    for label, times in rows.items():
        say("   %-26s %s" % (label, " ".join(seconds(t) for t in times)))
    return rows


def compressible(size):
    """size bytes that gzip halves: every 16 KiB of random bytes comes twice."""
    out = bytearray()
    while len(out) < size:
        block = os.urandom(16384)
        out += block + block
    return bytes(out[:size])


def pipeline(out, names):
    """Seconds for curl | gunzip > file, then md5sum, of every archive in turn."""
    work = os.path.join(BENCH, "pipeline")
    shutil.rmtree(work, ignore_errors=True)
    os.makedirs(work)
    base = "http://127.0.0.1:%d/full/releases/%s/" % (paths.SERVER_PORT, os.path.basename(out))
    started = time.monotonic()
    for name in names:
        target = os.path.join(work, name)
        subprocess.run("curl -sf %s | gunzip > %s && md5sum %s >/dev/null" % (base + name + ".gz", target, target),
                       shell=True, check=True)
    return time.monotonic() - started


# P7: an update by patch against the same update by archive

def rebuilt_sample_game():
    """The sample game compiled twice for i686 as the launcher's build compiles
    it, the second time with one string of its text changed. Returns (old, new)."""
    with open(os.path.join(TOP, "demo", "sample_game.cpp")) as f:
        source = f.read()
    changed = source.replace("(the demo's sample game)", "(the demo's sample game, rebuilt)")
    if changed == source:
        sys.exit("demo/sample_game.cpp no longer holds the string P7 changes")
    work = os.path.join(BENCH, "rebuild")
    os.makedirs(work, exist_ok=True)
    programs = []
    for i, text in enumerate((source, changed)):
        cpp = os.path.join(work, "sample_game%d.cpp" % i)
        with open(cpp, "w") as f:
            f.write(text)
        subprocess.run(["i686-w64-mingw32-g++", "-O3", "-DNDEBUG", "-mwindows", "-Wl,--no-insert-timestamp",
                        "-static", "-static-libgcc", "-static-libstdc++", "-s", "-o", cpp[:-4] + ".exe", cpp,
                        "-luser32", "-lgdi32"], check=True)
        with open(cpp[:-4] + ".exe", "rb") as f:
            programs.append(f.read())
    return tuple(programs)


def scattered_change(data, share, run=16):
    """data with share of its bytes replaced, in runs of run bytes at places
    spread over the whole file (fixed by a seed, so every run is the same)."""
    rng = random.Random(7)
    out = bytearray(data)
    for _ in range(int(len(data) * share) // run):
        at = rng.randrange(len(data) - run)
        out[at:at + run] = rng.randbytes(run)
    return bytes(out)


def publish_pair(way, name, old, new):
    """Publishes release RELEASE_NUMBER (korvan.exe and name at old) and the
    next one (name at new), signed, into WWW/p7-<way>/, the second with
    --patches 3 when way is "patch". Returns (the resource-information text's
    bytes, the new release folder, seconds the second publish took)."""
    maker = os.path.join(BENCH, "maker-p7")
    out = os.path.join(WWW, "p7-" + way)
    resinfo = os.path.join(WWW, "1", "resinfo-release130.txt")
    base = "http://%s:%d/p7-%s/" % (paths.SERVER_HOST, paths.SERVER_PORT, way)
    shutil.rmtree(out, ignore_errors=True)
    took = 0.0
    for number, data in ((RELEASE_NUMBER, old), (RELEASE_NUMBER + 1, new)):
        shutil.rmtree(maker, ignore_errors=True)
        release.write_files(maker, {"korvan.exe": game_program(), name: data})
        extra = ["--sign", paths.RELEASE_KEY, "--release-number", str(number)]
        if way == "patch" and number > RELEASE_NUMBER:
            extra += ["--patches", "3"]
        started = time.monotonic()
        release.publish(maker, out, base, resinfo=resinfo, extra=extra)
        took = time.monotonic() - started
    with open(resinfo, "rb") as f:
        text = f.read()
    return text, release.named_release(out, resinfo)[1], took


def p7_program(desktop, web, label, name, old, new, rounds):
    """One program of P7. Returns a dict of the figures."""
    say("   %s: %s, %d bytes, changed from %d bytes" % (label, name, len(new), len(old)))
    published = {way: publish_pair(way, name, old, new) for way in ("patch", "archive")}
    folder = published["patch"][1]
    patches = [n for n in os.listdir(folder) if n.endswith(".zst")]
    if len(patches) != 1:
        sys.exit("P7: the publisher made %d patches for %s" % (len(patches), name))
    figures = {"label": label, "patch": os.path.getsize(os.path.join(folder, patches[0])),
               "archive": os.path.getsize(os.path.join(folder, name + ".gz")),
               "per patch": published["patch"][2] - published["archive"][2],
               "publish": (published["patch"][2], published["archive"][2])}

    def update(way):
        """One update of a fresh player's folder; returns (seconds to the game, bytes sent)."""
        with open(os.path.join(WWW, "1", "resinfo-release130.txt"), "wb") as f:
            f.write(published[way][0])
        shutil.rmtree(os.path.join(BENCH, "p7-player"), ignore_errors=True)
        player = PlayerFolder(BENCH, "p7-player", LAUNCHERS["full"])
        player.write("korvan.exe", game_program())
        player.write(name, old)
        mark = len(web.requests())
        took = time_to_game(desktop, player, 600)
        served = web.requests()[mark:]
        by_patch = any(r["path"].endswith(".zst") for r in served)
        if player.read(name) != new or by_patch != (way == "patch"):
            sys.exit("P7: the update %s did not end as it should" % ("by patch" if way == "patch" else "by archive"))
        return took, sum(r["bytes"] for r in served)

    # One start of each way first, not counted, so that each finds Wine and the files as warm.
    for way in ("patch", "archive"):
        figures[way + " times"], figures[way + " sent"] = [], []
        update(way)
    for i in range(rounds):
        # Taken in turn, so that neither way always comes first.
        for way in ("patch", "archive")[::1 if i % 2 == 0 else -1]:
            took, sent = update(way)
            figures[way + " times"].append(took)
            figures[way + " sent"].append(sent)
    say("     patch %d bytes, .gz %d bytes (%.1f %%); sent in all: by patch %d, by archive %d bytes" % (
        figures["patch"], figures["archive"], 100.0 * figures["patch"] / figures["archive"],
        median(figures["patch sent"]), median(figures["archive sent"])))
    say("     start to game: by patch %s, by archive %s; publish with --patches %.2f s, without %.2f s" % (
        " ".join(seconds(t) for t in figures["patch times"]), " ".join(seconds(t) for t in figures["archive times"]),
        *figures["publish"]))
    return figures


def p7(desktop, web, rounds):
    say("== P7: an update by patch against the same update by archive (full build)")
    old, new = rebuilt_sample_game()
    big = compressible(100 * MiB)
    return [p7_program(desktop, web, "sample game rebuilt, one string changed", "game.exe", old, new, rounds),
            p7_program(desktop, web, "100 MiB program, 1 % changed in scattered places", "big.exe", big,
                       scattered_change(big, 0.01), rounds)]


# P8: patch day with the release staged

def preload_pair(name, live, nxt, patches):
    """Publishes live as release RELEASE_NUMBER and preloads nxt as the next one,
    signed, into WWW/<name>/ (nxt with --patches 3 when patches). Returns the
    preloaded release's folder."""
    out = os.path.join(WWW, name)
    resinfo = os.path.join(WWW, "1", "resinfo-release130.txt")
    shutil.rmtree(out, ignore_errors=True)
    for number, files in ((RELEASE_NUMBER, live), (RELEASE_NUMBER + 1, nxt)):
        maker = os.path.join(BENCH, "maker-" + name)
        shutil.rmtree(maker, ignore_errors=True)
        release.write_files(maker, files)
        extra = ("--sign", paths.RELEASE_KEY, "--release-number", str(number))
        if number > RELEASE_NUMBER:
            extra += ("--preload",) + (("--patches", "3") if patches else ())
        release.publish(maker, out, "http://%s:%d/%s/" % (paths.SERVER_HOST, paths.SERVER_PORT, name),
                        resinfo=resinfo, extra=extra)
    return release.named_release(out, os.path.join(WWW, "1", "preload-release130.txt"))[1]


def copy_folder(source, target):
    """Copies the player's folder: its game files as second names of the same
    files, which so keep what the digest cache recorded of them (an install
    puts a new file in place, never writes into one); the rest copied (a staged
    file must have one name), and written to the disk, as a preload left its
    staged files days before."""
    def link_or_copy(path, copy):
        if path.endswith((".exe", ".dll")) and os.path.basename(path) != "launcher.exe":
            os.link(path, copy)
        else:
            shutil.copy2(path, copy)
    shutil.rmtree(target, ignore_errors=True)
    shutil.copytree(source, target, symlinks=True, copy_function=link_or_copy)
    os.sync()


def p8_game(desktop, web, log, label, name, live, nxt, patches, rounds):
    """One game of P8. Returns a dict of the figures."""
    say("   %s: %d files, %d of them changed" % (label, len(nxt), sum(live.get(n) != d for n, d in nxt.items())))
    preload_pair(name, live, nxt, patches)
    player = os.path.join(BENCH, "p8-player")
    shutil.rmtree(player, ignore_errors=True)
    folder = PlayerFolder(BENCH, "p8-player", LAUNCHERS["full"])
    release.write_files(player, live)
    # The preload, once, paced; the player's folder then is kept at two moments.
    log.clear()
    mark = len(web.requests())
    run = WineRun(desktop, folder.launcher, cwd=player)
    try:
        log.wait_for(lambda m: any(x.startswith(b"PRELOAD COMPLETE") for x in m), 1800, "the preload")
    finally:
        run.kill()
    times = {m: t for t, m in ((t, d.rstrip(b"\0")) for t, d in log.timed())}
    began = [t for m, t in times.items() if m.endswith(b"files to stage\r\n")][0]
    ended = [t for m, t in times.items() if m.startswith(b"PRELOAD COMPLETE")][0]
    paced = sum(r["bytes"] for r in web.requests()[mark:] if r["path"].endswith((".gz", ".zst")))
    staged_copy, live_copy = os.path.join(BENCH, "p8-staged"), os.path.join(BENCH, "p8-live")
    copy_folder(player, staged_copy)
    copy_folder(player, live_copy)
    for kept in ("launcher-staged", "launcher-partial"):
        shutil.rmtree(os.path.join(live_copy, kept), ignore_errors=True)
    release.golive(os.path.join(WWW, name), os.path.join(WWW, "1", "resinfo-release130.txt"))

    figures = {"label": label, "paced bytes": paced, "paced seconds": ended - began,
               "staged": [], "without": [], "up to date": []}
    for i in range(rounds + 1):
        for way, source in (("staged", staged_copy), ("without", live_copy)):
            copy_folder(source, player)
            took = time_to_game(desktop, folder, 600)
            if any(folder.read(n) != d for n, d in nxt.items()):
                sys.exit("P8: the update %s did not end as it should" % way)
            if way == "staged":
                took_current = time_to_game(desktop, folder, 600)
            if i > 0:   # the first round warms Wine and the files, uncounted
                figures[way].append(took)
                if way == "staged":
                    figures["up to date"].append(took_current)
    say("     preload: %d bytes in %.1f s, %.0f bytes a second" % (paced, ended - began, paced / (ended - began)))
    say("     start to game: staged %s; without preload %s; up to date %s" % tuple(
        " ".join(seconds(t) for t in figures[k]) for k in ("staged", "without", "up to date")))
    return figures


def p8(desktop, web, rounds):
    say("== P8: patch day with the release staged by a preload (full build, cap %d bytes a second)" % PRELOAD_RATE)
    log = UdpLogListener(runs=None).start()
    try:
        sample = p8_game(desktop, web, log, "sample game, release 2", "p8-sample", sample_release(1),
                         sample_release(2), True, rounds)
        programs = {"korvan.exe": game_program()}
        programs.update({"prog%02d.exe" % i: compressible(8 * MiB) for i in range(32)})
        changed = dict(programs, **{"prog%02d.exe" % i: compressible(8 * MiB) for i in range(0, 32, 4)})
        big = p8_game(desktop, web, log, "256 MiB game, 8 of 32 programs changed", "p8-big", programs, changed,
                      False, rounds)
    finally:
        log.stop()
    return [sample, big]


# P9: an emulated wide-area link

WAN_RTT = 0.1
WAN_RATE = 50e6
WAN_SHAPES = (("49 files of about 40 KB", "p9-small", 48, 40000),
              ("5 files, 32 MiB in all", "p9-big", 5, 32 * MiB // 5))
# The launchers over the link: label, launcher, connections.
WAN_LAUNCHERS = (("launcher, 1 connection (plain)", "plain"), ("launcher, 4 connections (plain)", "connections"),
                 ("launcher, 8 connections (full build)", "full"))


def wan_shape(name, count, size):
    """Publishes korvan.exe and count random files of size bytes, signed, into
    WWW/name/. Returns (the files, the resource-information text, the archives' URLs)."""
    files = {"korvan.exe": game_program()}
    files.update({"f%02d.exe" % i: os.urandom(size) for i in range(count)})
    folder = publish_signed(name, files)
    with open(os.path.join(WWW, "1", "resinfo-release130.txt"), "rb") as f:
        resinfo = f.read()
    base = "http://127.0.0.1:%d/%s/releases/%s/" % (paths.SERVER_PORT, name, os.path.basename(folder))
    return files, resinfo, [base + n + ".gz" for n in sorted(files)]


def wan_update(desktop, launcher, files, resinfo):
    """Seconds from start to game for an update from an empty folder; checks every file."""
    with open(os.path.join(WWW, "1", "resinfo-release130.txt"), "wb") as f:
        f.write(resinfo)
    shutil.rmtree(os.path.join(BENCH, "p9-player"), ignore_errors=True)
    folder = PlayerFolder(BENCH, "p9-player", LAUNCHERS[launcher])
    took = time_to_game(desktop, folder, 300)
    if took is None or any(folder.read(n) != d for n, d in files.items()):
        sys.exit("P9: the update by %s did not end as it should" % launcher)
    return took


def fetch_all(command, urls):
    """Seconds for command (a list, the archives' files and URLs follow) to fetch every URL."""
    work = os.path.join(BENCH, "p9-fetched")
    shutil.rmtree(work, ignore_errors=True)
    os.makedirs(work)
    started = time.monotonic()
    if command == "curl":
        args = ["curl", "-0", "-sSf"]
        for url in urls:
            args += ["-o", os.path.join(work, url.rsplit("/", 1)[1]), url]
        subprocess.run(args, check=True)
    else:
        listing = os.path.join(BENCH, "p9-urls.txt")
        with open(listing, "w") as f:
            f.write("\n".join(urls) + "\n")
        subprocess.run(["aria2c", "-j8", "-i", listing, "-d", work, "--file-allocation=none", "--allow-overwrite=true",
                        "--console-log-level=error", "--summary-interval=0", "--download-result=hide", "-q"],
                       check=True)
    took = time.monotonic() - started
    if len(os.listdir(work)) != len(urls):
        sys.exit("P9: %s did not fetch every archive" % command)
    return took


def p9(desktop, rounds, starts):
    say("== P9: over an emulated link of %d ms and %d Mbit/s" % (WAN_RTT * 1000, WAN_RATE / 1e6))
    shapes = [(label,) + wan_shape(name, count, size) for label, name, count, size in WAN_SHAPES]
    small_resinfo = shapes[0][2]
    # nginx behind the emulator, which takes the launchers' port.
    web = Nginx(WWW, os.path.join(BENCH, "nginx"), port=paths.SERVER_PORT + 1).start()
    link = WanLink(paths.SERVER_PORT, paths.SERVER_PORT + 1, WAN_RTT, WAN_RATE).start()
    rows = {"up-to-date start, loopback": [], "up-to-date start, link": []}
    try:
        # The full build's up-to-date start, its folder brought up to date once
        # first; on loopback (the emulator without delay or rate) and over the
        # link in turn, so that both find Wine and the files alike.
        with open(os.path.join(WWW, "1", "resinfo-release130.txt"), "wb") as f:
            f.write(small_resinfo)
        shutil.rmtree(os.path.join(BENCH, "p9-current"), ignore_errors=True)
        current = PlayerFolder(BENCH, "p9-current", LAUNCHERS["full"])
        link.shape(0.0, None)
        time_to_game(desktop, current, 120)
        for i in range(2 * starts):
            over_link = i % 2 == 1
            link.shape(WAN_RTT if over_link else 0.0, WAN_RATE if over_link else None)
            rows["up-to-date start, link" if over_link else "up-to-date start, loopback"].append(time_to_game(
                desktop, PlayerFolder(BENCH, "p9-current", LAUNCHERS["full"], reuse=True), 120))
        link.shape(WAN_RTT, WAN_RATE)
        for label, files, resinfo, urls in shapes:
            for _ in range(rounds):
                for row, launcher in WAN_LAUNCHERS:
                    rows.setdefault((label, row), []).append(wan_update(desktop, launcher, files, resinfo))
                rows.setdefault((label, "curl -0, one file after another"), []).append(fetch_all("curl", urls))
                rows.setdefault((label, "aria2c -j8"), []).append(fetch_all("aria2c", urls))
            archives = sum(os.path.getsize(os.path.join(WWW, u.split("/", 3)[3])) for u in urls)
            rows[(label, "archive bytes")] = [archives]
    finally:
        link.stop()
        web.stop()
    for key, times in rows.items():
        if key[-1] != "archive bytes":
            say("   %-70s %s" % (" / ".join(key) if isinstance(key, tuple) else key,
                                 " ".join(seconds(t) for t in times)))
    return rows


def p9_table(rows):
    say("\n| P9 update, %d ms, %d Mbit/s | archive bytes | the link's own time | launcher, 1 / 4 / 8 connections | "
        "`curl -0`, one file after another | `aria2c -j8` |" % (WAN_RTT * 1000, WAN_RATE / 1e6))
    say("|---|---|---|---|---|---|")
    for label, _, _, _ in WAN_SHAPES:
        archives = rows[(label, "archive bytes")][0]
        launchers = " / ".join(seconds(median(rows[(label, row)])) for row, _ in WAN_LAUNCHERS)
        say("| %s | %.1f MB | %.2f s | %s | %s | %s |" % (
            label, archives / 1e6, archives * 8 / WAN_RATE, launchers,
            seconds(median(rows[(label, "curl -0, one file after another")])), seconds(median(rows[(label, "aria2c -j8")]))))
    loopback, link = median(rows["up-to-date start, loopback"]), median(rows["up-to-date start, link"])
    say("\nUp-to-date start of the full build (49 files listed): %s on loopback, %s over the link: %+.0f ms, %.1f RTT "
        "(target: at most 4)." % (seconds(loopback), seconds(link), 1000 * (link - loopback),
                                  (link - loopback) / WAN_RTT))


def seconds(value):
    return "-" if value is None else "%.2f s" % value


def median(values):
    known = [v for v in values if v is not None]
    return statistics.median(known) if known else None


def p8_table(preloaded):
    for f in preloaded:
        staged, without, current = (median(f[k]) for k in ("staged", "without", "up to date"))
        say("| P8 %s: start to game with the release staged | %s (%.2f x up to date) | at most 1.5 x up to date |" % (
            f["label"], seconds(staged), staged / current if staged and current else float("nan")))
        say("| P8 %s: the same update without preload | %s | |" % (f["label"], seconds(without)))
        say("| P8 %s: up-to-date start | %s | |" % (f["label"], seconds(current)))
    paced = max(preloaded, key=lambda f: f["paced bytes"])
    rate = paced["paced bytes"] / paced["paced seconds"]
    say("| P8 preload pace, %d bytes staged | %.0f bytes a second (%+.1f %% of the cap) | within 10 %% of %d |" % (
        paced["paced bytes"], rate, 100 * (rate / PRELOAD_RATE - 1), PRELOAD_RATE))


def p10(players, at_once):
    say("== P10: patch day, %d players (%d at once) through Varnish, Swift behind it" % (players, at_once))
    f = patch_day.p10(os.path.join(BENCH, "patch-day"), players, at_once)
    say("   %d requests in %.1f s, p50 %.1f ms, p99 %.1f ms; %d failures %s; players by release %s" % (
        f["requests"], f["seconds"], 1000 * f["p50"], 1000 * f["p99"], f["failures"], f["failure examples"],
        f["by release"]))
    say("   went live (%s) %.1f to %.1f s into the crowd; origin: %d GETs, %d release files, at most %d each, "
        "resource-information text %d times; Varnish's backend requests %d" % (
            f["go-live"], *f["went live"], f["origin GETs"], f["release files fetched"],
            f["most per release file"], f["resinfo at origin"], f["edge backend requests"]))
    return f


def p10_rows(f):
    say("| P10 requests at the edge | %d in %.1f s: %.0f per s (%d players, %d at once) | |" % (
        f["requests"], f["seconds"], f["requests"] / f["seconds"], f["players"], f["at once"]))
    say("| P10 latency at the edge | p50 %.1f ms, p99 %.1f ms | |" % (1000 * f["p50"], 1000 * f["p99"]))
    say("| P10 failures | %d | none |" % f["failures"])
    say("| P10 players with files of two releases | %d (%s; of the %d that began during the go-live: %s) | none |" % (
        f["mixed"], ", ".join("%d took %s" % (n, r) for r, n in sorted(f["by release"].items())),
        sum(f["during go-live"].values()), ", ".join("%d took %s" % (n, r) for r, n in sorted(f["during go-live"].items()))))
    say("| P10 requests that reached the origin | %d (Varnish's MAIN.backend_req %d) | |" % (
        f["origin GETs"], f["edge backend requests"]))
    say("| P10 each release file from the origin | at most %d time(s), %d files | at most 1 (2 on a cold start race) |" % (
        f["most per release file"], f["release files fetched"]))
    say("| P10 resource-information text from the origin | %d times in %.1f s (lifetime %.0f s) | at most once per "
        "lifetime |" % (f["resinfo at origin"], f["seconds"], patch_day.TEXT_LIFETIME))


def table_head():
    say("\n| figure | measured | target |")
    say("|---|---|---|")


def table(host, big, cut, update, patched, preloaded, gib, files, crowd):
    table_head()
    plain, first, later, alone = (median(times) for _, times in big)
    say("| P5 plain launcher, %d GiB in %d files | %s | |" % (gib, files, seconds(plain)))
    say("| P5 digest cache, first start | %s (%+.1f %%) | within 3 %% of plain |" % (
        seconds(first), 100 * (first / plain - 1) if first and plain else float("nan")))
    say("| P5 digest cache, later start | %s | under 1 s |" % seconds(later))
    if later and alone:
        say("| P5 each current file, later start | %.2f ms (against %s with korvan.exe alone listed) | |" % (
            1000 * (later - alone) / files, seconds(alone)))
    archive, transfers = cut
    for label, took, sent, ratio in transfers:
        say("| P6 %s | %d bytes, %.3f x the archive%s | %s |" % (
            label, sent, ratio, "" if took else ", not complete", "at most 1.05 x" if "with " in label else ""))
    p, s, c = (median(update[k]) for k in ("plain launcher", "signed launcher", "curl | gunzip; md5sum"))
    say("| P3 plain launcher | %s | |" % seconds(p))
    say("| P3 signed launcher | %s (%+.1f %%) | within 10 %% of plain |" % (
        seconds(s), 100 * (s / p - 1) if s and p else float("nan")))
    say("| P3 curl \\| gunzip; md5sum | %s | |" % seconds(c))
    for f, target in zip(patched, ("at most 10 %", "at most 5 %")):
        by_patch, by_archive = median(f["patch times"]), median(f["archive times"])
        say("| P7 %s: patch against .gz | %d against %d bytes (%.1f %%); %d against %d bytes sent in all | %s |" % (
            f["label"], f["patch"], f["archive"], 100.0 * f["patch"] / f["archive"], median(f["patch sent"]),
            median(f["archive sent"]), target))
        say("| P7 %s: start to game | %s by patch, %s by archive | never slower |" % (
            f["label"], seconds(by_patch), seconds(by_archive)))
        say("| P7 %s: publisher's time per patch | %.2f s | |" % (f["label"], f["per patch"]))
    p8_table(preloaded)
    p10_rows(crowd)
    say("\nMachine: " + host + ". P5, P3, P7 and P8 are medians of the runs listed above; the game's files are in "
        "the page cache.")


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("--game-gib", type=int, default=8, help="size of P5's game (default 8)")
    parser.add_argument("--game-files", type=int, default=256, help="files of P5's game (default 256)")
    parser.add_argument("--starts", type=int, default=3, help="starts measured per P5 row (default 3)")
    parser.add_argument("--rounds", type=int, default=3, help="P3 rounds (default 3)")
    parser.add_argument("--cut-limit", type=int, default=120, help="seconds P6 waits for a download (default 120)")
    parser.add_argument("--players", type=int, default=2000, help="P10's simulated players (default 2000)")
    parser.add_argument("--at-once", type=int, default=200, help="P10's players at work at once (default 200)")
    parser.add_argument("--only", choices=("P3", "P5", "P6", "P7", "P8", "P9", "P10"),
                        help="measure one figure alone (P8: with its rows of the table)")
    options = parser.parse_args()
    for name, path in LAUNCHERS.items():
        if not os.path.exists(path):
            sys.exit("not built: %s (scripts/bench.sh builds it)" % os.path.relpath(path, TOP))

    os.makedirs(os.path.join(WWW, "1"), exist_ok=True)
    if options.only == "P10":
        # No Wine and no nginx: the crowd, the edge and the store are all P10 needs.
        say("Machine: " + machine())
        crowd = p10(options.players, options.at_once)
        table_head()
        p10_rows(crowd)
        return
    desktop = WineDesktop().start()
    try:
        host = machine()
        say("Machine: " + host)
        if options.only != "P9":
            web = Nginx(WWW, os.path.join(BENCH, "nginx")).start()
            try:
                figures = {"P3": lambda: p3(desktop, options.rounds), "P6": lambda: p6(desktop, options.cut_limit),
                           "P5": lambda: p5(desktop, options.game_gib, options.game_files, options.starts),
                           "P7": lambda: p7(desktop, web, options.rounds), "P8": lambda: p8(desktop, web, options.rounds),
                           "P10": lambda: p10(options.players, options.at_once)}
                if options.only == "P8":
                    table_head()
                    p8_table(p8(desktop, web, options.rounds))
                    return
                if options.only:
                    figures[options.only]()
                    return
                update, cut, patched, preloaded, big, crowd = (
                    figures[name]() for name in ("P3", "P6", "P7", "P8", "P5", "P10"))
                table(host, big, cut, update, patched, preloaded, options.game_gib, options.game_files, crowd)
            finally:
                web.stop()
        # P9 runs nginx itself: behind the emulated link, it gives up the launchers' port.
        p9_table(p9(desktop, options.rounds, options.starts))
    finally:
        desktop.stop()


if __name__ == "__main__":
    main()
