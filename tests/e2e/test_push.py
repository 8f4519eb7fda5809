"""korvan-publish push against a remote folder of rclone's (":local:"), with
rclone made to record each call: the order of the uploads, what is never
uploaded, what is never rewritten, pruning, a failed upload and refusals."""
import fcntl
import os
import shutil

import pytest

from harness.store import RecordingRclone, push
from test_publish import make_game, publish, releases, snapshot

NAMES = ["korvan.exe", "a.exe", "sub/b.dll"]


@pytest.fixture
def rclone(tmp_path):
    return RecordingRclone(str(tmp_path))


def remote_of(path):
    return ":local:" + str(path)


def uploaded(folder):
    """Every file below folder with its inode and change time: what a rewrite changes."""
    return {p.relative_to(folder): (p.stat().st_ino, p.stat().st_ctime_ns) for p in folder.rglob("*") if p.is_file()}


def write_text(out, name, release):
    (out / "1" / name).write_bytes(b"BASEURL=http://files.example.com/korvan/130/releases/%s/" % release.encode())


def test_push_order_what_is_left_out_and_what_stays(tmp_path, rclone):
    game = make_game(tmp_path / "game", NAMES)
    out, remote = tmp_path / "out", tmp_path / "remote"
    for version in (1, 2):
        (game / "a.exe").write_bytes(b"version %d" % version)
        assert publish(game, out).returncode == 0
    first, second = releases(out)
    # As a preload leaves it: release 2 named by the preload text, release 1 live.
    (out / "1" / "resinfo-release130.txt").rename(out / "1" / "preload-release130.txt")
    write_text(out, "resinfo-release130.txt", first)
    (out / "releases" / ".tmp-000003-0123456789ab").mkdir()
    (out / "releases" / ".tmp-000003-0123456789ab" / "a.exe.gz").write_bytes(b"unfinished")
    os.symlink("/etc/passwd", out / "releases" / first / "linked.gz")

    done = push(out, remote_of(remote), env=rclone.env())
    assert done.returncode == 0, done.stderr
    calls = rclone.calls()
    assert [c["args"][0] for c in calls] == ["copy", "copyto", "copyto"]
    assert [c["args"][-1] for c in calls[1:]] == [remote_of(remote / "1" / name) for name in (
        "preload-release130.txt", "resinfo-release130.txt")]
    assert all(a["end"] <= b["start"] for a, b in zip(calls, calls[1:]))
    published = sorted(str(p.relative_to(out)) for p in (out / "releases").rglob("*")
                       if p.is_file() and not p.is_symlink() and ".tmp-" not in str(p))
    assert sorted(calls[0]["input"].splitlines()) == published
    assert sorted(str(p) for p in uploaded(remote)) == ["1/preload-release130.txt", "1/resinfo-release130.txt"] + published
    for name in published + ["1/preload-release130.txt", "1/resinfo-release130.txt"]:
        assert (remote / name).read_bytes() == (out / name).read_bytes()

    # Unchanged: nothing is written again; a release file that differs on the remote stays as it is.
    (remote / "releases" / first / "md5.txt").write_bytes(b"not rewritten")
    before = uploaded(remote)
    assert push(out, remote_of(remote), env=rclone.env()).returncode == 0
    assert uploaded(remote) == before and (remote / "releases" / first / "md5.txt").read_bytes() == b"not rewritten"

    # Live: the preload text goes from the remote too, before the live text names release 2.
    (out / "1" / "preload-release130.txt").rename(out / "1" / "resinfo-release130.txt")
    mark = len(rclone.calls())
    assert push(out, remote_of(remote), env=rclone.env()).returncode == 0
    assert [c["args"][0] for c in rclone.calls()[mark:]] == ["copy", "delete", "copyto"]
    assert not (remote / "1" / "preload-release130.txt").exists()
    assert (remote / "1" / "resinfo-release130.txt").read_bytes() == (out / "1" / "resinfo-release130.txt").read_bytes()
    assert second in (remote / "1" / "resinfo-release130.txt").read_text()


