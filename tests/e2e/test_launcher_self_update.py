"""The launcher with every build option replacing its own program: the new
one is installed in its place, started with the player's command line, and
finishes the update; once for each start, whatever the server says next."""
import os

import pytest

from harness import paths
from harness.polling import wait_until
from harness.release import key_id, sample_bytes, sign_release
from harness.wine import kill_processes_with_token


def launchers():
    """The full launcher, and a new version of it: the same program with bytes
    after its image, which Windows ignores."""
    if not os.path.exists(paths.FULL_LAUNCHER_EXE):
        pytest.skip("not built: build/win64/launcher-full.exe")
    with open(paths.FULL_LAUNCHER_EXE, "rb") as f:
        old = f.read()
    return old, old + b"\0new launcher\0" * 64


def close(run):
    """Closes the launcher's window and waits until it is gone: the launcher
    that a self-update started is not the process the run started."""
    assert run.close()
    wait_until(lambda: run.window() is None, 30, "the launcher window to go")


def publish(scenario, name, launcher, number):
    with open(paths.FAKE_KORVAN_EXE, "rb") as f:
        game = f.read()
    files = {"korvan.exe": game, "launcher.exe": launcher, "a.exe": sample_bytes("self-a%d" % number, 5000)}
    scenario.publish(name, files, extra=("--sign", paths.RELEASE_KEY, "--release-number", str(number)))
    return files


@pytest.mark.parametrize("case", ["restart", "server flips", "kill after the swap"])
def test_launcher_replaces_itself_once(scenario, case):
    old, new = launchers()
    flipped = publish(scenario, "flip", old, 3)   # served once the new launcher runs, in one case
    flip_url = scenario.base_url
    files = publish(scenario, "self", new, 2)
    folder = scenario.game_folder({"a.exe": b"old a"}, launcher=paths.FULL_LAUNCHER_EXE)
    aside = folder.file("launcher.exe.replaced")
    run = scenario.start(folder, b"p  \"q r\"")

    def swapped():
        try:
            return os.path.exists(aside) or folder.read("launcher.exe") == new
        except OSError:
            return False

    wait_until(swapped, 60, "the launcher to step aside")
    if case == "server flips":
        scenario.set_resinfo(b"BASEURL=" + flip_url.encode())
    if case == "kill after the swap":
        run.kill()
        wait_until(lambda: kill_processes_with_token(run.token) == 0, 30, "the killed launcher to end")
        assert folder.read("launcher.exe") in (old, new)
        run = scenario.start(folder, b"p  \"q r\"")

    assert wait_until(folder.record, 60, "the game to start")[0] == b'"korvan.exe" p  "q r"'
    assert folder.read("launcher.exe") == new
    expected = flipped if case == "server flips" else files
    assert folder.read("a.exe") == expected["a.exe"] and run.msgboxes() == []
    wait_until(lambda: not os.path.exists(aside), 30, "the old launcher to be removed")
    log = scenario.log.messages()
    assert (b"SELFUPDATE launcher.exe stays as it is in this start\r\n" in log) == (case == "server flips")
    close(run)


def test_launcher_moves_to_a_new_key(scenario):
    """A launcher trusting key 1 meets a release signed with keys 1 and 2 that
    lists a launcher trusting key 2: it installs and starts that one, which
    finishes the update. The new launcher then takes a release signed with key
    2 alone and refuses one signed with key 1 alone (by hand: the publisher
    refuses to list a launcher of key 2 in it)."""
    if not os.path.exists(paths.FULL_OTHER_LAUNCHER_EXE):
        pytest.skip("not built: build/win64/launcher-full-other.exe")
    with open(paths.FULL_OTHER_LAUNCHER_EXE, "rb") as f:
        rotated = f.read()
    with open(paths.FAKE_KORVAN_EXE, "rb") as f:
        game = f.read()
    both = ("--sign", paths.RELEASE_KEY, "--sign", paths.OTHER_KEY)
    files = {"korvan.exe": game, "launcher.exe": rotated, "a.exe": sample_bytes("rotate-a", 5000)}
    scenario.publish("rotate", files, extra=both + ("--release-number", "2"))
    folder = scenario.game_folder({"a.exe": b"old a"}, launcher=paths.FULL_LAUNCHER_EXE)
    run = scenario.start(folder, b"x")

    assert wait_until(folder.record, 60, "the game to start")[0] == b'"korvan.exe" x'
    assert folder.read("launcher.exe") == rotated and folder.read("a.exe") == files["a.exe"]
    wait_until(lambda: not os.path.exists(folder.file("launcher.exe.replaced")), 30, "the old launcher to be removed")
    assert run.msgboxes() == []
    close(run)

    for key, accepted in [(paths.OTHER_KEY, True), (paths.RELEASE_KEY, False)]:
        files["a.exe"] = sample_bytes("rotate-a" + key, 5000)
        os.remove(folder.record_file)
        out = scenario.publish("rotate", files, again=True, extra=("--sign", key, "--release-number", "5") if accepted else ())
        if not accepted:
            sign_release(out, 6, key)
        run = scenario.start(folder, b"x")
        if accepted:
            wait_until(folder.record, 60, "the game to start")
            assert folder.read("a.exe") == files["a.exe"] and run.msgboxes() == []
        else:
            assert run.wait_msgbox(timeout=60)["text"] == b"md5.txt invalid signature"
            run.press(1)
            assert folder.record() is None and folder.read("a.exe") != files["a.exe"]
        close(run)


def test_a_listed_launcher_of_another_key_is_not_swapped_in(scenario):
    """A release signed by hand lists a launcher of a third key (the publisher
    refuses to sign it: test_publish.py): the running launcher keeps its own
    program, says why in one log line, brings the other files up to date and
    starts the game."""
    if not os.path.exists(paths.THIRD_LAUNCHER_EXE):
        pytest.skip("not built: build/win64/launcher-third.exe")
    old, _ = launchers()
    with open(paths.THIRD_LAUNCHER_EXE, "rb") as f, open(paths.FAKE_KORVAN_EXE, "rb") as g:
        files = {"korvan.exe": g.read(), "launcher.exe": f.read(), "a.exe": sample_bytes("third-a", 5000)}
    third = key_id(paths.THIRD_KEY).encode()
    sign_release(scenario.publish("third", files), 2, paths.RELEASE_KEY)
    folder = scenario.game_folder({"a.exe": b"old a"}, launcher=paths.FULL_LAUNCHER_EXE)
    run = scenario.start(folder, b"x")

    assert wait_until(folder.record, 60, "the game to start")[0] == b'"korvan.exe" x'
    assert folder.read("launcher.exe") == old and folder.read("a.exe") == files["a.exe"]
    assert [m for m in scenario.log.messages() if m.startswith(b"SELFUPDATE")] == [
        b"SELFUPDATE launcher.exe stays: the new one carries key %s, which does not verify release 2\r\n" % third]
    assert not os.path.exists(folder.file("launcher.exe.replaced")) and run.msgboxes() == []
    close(run)
