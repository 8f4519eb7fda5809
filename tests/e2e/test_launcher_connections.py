"""Several downloads at once (KORVAN_CONNECTIONS): each file installed as it
arrives, its own retries, the shared file bar, closing and kills amid them."""
import threading
import time

import pytest

from harness import expect, paths
from harness import fault_server as fs
from harness.polling import wait_until
from harness.release import read_published, sample_bytes, sign_release

NAMES = ("a.exe", "b.exe", "c.exe", "d.exe")


def four_files(scenario, server, tag, size=300000):
    """Publishes korvan.exe and four files to the fault server. Returns (files, {name: archive})."""
    with open(paths.FAKE_KORVAN_EXE, "rb") as f:
        files = {"korvan.exe": f.read()}
    files.update({n: sample_bytes(tag + n, size + 1000 * i) for i, n in enumerate(NAMES)})
    out = scenario.publish(tag, files, base_url=server.url("/"))
    sign_release(out, paths.FULL_MIN_RELEASE, paths.RELEASE_KEY)
    return files, {n: read_published(out, n + ".gz") for n in NAMES}


def first_requests(server, scenario):
    return [server.requests_for(scenario.url_path(n + ".gz"))[0] for n in NAMES]


def test_four_at_once_each_installed_as_it_arrives(scenario, fault_server):
    """N = 4: a slow file, a cut body retried after 10 to 15 s, a 503 with
    Retry-After: 2 retried after 2 s; the others are in place while the slow
    one still arrives, and the file bar shows the bytes of what is in flight."""
    server = fault_server(files_dir=scenario.release_dir("four"))
    files, archives = four_files(scenario, server, "four")
    gate = threading.Event()
    slow = len(archives["a.exe"]) // 3
    server.route(scenario.url_path("a.exe.gz"), fs.gated(archives["a.exe"], slow, gate))
    server.route(scenario.url_path("b.exe.gz"), fs.in_turn(fs.close_mid_body(archives["b.exe"], 1000),
                                                           then=fs.respond(archives["b.exe"])))
    server.route(scenario.url_path("c.exe.gz"), fs.in_turn(
        fs.respond(b"busy", b"503 Service Unavailable", extra=b"Retry-After: 2\r\n"), then=fs.respond(archives["c.exe"])))
    folder = scenario.game_folder(launcher=paths.CONNECTIONS_LAUNCHER_EXE)
    run = scenario.start(folder)
    try:
        for name in ("b.exe", "c.exe", "d.exe"):
            wait_until(lambda: folder.exists(name) and folder.read(name) == files[name], 60, name + " in place")
        assert not folder.exists("a.exe") and folder.record() is None
        # Only the slow file is in flight now: the bar is its bytes against its length.
        window = run.wait_bar(3002, visible=True, min_pos=slow, timeout=30)
        assert window["bars"][1]["range"] == [0, len(archives["a.exe"])]
    finally:
        gate.set()
    wait_until(folder.record, 60, "the game to start")
    assert folder.read("a.exe") == files["a.exe"] and run.msgboxes() == []
    started = [r.time for r in first_requests(server, scenario)]
    assert max(started) - min(started) < 1.0, "the four downloads did not begin together"
    cut, busy = (server.requests_for(scenario.url_path(n + ".gz")) for n in ("b.exe", "c.exe"))
    assert len(cut) == 2 and 9.9 <= cut[1].time - cut[0].time <= 16.0
    assert len(busy) == 2 and 1.9 <= busy[1].time - busy[0].time <= 4.0
    assert run.close()
    assert run.wait(30) == 0
    lines = scenario.log.messages()
    for name in NAMES:
        begin, end = (lines.index(line) for line in expect.download_lines(name))
        assert begin < end
    assert sorted(lines) == sorted(expect.start_lines() + [b"BASEURL=" + scenario.base_url.encode() + b"\r\n"] +
                                   expect.download_lines(*NAMES) + [b"EXIT LAUNCHER\r\n"])


def close_to_exit(scenario, run):
    """Closes the run's window. Returns the seconds to the launcher's last log line."""
    assert run.close()
    closed = time.monotonic()
    assert run.wait(30) == 0
    return [t for t, d in scenario.log.timed() if d == b"EXIT LAUNCHER\r\n\0"][-1] - closed


@pytest.mark.parametrize("launcher", [paths.CONNECTIONS_LAUNCHER_EXE, paths.FULL_LAUNCHER_EXE],
                         ids=["4 connections", "full build"])
