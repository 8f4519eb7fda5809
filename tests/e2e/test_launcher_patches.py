"""The launcher with every build option against releases published with
korvan-publish --sign --patches: a file that changed arrives as a patch from
the player's version, and anything wrong with a patch falls back to the
archive without a word."""
import glob
import os

import pytest

from harness import paths
from harness.polling import wait_until
from harness.release import change_one_byte, md5_text, read_published, sample_bytes

OLD = sample_bytes("patch-a", 400000)
NEW = OLD[:1000] + b"a small change" + OLD[1014:300000] + b"and another" + OLD[300011:]


def patched_release(scenario, old=OLD, new=NEW):
    """Publishes release 1 (a.exe old) and release 2 (a.exe new) signed with the
    test key, the second with patches; returns release 2's folder and the
    name of its patch of a.exe."""
    if not os.path.exists(paths.FULL_LAUNCHER_EXE):
        pytest.skip("not built: build/win64/launcher-full.exe")
    with open(paths.FAKE_KORVAN_EXE, "rb") as f:
        game = f.read()
    sign = ("--sign", paths.RELEASE_KEY)
    scenario.publish("patched", {"korvan.exe": game, "a.exe": old}, extra=sign)
    out = scenario.publish("patched", {"korvan.exe": game, "a.exe": new}, again=True,
                           extra=sign + ("--patches", "3"))
    index = read_published(out, "patches.txt").decode()
    patch = [line for line in index.splitlines() if line.endswith("  a.exe")]
    assert len(patch) == 1, index
    new_md5, old_md5 = patch[0].split(" ")[:2]
    return out, "a.exe.%s.zst" % old_md5


@pytest.mark.parametrize("case", ["patch", "damaged patch", "other local version", "no index"])
def test_update_by_patch(scenario, case):
    out, patch = patched_release(scenario)
    archive_size = len(read_published(out, "a.exe.gz"))
    assert len(read_published(out, patch)) * 10 < archive_size
    if case == "damaged patch":
        change_one_byte(os.path.join(out, patch), -10)
    if case == "no index":
        os.remove(os.path.join(out, "patches.txt"))
    local = OLD if case != "other local version" else sample_bytes("patch-other", 400000)
    files = {"a.exe": local}
    if case == "patch":   # the archive's partial from an earlier run, of no use once patched
        files["launcher-partial/%s.part" % md5_text(b"a.exe=" + md5_text(NEW).encode())] = b"stale"
    folder = scenario.game_folder(files, launcher=paths.FULL_LAUNCHER_EXE)
    with open(paths.FAKE_KORVAN_EXE, "rb") as f:
        folder.write("korvan.exe", f.read())
    run = scenario.start(folder, b"p q")

    assert wait_until(folder.record, 60, "the game to start")[0] == b'"korvan.exe" p q'
    assert folder.read("a.exe") == NEW and run.msgboxes() == []
    assert not folder.exists("launcher-partial")
    served = {r["path"]: r["bytes"] for r in scenario.web_requests() if r["status"] == 200}
    by_patch = case == "patch"
    assert (scenario.url_path("a.exe.gz") in served) != by_patch
    assert (scenario.url_path(patch) in served) == (case in ("patch", "damaged patch"))
    assert (b"PATCHED a.exe\r\n" in scenario.log.messages()) == by_patch
    if by_patch:
        assert served[scenario.url_path(patch)] * 10 < archive_size
    assert run.close()
    assert run.wait(30) == 0


@pytest.mark.parametrize("moment", ["patch arrived", "result begun"])
def test_kill_while_a_patch_is_applied(scenario, moment):
    """A kill once the patch has arrived, or once its result is being made beside
    the file, leaves the old or the new file; the next start ends the update."""
    old = sample_bytes("patch-big", 8 * 1024 * 1024)
    new = old[:5000] + b"a small change" + old[5014:6000000] + b"and another" + old[6000011:]
    _, patch = patched_release(scenario, old, new)
    folder = scenario.game_folder({"a.exe": old}, launcher=paths.FULL_LAUNCHER_EXE)
    run = scenario.start(folder)
    if moment == "patch arrived":
        wait_until(lambda: scenario.url_path(patch) in scenario.web_paths(), 60, moment, interval=0.001)
    else:
        wait_until(lambda: glob.glob(os.path.join(folder.path, "mj*.tmp")), 60, moment, interval=0.001)
    run.kill()
    assert folder.read("a.exe") in (old, new)
    if os.path.exists(folder.record_file):
        os.remove(folder.record_file)

    run = scenario.start(folder)
    wait_until(folder.record, 60, "the game to start")
    assert folder.read("a.exe") == new and run.msgboxes() == []
    assert run.close()
    assert run.wait(30) == 0
