"""The launcher with every build option and a release that korvan-publish
--preload named: once the game of the live release runs, the next release's
changed programs are staged beside the player's files, which stay as they
are; after golive the next start moves them into place and downloads nothing.
A preload that is not for this launcher is ignored without a word."""
import os
import time

import pytest

from harness import paths
from harness.polling import wait_until
from harness.release import change_one_byte, key_id, md5_text, sample_bytes
from harness.wine import kill_processes_with_token
from test_launcher_update import read_status

with open(paths.FAKE_KORVAN_EXE, "rb") as f:
    GAME = f.read()
A1 = sample_bytes("preload-a", 300000)
LIVE = {"korvan.exe": GAME, "a.exe": A1, "b.dll": sample_bytes("preload-b1", 120000), "c.exe": b"unchanged"}
NEXT = dict(LIVE, **{"a.exe": A1[:1000] + b"the next release" + A1[1016:], "b.dll": sample_bytes("preload-b2", 120000),
                     "sub/new.exe": sample_bytes("preload-new", 80000)})
CHANGED = ["a.exe", "b.dll", "sub/new.exe"]


def publish_preloaded(scenario, files=NEXT, key=paths.RELEASE_KEY, live=LIVE):
    """Publishes live as release 2 and preloads files as release 3, signed with key. Returns the live base URL."""
    if not os.path.exists(paths.FULL_LAUNCHER_EXE):
        pytest.skip("not built: build/win64/launcher-full.exe")
    scenario.publish("pre", live, extra=("--sign", paths.RELEASE_KEY, "--release-number", "2"))
    live = scenario.base_url
    scenario.publish("pre", files, again=True, extra=("--sign", key, "--release-number", "3", "--patches", "3",
                                                      "--preload"))
    return live


def recorded(folder):
    """The release recorded for the launcher's key: a preload never raises it."""
    return read_status(folder, b"RELEASE." + key_id(paths.RELEASE_KEY).encode())


def staged(folder, name, files=NEXT):
    return folder.file("launcher-staged/%s.staged" % md5_text(("%s=%s" % (name, md5_text(files[name]))).encode()))


def play(scenario, folder, until=b"PRELOAD COMPLETE"):
    """Starts the launcher; returns the run once the game started and, with until, the log line came."""
    run = scenario.start(folder, b"x")
    wait_until(folder.record, 60, "the game to start")
    os.remove(folder.record_file)
    if until:
        scenario.log.wait_for(lambda m: any(until in line for line in m), 60, until.decode())
    return run


def close(run):
    assert run.msgboxes() == [] and run.close() and run.wait(30) == 0


def downloads(scenario, since):
    return [r["path"].rsplit("/", 1)[1] for r in scenario.web_requests()[since:] if r["path"].endswith((".gz", ".zst"))]


@pytest.mark.parametrize("case", ["staged", "damaged before go-live", "a second name before go-live",
                                  "killed on patch day"])
def test_preload_then_patch_day(scenario, case):
    publish_preloaded(scenario)
    folder = scenario.game_folder(LIVE, launcher=paths.FULL_LAUNCHER_EXE)
    run = play(scenario, folder)
    assert all(folder.read(name) == data for name, data in LIVE.items()) and not folder.exists("sub")
    assert all(open(staged(folder, name), "rb").read() == NEXT[name] for name in CHANGED)
    assert [m for m in scenario.log.messages() if m.startswith(b"PRELOAD STAGED")] == [
        b"PRELOAD STAGED %s\r\n" % name.encode() for name in CHANGED]
    assert downloads(scenario, 0) == ["a.exe.%s.zst" % md5_text(A1), "b.dll.gz", "new.exe.gz"]
    close(run)

    # Until go-live the live release is taken as before, and what was staged stays.
    mark = len(scenario.web_requests())
    close(play(scenario, folder))
    assert downloads(scenario, mark) == [] and recorded(folder) == b"2"
    if case == "damaged before go-live":
        change_one_byte(staged(folder, "b.dll"), 100)
    victim = os.path.join(scenario.root, "victim")
    if case == "a second name before go-live":   # a hard link is never moved, though its bytes are right
        os.replace(staged(folder, "b.dll"), victim)
        os.link(victim, staged(folder, "b.dll"))

    scenario.golive("pre")
    mark = len(scenario.web_requests())
    if case == "killed on patch day":
        run = scenario.start(folder, b"x")
        scenario.log.wait_for(lambda m: b"PRELOADED a.exe\r\n" in m, 60, "the first staged file in place")
        run.kill()
        wait_until(lambda: kill_processes_with_token(run.token) == 0, 30, "the killed launcher to end")
        assert all(folder.read(name) in (LIVE[name], NEXT[name]) for name in LIVE)
    close(play(scenario, folder, until=None))
    assert all(folder.read(name) == data for name, data in NEXT.items())
    assert downloads(scenario, mark) == (["b.dll.gz"] if "before go-live" in case else [])
    assert not os.path.exists(victim) or open(victim, "rb").read() == NEXT["b.dll"]
    assert recorded(folder) == b"3" and not folder.exists("launcher-staged")