def test_prune_removes_only_releases_that_out_dir_no_longer_keeps(tmp_path, rclone):
    game = make_game(tmp_path / "game", NAMES)
    out, remote = tmp_path / "out", tmp_path / "remote"
    for version in (1, 2, 3):
        (game / "a.exe").write_bytes(b"version %d" % version)
        assert publish(game, out, "--keep", "2").returncode == 0
        done = push(out, remote_of(remote), env=rclone.env())
        assert done.returncode == 0 and "ERROR" not in done.stderr, done.stderr
    for other in ("not-a-release", ".tmp-000009-0123456789ab"):
        (remote / "releases" / other).mkdir()
        (remote / "releases" / other / "x").write_bytes(b"someone else's")
    assert len(list((remote / "releases").iterdir())) == 5
    done = push(out, remote_of(remote), "--prune", env=rclone.env())
    assert done.returncode == 0, done.stderr
    kept = releases(out)
    assert sorted(p.name for p in (remote / "releases").iterdir()) == sorted(
        kept + ["not-a-release", ".tmp-000009-0123456789ab"])
    assert "removed release 000001-" in done.stdout


def test_a_failed_upload_stops_before_the_texts(tmp_path, rclone):
    game = make_game(tmp_path / "game", NAMES)
    out, remote = tmp_path / "out", tmp_path / "remote"
    assert publish(game, out).returncode == 0
    done = push(out, remote_of(remote), env=rclone.env(KORVAN_RCLONE_FAIL="copy"))
    assert done.returncode == 2
    assert "the store refused the upload" in done.stderr and "push stopped" in done.stderr
    assert [c["args"][0] for c in rclone.calls()] == ["copy"]
    assert not (remote / "1").exists()


@pytest.mark.parametrize("case, status, message", [
    ("no colon", 1, "is no rclone remote"),
    ("option", 1, "is no rclone remote"),
    ("nothing published", 1, "resinfo-release130.txt\": missing"),
    ("named release missing", 1, "which OUT_DIR does not hold"),
    ("preloaded release missing", 1, "which OUT_DIR does not hold"),
    ("name beyond ASCII", 1, "beyond ASCII"),
    ("linked release", 1, "a link"),
    ("locked", 1, "another korvan-publish"),
    ("no rclone", 2, "rclone could not be run"),
    ("usage", 2, "push takes OUT_DIR and REMOTE"),
])
def test_refusals_upload_nothing(tmp_path, rclone, case, status, message):
    game = make_game(tmp_path / "game", NAMES + (["ソフト.dll"] if case == "name beyond ASCII" else []))
    out, remote = tmp_path / "out", tmp_path / "remote"
    if case == "nothing published":
        out.mkdir()
    else:
        assert publish(game, out).returncode == 0
    (out / "1" / "resinfo-release130.txt").parent.mkdir(exist_ok=True)
    if case == "named release missing":
        shutil.rmtree(out / "releases" / releases(out)[0])
    if case == "linked release":
        (tmp_path / "elsewhere").mkdir()
        (tmp_path / "elsewhere" / "secret").write_bytes(b"not for the store")
        os.symlink(tmp_path / "elsewhere", out / "releases" / "000002-0123456789ab")
    if case == "preloaded release missing":
        write_text(out, "preload-release130.txt", "000009-0123456789ab")
    target = {"no colon": str(remote), "option": "-v:x"}.get(case, remote_of(remote))
    args = (target, "extra") if case == "usage" else (target,)
    env = rclone.env(PATH="/nonexistent") if case == "no rclone" else rclone.env()
    (out / "korvan-publish.lock").touch()
    before = snapshot(out)
    if case == "locked":
        with open(out / "korvan-publish.lock", "rb") as held:
            fcntl.flock(held, fcntl.LOCK_EX)                               # as a publish in progress holds it
            done = push(out, *args, env=env)
    else:
        done = push(out, *args, env=env)
    assert (done.returncode, message in done.stderr) == (status, True), done.stderr
    assert rclone.calls() == [] and not remote.exists() and snapshot(out) == before