def test_closing_amid_four_downloads_stops_them_within_a_second(scenario, fault_server, launcher):
    """Four downloads whose server has gone silent, where a receive would wait
    out its 10 s: closing ends them all within a second of what closing an idle
    launcher takes (Wine alone spends seconds destroying a window on a bare X
    server)."""
    server = fault_server(files_dir=scenario.release_dir("silent4"))
    files, archives = four_files(scenario, server, "silent4")
    for name in NAMES:
        server.route(scenario.url_path(name + ".gz"), fs.silent(fs.ok_head(len(archives[name])) + archives[name][:1000]))
    current = scenario.game_folder(files, launcher=launcher)
    idle = scenario.start(current)
    wait_until(current.record, 60, "the game to start")
    idle.wait_window(visible=True)
    idle_close = close_to_exit(scenario, idle)

    folder = scenario.game_folder({n: b"old " + n.encode() for n in NAMES}, launcher=launcher)
    run = scenario.start(folder)
    wait_until(lambda: all(server.requests_for(scenario.url_path(n + ".gz")) for n in NAMES), 60, "four downloads")
    run.wait_bar(3002, visible=True, timeout=30)
    assert close_to_exit(scenario, run) - idle_close < 1.0, "a download went on after the close"
    assert None not in [r.ended for r in first_requests(server, scenario)]
    assert all(folder.read(n) == b"old " + n.encode() for n in NAMES) and folder.record() is None


def test_kills_amid_four_downloads_leave_every_file_old_or_new(scenario, fault_server):
    """Killed once one, two and three of four files arrived (the others still
    arriving): every file is its old or its new self; a last start ends the update."""
    server = fault_server(files_dir=scenario.release_dir("kills"))
    files, archives = four_files(scenario, server, "kills", size=400000)
    for i, name in enumerate(NAMES):
        server.route(scenario.url_path(name + ".gz"), fs.trickle(archives[name], 8 * (i + 1), 0.05))
    old = {n: sample_bytes("old" + n, 200000) for n in NAMES}
    folder = scenario.game_folder(old, launcher=paths.CONNECTIONS_LAUNCHER_EXE)

    def arrived():
        return sum(folder.read(n) == files[n] for n in NAMES)
    for count in (1, 2, 3):
        run = scenario.start(folder)
        wait_until(lambda: arrived() >= count, 60, "%d files" % count, interval=0.01)
        run.kill()
        for name in NAMES:
            assert folder.read(name) in (old[name], files[name]), name
    run = scenario.start(folder)
    wait_until(folder.record, 60, "the game to start")
    assert all(folder.read(n) == files[n] for n in NAMES) and run.msgboxes() == []
    assert run.close()
    assert run.wait(30) == 0


def test_own_program_first_and_alone_waits_out_a_busy_answer(scenario, fault_server):
    """The full build's own program, answered `503` with a lower-case
    `retry-after: 2`: asked again 2 s later, not after 10, and installed before
    any other file is asked for; the new launcher finishes the update."""
    server = fault_server(files_dir=scenario.release_dir("own-busy"))
    with open(paths.FULL_LAUNCHER_EXE, "rb") as f:
        new = f.read() + b"\0new launcher\0" * 64
    with open(paths.FAKE_KORVAN_EXE, "rb") as f:
        files = {"korvan.exe": f.read(), "launcher.exe": new, "a.exe": sample_bytes("own-busy a", 5000)}
    out = scenario.publish("own-busy", files, base_url=server.url("/"))
    sign_release(out, paths.FULL_MIN_RELEASE, paths.RELEASE_KEY)
    server.route(scenario.url_path("launcher.exe.gz"), fs.in_turn(
        fs.respond(b"busy", b"503 Service Unavailable", extra=b"retry-after: 2\r\n"),
        then=fs.respond(read_published(out, "launcher.exe.gz"))))
    folder = scenario.game_folder(launcher=paths.FULL_LAUNCHER_EXE)
    run = scenario.start(folder)
    wait_until(folder.record, 60, "the game to start")
    assert folder.read("launcher.exe") == new and folder.read("a.exe") == files["a.exe"] and run.msgboxes() == []
    own = [r.time for r in server.requests_for(scenario.url_path("launcher.exe.gz"))]
    assert len(own) == 2 and 1.9 <= own[1] - own[0] <= 4.0
    assert server.requests_for(scenario.url_path("a.exe.gz"))[0].time > own[1]
    # The launcher that ends is the new one the swap started.
    assert run.close()
    wait_until(lambda: run.window() is None, 30, "the launcher window to go")