def closing_time(scenario, run):
    """Closes the run; returns the seconds from the close posted to the launcher's last log line."""
    assert run.close()
    closed = time.monotonic()
    assert run.wait(30) == 0
    return [t for t, m in scenario.log.timed() if m.startswith(b"EXIT LAUNCHER")][-1] - closed


def test_closing_during_a_preload_and_going_on_at_the_next_start(scenario):
    files = dict(LIVE, **{"big.exe": sample_bytes("preload-big", 3 << 20)})
    publish_preloaded(scenario, files)
    folder = scenario.game_folder(LIVE, launcher=paths.FULL_LAUNCHER_EXE)
    run = play(scenario, folder, until=b"1 files to stage")
    run.wait_bar(3002, visible=True, min_pos=300000, timeout=60)
    assert run.window()["bars"][0]["range"] == [0, 1]
    during = closing_time(scenario, run)
    partials = os.listdir(folder.file("launcher-partial"))
    assert len(partials) == 1 and not os.path.exists(staged(folder, "big.exe", files))

    # Wine on a bare X server takes a while to close any window: the idle launcher's close is the measure.
    idle = closing_time(scenario, play(scenario, folder))
    assert during < idle + 1, "the preload did not stop within a second (%.2f s against %.2f s)" % (during, idle)
    assert open(staged(folder, "big.exe", files), "rb").read() == files["big.exe"]
    assert [r["status"] for r in scenario.web_requests() if r["path"].endswith("big.exe.gz")] == [200, 206]
    assert all(folder.read(name) == data for name, data in LIVE.items())


def test_a_preload_that_cannot_keep_partials_downloads_into_the_staging_folder(scenario):
    files = dict(LIVE, **{"big.exe": sample_bytes("preload-big", 3 << 20)})
    publish_preloaded(scenario, files)
    folder = scenario.game_folder(LIVE, launcher=paths.FULL_LAUNCHER_EXE)
    folder.write("launcher-partial", b"a file where the partial folder goes")
    run = play(scenario, folder, until=b"1 files to stage")
    run.wait_bar(3002, visible=True, min_pos=300000, timeout=60)
    downloading = [n for n in os.listdir(folder.file("launcher-staged")) if n.lower().startswith(b"mj")]
    assert len(downloading) == 1 and scenario.new_temp_files() == []
    scenario.log.wait_for(lambda m: any(b"PRELOAD COMPLETE" in line for line in m), 60, "PRELOAD COMPLETE")
    close(run)
    assert open(staged(folder, "big.exe", files), "rb").read() == files["big.exe"]
    assert os.listdir(folder.file("launcher-staged")) == [os.path.basename(staged(folder, "big.exe", files))]


@pytest.mark.parametrize("case", ["missing", "garbage", "not http", "the live release", "another key"])
def test_a_preload_not_for_this_launcher_is_ignored_silently(scenario, case):
    live = publish_preloaded(scenario, key=paths.OTHER_KEY if case == "another key" else paths.RELEASE_KEY)
    text = {"garbage": b"garbage\r\n", "not http": b"BASEURL=ftp://localhost/r/pre/",
            "the live release": b"BASEURL=" + live.encode()}.get(case)
    if case == "missing":
        os.remove(scenario.preload_file)
    elif text:
        with open(scenario.preload_file, "wb") as f:
            f.write(text)
    folder = scenario.game_folder(LIVE, launcher=paths.FULL_LAUNCHER_EXE)
    run = play(scenario, folder, until=None)
    wait_until(lambda: "/1/preload-release130.txt" in scenario.web_paths(), 30, "the preload text to be asked for")
    close(run)
    assert not [m for m in scenario.log.messages() if b"PRELOAD" in m]
    assert downloads(scenario, 0) == [] and not folder.exists("launcher-staged")
    assert recorded(folder) == b"2"


def test_a_staged_launcher_replaces_itself_at_go_live(scenario):
    with open(paths.FULL_LAUNCHER_EXE, "rb") as f:
        old = f.read()
    live = dict(LIVE, **{"launcher.exe": old})
    files = dict(live, **{"launcher.exe": old + b"\0new launcher\0" * 64})
    publish_preloaded(scenario, files, live=live)
    folder = scenario.game_folder(LIVE, launcher=paths.FULL_LAUNCHER_EXE)
    close(play(scenario, folder))
    assert folder.read("launcher.exe") == old and open(staged(folder, "launcher.exe", files), "rb").read() == files[
        "launcher.exe"]

    scenario.golive("pre")
    mark = len(scenario.web_requests())
    run = play(scenario, folder, until=None)
    assert folder.read("launcher.exe") == files["launcher.exe"] and downloads(scenario, mark) == []
    assert b"PRELOADED launcher.exe\r\n" in scenario.log.messages() and run.msgboxes() == []
    assert run.close()   # the window of the launcher that the swap started
    wait_until(lambda: run.window() is None, 30, "the launcher window to go")
