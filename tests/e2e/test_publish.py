"""korvan-publish end to end: a generated game folder is published and the
result is checked with Python's own gzip and hashlib."""
import fcntl
import gzip
import hashlib
import http.client
import os
import random
import re
import shutil
import signal
import stat
import subprocess
import time
from pathlib import Path

import pytest

from harness import paths
from harness import release as harness_release
from stage.varnish import Varnish

BASE_URL = "http://files.example.com/korvan/130/"


def run(*args):
    return subprocess.run([paths.PUBLISH_TOOL, *map(os.fsencode, args)], capture_output=True, timeout=120)


def publish(game, out, *extra):
    return harness_release.publish(game, out, BASE_URL, extra=extra, check=False)


RELEASE_NAME = re.compile(r"\d{6}-[0-9a-f]{12}")


def releases(out):
    """The release folders below out, oldest first."""
    folder = out / "releases"
    return sorted(p.name for p in folder.iterdir() if RELEASE_NAME.fullmatch(p.name)) if folder.exists() else []


def named(out, resinfo=None):
    """The release folder that the resource-information text names, below BASE_URL."""
    base, folder = harness_release.named_release(out, resinfo)
    name = os.path.basename(folder)
    assert RELEASE_NAME.fullmatch(name) and base == BASE_URL + "releases/%s/" % name, base
    return Path(folder)


def hand_release(out, list_text, archives={}, name="000001-0123456789ab"):
    """A release folder written by hand, named by the resource-information text."""
    folder = out / "releases" / name
    folder.mkdir(parents=True)
    (folder / "md5.txt").write_bytes(list_text)
    for archive, data in archives.items():
        (folder / archive).write_bytes(data)
    (out / "1").mkdir(exist_ok=True)
    (out / "1" / "resinfo-release130.txt").write_bytes(b"BASEURL=" + BASE_URL.encode() + b"releases/" +
                                                       name.encode() + b"/")
    return folder


def cp932(name):
    return name.encode("cp932")


# Game files, by name as the launcher lists them; the other files must stay out.
GAME_FILES = ["korvan.exe", "Updater.EXE", "Z.exe", "a.exe", "d3dx.DLL", "empty.dll",
              "sub/deep/Engine.dll", "sub/tool.Exe", "日本語/ゲーム.exe", "ソフト.dll", ".exe"]
OTHER_FILES = ["readme.txt", "sub/readme.txt", "data/x.dat", "dll", "dir.exe/inner.txt",
               "korvan.exe.bak", "😀.txt"]


def make_game(root, names=GAME_FILES + OTHER_FILES, seed=1):
    rng = random.Random(seed)
    for i, name in enumerate(names):
        path = root / name
        path.parent.mkdir(parents=True, exist_ok=True)
        size = {"empty.dll": 0, "korvan.exe": 300000}.get(name, rng.choice([1, 1000, 70000]))
        # Repetitive content, so that the archives are really smaller.
        path.write_bytes(bytes(rng.randrange(8) + i for _ in range(size)))
    return root


def snapshot(folder):
    """Every file below folder with its bytes and modification time."""
    if not folder.exists():
        return None
    return {p.relative_to(folder): (p.read_bytes(), p.stat().st_mtime_ns)
            for p in folder.rglob("*") if p.is_file()}


@pytest.fixture
def game(tmp_path):
    return make_game(tmp_path / "game")


def test_publishes_exactly_the_game_files(game, tmp_path):
    out = tmp_path / "out"
    result = publish(game, out)
    assert result.returncode == 0, result.stderr
    release = named(out)
    assert releases(out) == [release.name]

    text = (release / "md5.txt").read_bytes()
    assert not text.endswith((b"&", b"\n", b"\r"))
    pairs = harness_release.read_list(release).items()
    assert text.count(b"&") == len(pairs) - 1
    names = [name for name, _ in pairs]
    assert names == sorted(cp932(n) for n in GAME_FILES)   # byte order: capitals first
    for name, md5 in pairs:
        original = (game / name.decode("cp932")).read_bytes()
        assert md5 == hashlib.md5(original).hexdigest().encode()
        archive = (release / os.fsdecode(name + b".gz")).read_bytes()
        assert gzip.decompress(archive) == original
        # gzip header: no file name flag, no time stamp.
        assert archive[:3] == b"\x1f\x8b\x08" and archive[3] == 0 and archive[4:8] == b"\0\0\0\0"
    assert not any(p.name.endswith(".part") for p in out.rglob("*"))
    assert b"release " + release.name.encode() in result.stdout
    assert b"%d files" % len(GAME_FILES) in result.stdout and b"0 reused" in result.stdout


def test_custom_resinfo_path(game, tmp_path):
    resinfo = tmp_path / "www" / "1" / "resinfo-release130.txt"
    assert publish(game, tmp_path / "out", "--resinfo", resinfo).returncode == 0
    assert (named(tmp_path / "out", resinfo) / "md5.txt").exists()
    assert not (tmp_path / "out" / "1").exists()


def test_publishing_twice_gives_identical_output(game, tmp_path):
    first, second = tmp_path / "first", tmp_path / "second"
    assert publish(game, first).returncode == 0
    assert publish(game, second).returncode == 0
    contents = lambda d: {k: v[0] for k, v in snapshot(d).items()}
    assert contents(first) == contents(second)

    # Unchanged: no new release, not one file touched.
    before = snapshot(first)
    again = publish(game, first)
    assert again.returncode == 0
    assert b"unchanged, nothing written" in again.stdout
    assert snapshot(first) == before


@pytest.mark.parametrize("url, message", [
    ("https://files.example.com/", "http://"),
    ("HTTP://files.example.com/", "http://"),
    ("http://files.example.com/korvan", 'end with "/"'),
    ("http://files.example.com/a b/", "white space"),
    ("http://files.example.com/\t", "white space"),
    ("http://files.example.com/\r\n", "white space"),
    ("http://files.example.com/\x01/", "control"),
    ("http:///", "host"),
    ("http://files.example.com:99999/", "port"),
    ("http://user@files.example.com/", "user"),
    ("http://files.example.com/#/", '"#"'),
    ("http://files.example.com/ü/", "ASCII"),
])
def test_refuses_bad_base_url(game, tmp_path, url, message):
    out = tmp_path / "out"
    result = run(game, out, "--base-url", url)
    assert result.returncode != 0
    assert b"base URL" in result.stderr and message.encode() in result.stderr
    assert not out.exists()


@pytest.mark.parametrize("names, offender, message", [
    (["a&b.exe"], "a&b.exe", '"&"'),
    (["x/a=b.dll"], "x/a=b.dll", '"="'),
    (["a:b.exe"], "a:b.exe", '":"'),
    (["a b.exe"], "a b.exe", "space"),
    (["a\\b.exe"], "a\\b.exe", "separator"),
    (["tab\there.exe"], "tab\\x09here.exe", "control"),
    (["nul.dll"], "nul.dll", "device"),
    (["dir./a.exe"], "dir./a.exe", "Windows drops"),
    (["😀.exe"], "😀.exe", "code page 932"),
    (["x" * 245 + ".exe"], "x" * 245 + ".exe", "too long"),
    (["Game.exe", "sub/x.dll", "GAME.EXE"], "GAME.EXE", "letter case"),
    (["Ｇame.exe", "ｇame.exe"], "ｇame.exe", "letter case"),
    (["a.exe", "A.EXE/b.dll"], "A.EXE/b.dll", "folder"),
    (["x.exe", "x.exe.gz/y.dll"], "x.exe.gz/y.dll", "folder"),
    (["Ж.exe", "ж.exe"], "ж.exe", "letter case"),          # Cyrillic, first half
    (["Я.dll", "я.dll"], "я.dll", "letter case"),          # Cyrillic, after the 0x7F gap
    (["Ω.exe", "ω.exe"], "ω.exe", "letter case"),
    (["Ⅳ.exe", "ⅳ.exe"], "ⅳ.exe", "letter case"),
])
def test_refuses_names_and_leaves_output_untouched(tmp_path, names, offender, message):
    game = make_game(tmp_path / "game", ["ok.exe", "readme.txt"])
    out = tmp_path / "out"
    assert publish(game, out).returncode == 0
    leftover = out / "releases" / ".tmp-000009-0123456789ab"       # even this stays
    leftover.mkdir()
    (leftover / "x.exe.gz").write_bytes(b"part")
    before = snapshot(out)
    for name in names:
        (game / name).parent.mkdir(parents=True, exist_ok=True)
        (game / name).write_bytes(b"MZ" + name.encode())

    result = publish(game, out)
    assert result.returncode != 0
    assert offender.encode() in result.stderr and message.encode() in result.stderr
    assert b"nothing was written" in result.stderr
    assert snapshot(out) == before


def test_non_game_files_may_carry_any_name(tmp_path):
    game = make_game(tmp_path / "game", ["ok.exe", "a&b.txt", "😀.txt", "con.txt", "x y/readme"])
    result = publish(game, tmp_path / "out")
    assert result.returncode == 0, result.stderr
    assert (named(tmp_path / "out") / "md5.txt").read_bytes().startswith(b"ok.exe=")


def test_file_names_that_are_not_utf8(tmp_path):
    game = make_game(tmp_path / "game", ["ok.exe"])
    (game / os.fsdecode(b"notes\xff.txt")).write_bytes(b"ignored")
    assert publish(game, tmp_path / "out").returncode == 0
    (game / os.fsdecode(b"bad\xff.exe")).write_bytes(b"MZ")
    result = publish(game, tmp_path / "out2")
    assert result.returncode != 0 and b"bad\xff.exe" in result.stderr
    assert not (tmp_path / "out2").exists()


def test_refuses_a_game_folder_without_game_files(tmp_path):
    game = make_game(tmp_path / "game", ["readme.txt", "dir.exe/inner.txt"])
    result = publish(game, tmp_path / "out")
    assert result.returncode != 0 and b"no .exe or .dll" in result.stderr
    assert not (tmp_path / "out").exists()
    assert publish(tmp_path / "missing", tmp_path / "out").returncode != 0


def test_reports_every_refusal_at_once(tmp_path):
    game = make_game(tmp_path / "game", ["a&b.exe", "c=d.dll"])
    result = run(game, tmp_path / "out", "--base-url", "ftp://x")
    assert result.returncode != 0
    for text in [b"a&b.exe", b"c=d.dll", b"ftp://x"]:
        assert text in result.stderr


def test_second_release_reuses_unchanged_archives(game, tmp_path):
    out = tmp_path / "out"
    assert publish(game, out).returncode == 0
    first = named(out)
    (game / "a.exe").write_bytes(b"new contents of a")             # changed
    (game / "sub" / "deep" / "Engine.dll").unlink()                # gone
    (game / "Z.exe").unlink()                                      # gone
    (game / "new.dll").write_bytes(b"a new library")               # added
    damaged = first / "korvan.exe.gz"                              # same MD5, archive broken
    damaged.write_bytes(damaged.read_bytes()[:100])
    before = snapshot(first)

    result = publish(game, out)
    assert result.returncode == 0, result.stderr
    second = named(out)
    assert releases(out) == [first.name, second.name] and first.name < second.name
    assert b"3 compressed, 7 reused" in result.stdout and b"removed 0 old releases" in result.stdout
    assert snapshot(first) == before                               # a named folder never changes
    assert not (second / "Z.exe.gz").exists() and not (second / "sub" / "deep").exists()
    for name in ["a.exe", "new.dll", "korvan.exe"]:
        assert gzip.decompress((second / (name + ".gz")).read_bytes()) == (game / name).read_bytes()
    for name in ["a.exe", "korvan.exe"]:
        assert (second / (name + ".gz")).stat().st_ino != (first / (name + ".gz")).stat().st_ino
    for name in ["empty.dll", "sub/tool.Exe", "日本語/ゲーム.exe"]:   # hard links to the first release
        archive = os.fsdecode(cp932(name) + b".gz")
        assert (second / archive).stat().st_ino == (first / archive).stat().st_ino
    names = list(harness_release.read_list(second))
    assert b"new.dll" in names and b"Z.exe" not in names and names == sorted(names)

    # verify checks the named release; --all finds the damage in the first one.
    assert run("verify", out).returncode == 0
    everything = run("verify", out, "--all")
    assert everything.returncode == 1 and first.name.encode() + b": archive \"korvan.exe.gz\"" in everything.stderr

    # A third publish of the same game changes nothing.
    before = snapshot(out)
    third = publish(game, out)
    assert third.returncode == 0 and b"release %s: unchanged" % second.name.encode() in third.stdout
    assert snapshot(out) == before


@pytest.mark.parametrize("signed", [False, True])
def test_damaged_archives_are_not_reused(game, tmp_path, keys, signed):
    out, sign = tmp_path / "out", ("--sign", keys / "release-key.pem") if signed else ()
    assert publish(game, out, *sign).returncode == 0
    first = named(out)
    harness_release.change_one_byte(first / "korvan.exe.gz", 100)     # the gzip trailer still matches
    result = publish(game, out, *sign)
    assert result.returncode == 0 and b"unchanged" not in result.stdout and named(out) != first
    assert b'archive "korvan.exe.gz" of release %s is missing or damaged: compressed again' % first.name.encode() \
        in result.stdout and b"1 compressed, %d reused" % (len(GAME_FILES) - 1) in result.stdout
    assert gzip.decompress((named(out) / "korvan.exe.gz").read_bytes()) == (game / "korvan.exe").read_bytes()


def trailing_bytes(archive):
    """An archive whose trailer still matches: the real member, other bytes, a copy of the trailer."""
    data = archive.read_bytes()
    return data + b"planted bytes" + data[-8:]


@pytest.mark.parametrize("signed, plant", [(False, trailing_bytes), (True, trailing_bytes),
                                           (True, lambda archive: archive.read_bytes())])
def test_planted_unsigned_archives_are_not_reused(game, tmp_path, keys, signed, plant):
    out, sign = tmp_path / "out", ("--sign", keys / "release-key.pem") if signed else ()
    assert publish(game, out, *sign).returncode == 0
    first = named(out)
    planted = out / "releases" / "000090-aaaaaaaaaaaa"                  # newer than any, without statement
    shutil.copytree(first, planted)
    for path in planted.rglob("*"):
        if path.name.startswith("SHA256SUMS"):
            path.unlink()
        elif path.name.endswith(".gz"):
            path.write_bytes(plant(path))
    (game / "a.exe").write_bytes(b"changed")
    result = publish(game, out, *sign)
    assert result.returncode == 0, result.stderr
    second = named(out)
    assert b"1 compressed, %d reused" % (len(GAME_FILES) - 1) in result.stdout
    for archive in second.rglob("*.gz"):
        twin = first / archive.relative_to(second)
        assert archive.stat().st_ino != (planted / archive.relative_to(second)).stat().st_ino
        assert archive.name == "a.exe.gz" or archive.stat().st_ino == twin.stat().st_ino
    assert run("verify", out, *(("--key", keys / "release-key.pub.pem") if signed else ())).returncode == 0


@pytest.mark.parametrize("entry, plant", [
    ("md5.txt", os.mkfifo), ("SHA256SUMS", os.mkfifo), ("korvan.exe.gz", os.mkfifo),
    ("md5.txt", lambda path: os.symlink("/dev/zero", path)), ("SHA256SUMS", lambda path: os.symlink("/dev/zero", path)),
])
def test_planted_special_files_in_kept_releases_do_not_stop_publishing(game, tmp_path, keys, entry, plant):
    out, sign = tmp_path / "out", ("--sign", keys / "release-key.pem")
    assert publish(game, out, *sign).returncode == 0
    planted = out / "releases" / "000090-aaaaaaaaaaaa"                  # newer than any
    shutil.copytree(named(out), planted)
    (planted / entry).unlink()
    plant(planted / entry)                                              # read, it would block or never end
    (game / "a.exe").write_bytes(b"changed")
    result = publish(game, out, *sign)
    assert result.returncode == 0 and named(out).name.startswith("000091-"), result.stderr
    assert run("verify", out, "--key", keys / "release-key.pub.pem").returncode == 0


def test_a_second_publish_at_once_is_refused(game, tmp_path):
    out = tmp_path / "out"
    assert publish(game, out).returncode == 0
    (game / "a.exe").write_bytes(b"changed")
    before = snapshot(out)
    with open(out / "korvan-publish.lock", "rb") as held:
        fcntl.flock(held, fcntl.LOCK_EX)                               # as a publish in progress holds it
        second = publish(game, out)
    assert second.returncode == 1 and b"another korvan-publish" in second.stderr and snapshot(out) == before
    assert publish(game, out).returncode == 0


def test_keep_removes_the_oldest_releases_but_never_the_named_one(tmp_path):
    game = make_game(tmp_path / "game", ["a.exe"])
    out = tmp_path / "out"
    made = []
    for version in range(4):
        (game / "a.exe").write_bytes(b"version %d" % version)
        result = publish(game, out, "--keep", "2")
        assert result.returncode == 0, result.stderr
        made.append(named(out).name)
    assert releases(out) == made[2:] and b"removed 1 old releases: " + made[1].encode() in result.stdout

    # Two releases whose switch failed: the named one is now the oldest.
    (game / "a.exe").write_bytes(b"version 3")
    blocker = out / "1" / "resinfo-release130.txt.part"
    for version in (4, 5):
        (blocker / "x").mkdir(parents=True, exist_ok=True)
        (game / "a.exe").write_bytes(b"version %d" % version)
        failed = publish(game, out)
        assert failed.returncode == 2 and b"still names" in failed.stderr
        assert named(out).name == made[3] and run("verify", out).returncode == 0
    shutil.rmtree(blocker)
    (game / "a.exe").write_bytes(b"version 3")
    result = publish(game, out, "--keep", "1")
    assert result.returncode == 0 and b"unchanged" in result.stdout
    assert named(out).name == made[3] and len(releases(out)) == 2 and releases(out)[0] == made[3]

    # Folders that others could change are never removed: one could become a link meanwhile.
    planted = [out / "releases" / "000001-0123456789ab", out / "releases" / ".tmp-planted"]
    for folder in planted:
        folder.mkdir()
        folder.chmod(0o777)
    (game / "a.exe").write_bytes(b"version 6")
    assert publish(game, out, "--keep", "1").returncode == 0
    assert releases(out) == [planted[0].name, named(out).name] and planted[1].is_dir()


def test_an_interrupted_publish_leaves_the_named_release_complete(tmp_path):
    game = make_game(tmp_path / "game", ["a.exe"])
    out = tmp_path / "out"
    assert publish(game, out).returncode == 0
    first = named(out)
    (game / "big.dll").write_bytes(random.Random(2).randbytes(16 << 20))
    process = subprocess.Popen([paths.PUBLISH_TOOL, game, out, "--base-url", BASE_URL],
                               stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)
    deadline = time.monotonic() + 60
    while not any((out / "releases").glob(".tmp-*/big.dll.gz")) and process.poll() is None:
        assert time.monotonic() < deadline, "no temporary release folder"
        time.sleep(0.01)
    process.send_signal(signal.SIGKILL)
    process.communicate()
    assert process.returncode == -signal.SIGKILL, "the publish ended before it could be interrupted"
    assert named(out) == first and releases(out) == [first.name]
    assert run("verify", out).returncode == 0

    result = publish(game, out)
    assert result.returncode == 0, result.stderr
    assert b"removed 1 unfinished release folders" in result.stdout
    assert list((out / "releases").glob(".tmp-*")) == [] and len(releases(out)) == 2


def plant_folder(temporary, fifo, planted):
    """Puts a folder of planted files, with the list's part file a link to a FIFO, in the temporary one's place."""
    temporary.rename(temporary.with_name(temporary.name + ".aside"))
    temporary.mkdir()
    for name in ["md5.txt.part", "md5.txt"]:
        (temporary / name).symlink_to(fifo)
    (temporary / "korvan.exe.gz").write_bytes(harness_release.gzip_bytes(planted))


def plant_link(temporary, fifo, planted):
    """Puts a link to a folder of planted files in the temporary one's place."""
    elsewhere = temporary.with_name("elsewhere")
    plant_folder(temporary, fifo, planted)
    temporary.rename(elsewhere)
    temporary.symlink_to(elsewhere)


def plant_inside(temporary, fifo, planted):
    """Puts links to a FIFO under the names still to be written in the temporary folder itself."""
    for name in ["md5.txt.part", "md5.txt", "SHA256SUMS", "SHA256SUMS.part"]:
        (temporary / name).symlink_to(fifo)


@pytest.mark.parametrize("plant", [plant_folder, plant_link, plant_inside])
def test_a_temporary_folder_swapped_during_a_publish_is_never_signed(game, tmp_path, keys, plant):
    out, private = tmp_path / "out", keys / "release-key.pem"
    assert publish(game, out, "--sign", private).returncode == 0
    resinfo = (out / "1" / "resinfo-release130.txt").read_bytes()
    (game / "big.dll").write_bytes(random.Random(3).randbytes(16 << 20))
    os.mkfifo(tmp_path / "fifo")
    process = subprocess.Popen([paths.PUBLISH_TOOL, game, out, "--base-url", BASE_URL, "--sign", private],
                               stdout=subprocess.PIPE, stderr=subprocess.PIPE)
    # Strikes while big.dll is compressed, as one watching the web root would.
    deadline = time.monotonic() + 60
    while not (found := list((out / "releases").glob(".tmp-*/big.dll.gz"))) and process.poll() is None:
        assert time.monotonic() < deadline, "no temporary release folder"
        time.sleep(0.005)
    assert found, "the publish ended before the folder could be swapped"
    temporary = found[0].parent
    assert stat.S_IMODE(temporary.stat().st_mode) == 0o700
    plant(temporary, tmp_path / "fifo", b"planted game")
    try:
        stdout, stderr = process.communicate(timeout=60)
    finally:
        process.kill()
    if process.returncode != 0:
        assert process.returncode == 2 and b"refused" in stderr, stderr
        assert (out / "1" / "resinfo-release130.txt").read_bytes() == resinfo
        return
    folder = named(out)                                 # the game's bytes exactly, and signed as they are
    for name in harness_release.read_list(folder):
        assert gzip.decompress((folder / os.fsdecode(name + b".gz")).read_bytes()) == (game / os.fsdecode(name)).read_bytes()
    assert run("verify", out, "--key", keys / "release-key.pub.pem").returncode == 0


@pytest.mark.parametrize("planted, message", [
    ("releases/999999999999999998-000000000000", b'"999999999999999998-000000000000"'),
    ("releases/" + "9" * 19 + "-000000000000", b'"' + b"9" * 19 + b'-000000000000"'),
    ("releases/1000000000-0123456789ab", b'"1000000000-0123456789ab"'),
    ("releases/999999999-0123456789ab", b'"999999999-0123456789ab"'),   # the next would pass the bound
    ("korvan-publish.state", b"sequence 999999999999999998 is not below"),
])
def test_planted_numbers_do_not_stop_publishing(game, tmp_path, planted, message):
    out = tmp_path / "out"
    assert publish(game, out).returncode == 0
    for version in range(2):
        if planted.startswith("releases/"):
            (out / planted).mkdir(exist_ok=True)
        else:
            (out / planted).write_bytes(b"sequence=999999999999999998\n")
        (game / "a.exe").write_bytes(b"version %d" % version)
        result = publish(game, out)
        assert result.returncode == 0 and message in result.stdout and b"ignored" in result.stdout, result.stderr
        assert run("verify", out).returncode == 0
    assert named(out).name.startswith("000003-")


def test_stale_entries_never_reach_outside_the_output_folder(tmp_path):
    game = make_game(tmp_path / "game", ["ok.exe"])
    out = tmp_path / "out"
    victim = out / "releases" / "victim.exe.gz"
    hand_release(out, b"../victim.exe=" + b"0" * 32 + b"&ok.exe=" + b"0" * 32)
    victim.write_bytes(b"not ours")
    result = publish(game, out, "--keep", "1")
    assert result.returncode == 0, result.stderr
    assert victim.read_bytes() == b"not ours" and releases(out) == [named(out).name]
    assert (named(out) / "md5.txt").read_bytes().startswith(b"ok.exe=")


def test_progress_and_summary(game, tmp_path):
    result = publish(game, tmp_path / "out")
    n = len(GAME_FILES)
    assert b"compressing: %d/%d files" % (n, n) in result.stderr
    total = sum((game / name).stat().st_size for name in GAME_FILES)
    out_bytes = sum(p.stat().st_size for p in named(tmp_path / "out").rglob("*.gz"))
    assert b"%d bytes in, %d bytes out, %d compressed" % (total, out_bytes, n) in result.stdout


def test_verify_accepts_a_fresh_publication(game, tmp_path):
    out = tmp_path / "out"
    assert publish(game, out).returncode == 0
    result = run("verify", out)
    assert result.returncode == 0, result.stderr
    assert b"0 problems" in result.stdout


def test_verify_reports_every_problem(game, tmp_path):
    out = tmp_path / "out"
    assert publish(game, out).returncode == 0
    release = named(out)
    korvan = release / "korvan.exe.gz"
    korvan.write_bytes(korvan.read_bytes()[:len(korvan.read_bytes()) // 2])   # truncated
    (release / "sub" / "tool.Exe.gz").unlink()                     # missing
    text = (release / "md5.txt").read_bytes()
    md5 = harness_release.read_list(release)[b"a.exe"]
    (release / "md5.txt").write_bytes(text.replace(b"a.exe=" + md5, b"a.exe=" + b"0" * 32))   # wrong MD5

    result = run("verify", out)
    assert result.returncode != 0
    err = result.stderr
    assert b"korvan.exe.gz" in err and b"unpack" in err
    assert b"tool.Exe.gz" in err and b"missing" in err
    assert b"a.exe.gz" in err and b"0" * 32 in err
    assert b"3 problems" in result.stdout


@pytest.mark.parametrize("text, message", [
    (b"../evil.exe=d41d8cd98f00b204e9800998ecf8427e", b".."),
    (b"empty.dll=D41D8CD98F00B204E9800998ECF8427E", b"lower-case"),
    (b"empty.dll=d41d8cd98f00b204e9800998ecf8427e\r\n", b"lower-case"),
    (b"readme.txt=d41d8cd98f00b204e9800998ecf8427e", b"not an .exe or .dll"),
])
def test_verify_reports_list_entries_the_launcher_would_mishandle(tmp_path, text, message):
    out = tmp_path / "out"
    hand_release(out, text, {"empty.dll.gz": gzip.compress(b"", mtime=0)})
    result = run("verify", out)
    assert result.returncode != 0 and message in result.stderr


@pytest.mark.parametrize("change, message", [
    (lambda text: text + b"\r\n", b"releases/<release>/"),
    (lambda text: text.replace(b"BASEURL=", b"baseurl="), b"BASEURL="),
    (lambda text: text.replace(b"releases/", b"r/"), b"releases/<release>/"),
    (lambda text: text[:-6] + b"ffff0/", b"not in"),
    (lambda text: text.replace(b"http://", b"ftp://"), b"http://"),
    (None, b"missing"),
])
def test_verify_checks_the_resource_information(game, tmp_path, change, message):
    out = tmp_path / "out"
    assert publish(game, out).returncode == 0
    resinfo = out / "1" / "resinfo-release130.txt"
    if change:
        resinfo.write_bytes(change(resinfo.read_bytes()))
    else:
        resinfo.unlink()
    result = run("verify", out)
    assert result.returncode != 0 and b"resinfo-release130.txt" in result.stderr and message in result.stderr


def test_verify_takes_an_uncompressed_archive_like_the_launcher(tmp_path):
    # zlib's gzip reader passes a file without gzip header through unchanged.
    out = tmp_path / "out"
    hand_release(out, b"raw.exe=" + hashlib.md5(b"plain bytes").hexdigest().encode(), {"raw.exe.gz": b"plain bytes"})
    assert run("verify", out).returncode == 0


def test_verify_without_list_fails(tmp_path):
    (hand_release(tmp_path, b"") / "md5.txt").unlink()
    result = run("verify", tmp_path)
    assert result.returncode != 0 and b"md5.txt" in result.stderr


def test_usage_errors(game, tmp_path):
    assert run(game, tmp_path / "out").returncode == 2                        # no --base-url
    assert run(game, "--base-url", BASE_URL).returncode == 2                  # no OUT_DIR
    assert run("verify").returncode == 2
    for keep in ["0", "x", "-1"]:
        assert publish(game, tmp_path / "out", "--keep", keep).returncode == 2
    for number in ["0", "4294967296", "01"]:
        assert publish(game, tmp_path / "out", "--sign", "k.pem", "--release-number", number).returncode == 2
    assert publish(game, tmp_path / "out", "--release-number", "3").returncode == 2    # only with --sign
    for patches in ["0", "11", "x", "01", ""]:
        assert publish(game, tmp_path / "out", "--patches", patches).returncode == 2
    assert publish(game, tmp_path / "out", *["--sign", "k.pem"] * 5).returncode == 2   # four keys at most
    assert not (tmp_path / "out").exists()


@pytest.mark.parametrize("edge", ["nginx", "varnish"])
def test_headers_through_the_shipped_nginx_configuration(game, web, tmp_path, edge):
    """The maker's nginx configuration, alone and behind Varnish with the shipped
    cache configuration: no-cache for the resource-information text, a year and
    immutable for release files, bodies exactly as on disk (never a
    Content-Encoding, although the launcher offers gzip and the suite's nginx
    turns compression on around the include), a 404 not cached. The edge serves
    a release file again from its cache."""
    if edge == "varnish" and not os.path.exists("/usr/sbin/varnishd"):
        pytest.skip("not installed: varnishd")
    cache = Varnish(str(tmp_path / "varnish"), web.port + 1, web.port).start() if edge == "varnish" else None
    try:
        again = headers_through(game, web, cache.port if cache else web.port)
        if cache:
            asked = cache.counter("MAIN.backend_req")
            for path, body in again:
                assert http_get(cache.port, path)[::2] == (200, body)
            assert cache.counter("MAIN.backend_req") == asked
    finally:
        if cache:
            cache.stop()


def http_get(port, path):
    """A GET as the launcher asks. Returns (status, headers with lower-case names, body)."""
    connection = http.client.HTTPConnection("127.0.0.1", port, timeout=30)
    connection.request("GET", path, headers={"Accept-Encoding": "gzip, deflate", "Host": "localhost"})
    response = connection.getresponse()
    body = response.read()
    connection.close()
    return response.status, {k.lower(): v for k, v in response.getheaders()}, body


def headers_through(game, web, port):
    """Publishes into the web root and checks the answers on port. Returns (path, body) of the release files."""
    out = Path(web.root) / "r" / "headers"
    shutil.rmtree(out, ignore_errors=True)
    resinfo = Path(web.root) / "1" / "resinfo-release130.txt"
    result = run(game, out, "--base-url", web.url("/r/headers/"), "--resinfo", resinfo)
    assert result.returncode == 0, result.stderr
    folder = out / "releases" / releases(out)[0]
    release = "/r/headers/releases/%s/" % folder.name

    def get(path):
        return http_get(port, path)

    immutable = "public, max-age=31536000, immutable"
    for path, disk, cache in [
            ("/1/resinfo-release130.txt", resinfo, "no-cache"),
            (release + "md5.txt", folder / "md5.txt", immutable),
            (release + "korvan.exe.gz", folder / "korvan.exe.gz", immutable),
            (release + "sub/tool.Exe.gz", folder / "sub/tool.Exe.gz", immutable)]:
        status, headers, body = get(path)
        assert (status, headers.get("cache-control"), body) == (200, cache, disk.read_bytes()), path
        assert "content-encoding" not in headers, path
        if path.endswith(".gz"):
            assert headers["content-type"] == "application/octet-stream"
    assert (out / "korvan-publish.state").is_file() and (out / "korvan-publish.lock").is_file()
    for path in [release + "missing.exe.gz", "/r/headers/korvan-publish.state", "/r/headers/korvan-publish.lock"]:
        status, headers, _ = get(path)
        assert status == 404 and headers.get("cache-control") in (None, "no-cache"), path
        assert "immutable" not in headers.get("cache-control", "")
    status, headers, _ = get(release + "missing.exe.gz")
    assert headers.get("cache-control") == "no-cache"
    return [(release + n, (folder / n).read_bytes()) for n in ("md5.txt", "korvan.exe.gz", "sub/tool.Exe.gz")]


# Signed releases.

def openssl(*args, cwd=None):
    return subprocess.run(["openssl", *map(str, args)], capture_output=True, cwd=cwd)


@pytest.fixture(scope="session")
def made_keys(tmp_path_factory):
    """Two key pairs made with keygen once for the test process: each takes a second or more."""
    made = tmp_path_factory.mktemp("made-keys")
    for name in ("keys", "keys2"):
        assert run("keygen", made / name).returncode == 0
    return made


def copied_keys(made_keys, tmp_path, name):
    """A copy of a made key pair, modes kept, in the test's own folder."""
    return Path(shutil.copytree(made_keys / name, tmp_path / name))


@pytest.fixture
def keys(tmp_path, made_keys):
    return copied_keys(made_keys, tmp_path, "keys")


def test_keygen_writes_one_key_pair(tmp_path):
    keys = tmp_path / "keys"
    assert run("keygen", keys).returncode == 0
    private, public = keys / "release-key.pem", keys / "release-key.pub.pem"
    assert stat.S_IMODE(private.stat().st_mode) == 0o600
    assert b"Private-Key: (3072 bit" in openssl("pkey", "-in", private, "-noout", "-text").stdout
    assert openssl("pkey", "-in", private, "-pubout").stdout == public.read_bytes()
    before = snapshot(keys)
    again = run("keygen", keys)
    assert again.returncode == 1 and b"exists" in again.stderr and snapshot(keys) == before
    private.unlink()                                     # the public one alone still blocks
    assert run("keygen", keys).returncode == 1 and not private.exists()


def sign_again(folder, private, statement):
    """Writes a statement and its signature made with openssl, not korvan-publish."""
    (folder / "SHA256SUMS").write_bytes(statement)
    assert openssl("dgst", "-sha256", "-sign", private, "-out", "SHA256SUMS.sig", "SHA256SUMS",
                   cwd=folder).returncode == 0


def test_signed_releases(game, tmp_path, keys):
    out, private, public = tmp_path / "out", keys / "release-key.pem", keys / "release-key.pub.pem"
    result = publish(game, out, "--sign", private)
    assert result.returncode == 0, result.stderr
    folder = named(out)
    lines = (folder / "SHA256SUMS").read_bytes().split(b"\n")
    archives = [name + b".gz" for name in harness_release.read_list(folder)]
    assert lines[0] == b"# korvan release 1" and lines[-1] == b""
    assert [line[66:] for line in lines[1:-1:2]] == [b"md5.txt"] + archives
    for line, size in zip(lines[1:-1:2], lines[2:-1:2]):
        data = (folder / os.fsdecode(line[66:])).read_bytes()
        assert line[:66] == hashlib.sha256(data).hexdigest().encode() + b"  "
        assert size == b"# size %d  %s" % (len(data), line[66:])
    assert openssl("dgst", "-sha256", "-verify", public, "-signature", "SHA256SUMS.sig", "SHA256SUMS",
                   cwd=folder).returncode == 0
    assert subprocess.run(["sha256sum", "-c", "--strict", "SHA256SUMS"], cwd=folder,
                          capture_output=True).returncode == 0
    assert openssl("dgst", "-sha256", "-sign", private, "-out", tmp_path / "sig", folder / "SHA256SUMS").returncode == 0
    assert (tmp_path / "sig").read_bytes() == (folder / "SHA256SUMS.sig").read_bytes()
    assert run("verify", out, "--key", public).returncode == 0

    # Only being signed differs: a new release. Signed again: unchanged.
    unsigned = publish(game, out)
    assert unsigned.returncode == 0 and not (named(out) / "SHA256SUMS").exists() and named(out) != folder
    assert publish(game, out, "--sign", private).returncode == 0
    assert (named(out) / "SHA256SUMS").read_bytes().startswith(b"# korvan release 2\n")
    assert b"unchanged" in publish(game, out, "--sign", private).stdout
    # Only what the key signed counts: a planted statement and state file raise nothing.
    planted = out / "releases" / "000090-0123456789ab"
    shutil.copytree(folder, planted)
    (planted / "SHA256SUMS").write_bytes(b"# korvan release 4294967294\n")
    (out / "korvan-publish.state").write_bytes(b"sequence=1\nsigned=4294967294\n")
    (game / "a.exe").write_bytes(b"changed")
    assert b"first signed" not in publish(game, out, "--sign", private).stdout
    assert (named(out) / "SHA256SUMS").read_bytes().startswith(b"# korvan release 3\n")
    # With every signed release removed it starts at 1 again, and says so; --release-number
    # gives a number above the highest signed, up to 4294967295 and never past it.
    (game / "a.exe").write_bytes(b"changed again")
    assert publish(game, out, "--keep", "1").returncode == 0
    for number, code, message in [(None, 0, b"release number 1 is the first signed"), ("1", 1, b"not above 1"),
                                  ("4294967295", 0, b"release number 4294967295)"), (None, 1, b"pass 4294967295")]:
        (game / "a.exe").write_bytes(b"version %s" % str(number).encode())
        before = snapshot(out)
        result = publish(game, out, "--sign", private, "--keep", "1", *(("--release-number", number) if number else ()))
        assert result.returncode == code and message in result.stdout + result.stderr, result.stderr
        assert code == 0 or snapshot(out) == before
    assert (named(out) / "SHA256SUMS").read_bytes().startswith(b"# korvan release 4294967295\n")


@pytest.mark.parametrize("names", [["a.exe"], ["Korvan.exe"], ["sub/korvan.exe", "a.dll"]])
def test_signing_refuses_a_game_without_korvan_exe(tmp_path, keys, names):
    out = tmp_path / "out"
    result = publish(make_game(tmp_path / "game", names), out, "--sign", keys / "release-key.pem")
    assert result.returncode == 1 and b'exactly "korvan.exe"' in result.stderr and b"nothing was written" in result.stderr
    assert not out.exists()


@pytest.mark.parametrize("launcher, carries", [
    (None, b"is no program whose resources can be read"), (paths.LAUNCHER_EXE, b"carries no release key"),
    (paths.THIRD_LAUNCHER_EXE, b"carries release key %s" % harness_release.key_id(paths.THIRD_KEY).encode()),
    (paths.SIGNED_LAUNCHER_EXE, None)], ids=["no program", "plain", "third key", "signing key"])
def test_signing_refuses_a_listed_launcher_of_another_key(tmp_path, launcher, carries):
    """The launcher a signed release lists, in any letter case, must carry a key
    that signs it; verify --key reports one signed by hand that does not."""
    if launcher and not os.path.exists(launcher):
        pytest.skip("not built: " + launcher)
    game, out = make_game(tmp_path / "game", ["korvan.exe"]), tmp_path / "out"
    (game / "Launcher.EXE").write_bytes(Path(launcher).read_bytes() if launcher else b"MZ" + bytes(5000))
    result = publish(game, out, "--sign", paths.OTHER_KEY, "--sign", paths.RELEASE_KEY)
    problem = b'"Launcher.EXE": %s; this release is signed with ' % carries if carries else None
    assert result.returncode == (1 if carries else 0) and (not carries or problem in result.stderr), result.stderr
    if carries:
        assert not out.exists()
        assert publish(game, out).returncode == 0
        harness_release.sign_release(named(out), 1, paths.RELEASE_KEY)
    keys = [a for k in (paths.RELEASE_KEY, paths.OTHER_KEY) for a in ("--key", harness_release.public_key_path(k))]
    result = run("verify", out, *keys)
    listed = b'listed "Launcher.EXE": %s, which does not verify this release' % carries if carries else None
    assert result.returncode == (1 if carries else 0) and (not carries or listed in result.stderr), result.stderr


@pytest.mark.parametrize("key", ["missing", "public", "garbage", "ec", "passphrase", "twice"])
def test_unusable_signing_keys_are_refused_before_writing(game, tmp_path, keys, key):
    out = tmp_path / "out"
    assert publish(game, out).returncode == 0
    path = {"public": keys / "release-key.pub.pem"}.get(key, tmp_path / "key.pem")
    if key == "garbage":
        path.write_bytes(b"-----BEGIN PRIVATE KEY-----\nnot a key\n-----END PRIVATE KEY-----\n")
    elif key == "ec":
        assert openssl("genpkey", "-algorithm", "EC", "-pkeyopt", "ec_paramgen_curve:P-256", "-out", path).returncode == 0
    elif key == "passphrase":
        assert openssl("genpkey", "-algorithm", "RSA", "-pkeyopt", "rsa_keygen_bits:2048", "-aes256",
                       "-pass", "pass:secret", "-out", path).returncode == 0
    elif key == "twice":                                 # the same key under another name
        shutil.copy(keys / "release-key.pem", path)
    before = snapshot(out)
    (game / "a.exe").write_bytes(b"a change that would be published")
    result = publish(game, out, *(("--sign", keys / "release-key.pem") if key == "twice" else ()), "--sign", path)
    assert result.returncode == 1 and b"signing key" in result.stderr and b"nothing was written" in result.stderr
    assert snapshot(out) == before


@pytest.mark.parametrize("tamper, message", [
    ("archive", b"SHA-256 is"),
    ("md5.txt", b"SHA256SUMS line for \"md5.txt\""),
    ("SHA256SUMS", b"does not verify"),
    ("other key", b"does not verify"),
    ("missing line", b"no line for \"a.exe.gz\""),
    ("extra line", b"not a file of this release"),
    ("older number", b"below 5"),
    ("number over 32 bits", b"SHA256SUMS: line 1 is not"),
    ("unsigned", b"not signed"),
    ("wrong size", b"korvan.exe.gz\": the file's size is "),
    ("no sizes", b"SHA256SUMS: line 3 is not \"# size <bytes>  <name>\""),   # as publishers before sizes wrote
])
def test_verify_key_catches_tampering(game, tmp_path, keys, tamper, message):
    out, private, public = tmp_path / "out", keys / "release-key.pem", keys / "release-key.pub.pem"
    assert publish(game, out, "--sign", private).returncode == 0
    (game / "a.exe").write_bytes(b"release two")
    assert publish(game, out, "--sign", private).returncode == 0
    folder = named(out)
    statement = (folder / "SHA256SUMS").read_bytes()
    assert run("verify", out, "--key", public, "--all").returncode == 0
    if tamper in ("archive", "md5.txt", "SHA256SUMS"):
        path = folder / ("korvan.exe.gz" if tamper == "archive" else tamper)
        data = bytearray(path.read_bytes())
        data[len(data) // 2] ^= 1
        path.unlink()                                   # not through the hard link
        path.write_bytes(bytes(data))
    elif tamper == "other key":
        assert run("keygen", tmp_path / "other").returncode == 0
        sign_again(folder, tmp_path / "other" / "release-key.pem", statement)
    elif tamper == "missing line":
        sign_again(folder, private, b"\n".join(l for l in statement.split(b"\n") if not l.endswith(b"  a.exe.gz")))
    elif tamper == "extra line":
        sign_again(folder, private, statement + b"0" * 64 + b"  evil.exe.gz\n# size 1  evil.exe.gz\n")
    elif tamper == "number over 32 bits":
        sign_again(folder, private, statement.replace(b"release 2\n", b"release 4294967296\n"))
    elif tamper == "wrong size":
        sign_again(folder, private, re.sub(rb"# size \d+  korvan.exe.gz", b"# size 1  korvan.exe.gz", statement))
    elif tamper == "no sizes":
        sign_again(folder, private, re.sub(rb"# size .*\n", b"", statement))
    elif tamper == "older number":
        older = out / "releases" / releases(out)[0]
        sign_again(older, private, (older / "SHA256SUMS").read_bytes().replace(b"release 1\n", b"release 5\n"))
    else:
        (folder / "SHA256SUMS.sig").unlink()
    result = run("verify", out, "--key", public)
    assert result.returncode == 1 and message in result.stderr, result.stderr


# Patches.

def patch_index(folder):
    """patches.txt as [(name, old MD5, old size, new MD5)], its first line checked."""
    lines = (folder / "patches.txt").read_bytes().split(b"\n")
    assert lines[0] == b"# korvan patches" and lines[-1] == b""
    return [(line[67:].split(b"  ", 1)[1], line[33:65], int(line[66:].split(b"  ")[0]), line[:32])
            for line in lines[1:-1]]


def decode_patch(tmp_path, old, patch):
    """What the zstd command line makes of patch (a path) against the old bytes."""
    (tmp_path / "old").write_bytes(old)
    decoded = tmp_path / "decoded"
    result = subprocess.run(["zstd", "-q", "-f", "-d", "--long=30", "--patch-from=%s" % (tmp_path / "old"),
                             patch, "-o", decoded], capture_output=True)
    assert result.returncode == 0, result.stderr
    return decoded.read_bytes()


def edited(data, version):
    """data with a few bytes of a build changed, in two places."""
    return data[:1000] + b"version %d" % version + data[1010:150000] + b"%04d" % version + data[150004:]


def plant_version(out, source, data, keep_archive_intact):
    """A release newer than source, without statement, whose korvan.exe is data (archive damaged unless kept intact)."""
    planted = out / "releases" / "000090-aaaaaaaaaaaa"
    shutil.copytree(source, planted)
    for path in planted.glob("SHA256SUMS*"):
        path.unlink()
    (planted / "korvan.exe.gz").unlink()
    (planted / "korvan.exe.gz").write_bytes(harness_release.gzip_bytes(data) + (b"" if keep_archive_intact else b"x"))
    lists = (planted / "md5.txt").read_bytes()
    (planted / "md5.txt").write_bytes(re.sub(rb"korvan.exe=[0-9a-f]{32}", b"korvan.exe=" + md5(data), lists))
    return planted


def md5(data):
    return hashlib.md5(data).hexdigest().encode()


@pytest.mark.parametrize("signed, patches, planted_counts", [
    (False, 3, True), (False, 3, False), (False, 1, False), (True, 3, False), (True, 2, False)])
def test_patches_come_from_the_trusted_versions_of_the_newest_releases(tmp_path, keys, signed, patches, planted_counts):
    game = make_game(tmp_path / "game", ["korvan.exe", "a.exe", "b.dll"])
    out, sign = tmp_path / "out", ("--keep", "9", *(("--sign", keys / "release-key.pem") if signed else ()))
    versions, made = [(game / "korvan.exe").read_bytes()], []
    for version in range(3):
        if version:
            versions.append(edited(versions[-1], version))
            (game / "korvan.exe").write_bytes(versions[-1])
        result = publish(game, out, "--patches", str(patches), *sign)
        assert result.returncode == 0, result.stderr
        made.append(named(out))
        if not version:
            assert not (made[0] / "patches.txt").exists() and b"patches: 0, 0 bytes" in result.stdout
    # Unsigned, an intact archive is enough; signed, only what the key signed counts.
    planted = edited(versions[-1], 9)
    plant_version(out, made[-1], planted, planted_counts)
    versions.append(edited(versions[-1], 3))
    (game / "korvan.exe").write_bytes(versions[-1])
    (game / "a.exe").write_bytes(random.Random(5).randbytes(70000))     # rewritten: a patch would save nothing
    before = snapshot(out / "releases")
    result = publish(game, out, "--patches", str(patches), *sign)
    assert result.returncode == 0, result.stderr
    folder = named(out)
    assert {k: v for k, v in snapshot(out / "releases").items() if k.parts[0] != folder.name} == before
    olds = ([planted] if planted_counts else []) + versions[1:3][::-1][:patches - 1]
    if not olds:
        assert not (folder / "patches.txt").exists() and b"patches: 0, 0 bytes" in result.stdout
        return
    index = patch_index(folder)
    assert index == sorted((b"korvan.exe", md5(old), len(old), md5(versions[-1])) for old in olds)
    archive = (folder / "korvan.exe.gz").stat().st_size
    release_of = {md5(v): r.name.encode() for v, r in zip(versions, made)}
    release_of[md5(planted)] = b"000090-aaaaaaaaaaaa"
    for old in olds:
        patch = folder / ("korvan.exe.%s.zst" % md5(old).decode())
        assert decode_patch(tmp_path, old, patch) == versions[-1] and patch.stat().st_size * 2 <= archive
        assert b"players of release %s download %d archive bytes less" % (
            release_of[md5(old)], archive - patch.stat().st_size) in result.stdout
    assert b"patches: %d, %d bytes" % (len(olds), sum(p.stat().st_size for p in folder.glob("*.zst"))) in result.stdout
    key = ("--key", keys / "release-key.pub.pem") if signed else ()
    assert run("verify", out, *key).returncode == 0
    if signed:
        sums = (folder / "SHA256SUMS").read_bytes()
        assert b"  patches.txt\n" in sums and sums.count(b".zst\n# size ") == len(olds)
    # Published again: unchanged. Without --patches, a change gets no index.
    before = snapshot(out)
    assert b"unchanged, nothing written" in publish(game, out, "--patches", str(patches), *sign).stdout
    assert snapshot(out) == before
    (game / "korvan.exe").write_bytes(edited(versions[-1], 4))
    assert publish(game, out, *sign).returncode == 0 and not (named(out) / "patches.txt").exists()


def other_frame(tmp_path, data):
    """A zstd frame of data that needs no older version."""
    (tmp_path / "plain").write_bytes(data)
    return subprocess.run(["zstd", "-q", "-c", tmp_path / "plain"], capture_output=True, check=True).stdout


@pytest.mark.parametrize("damage, with_key, message", [
    ("flip", False, b"does not decode against the version of release"),
    ("other frame", False, b"decodes to MD5"),
    ("missing", False, b".zst\": missing"),
    ("index", False, b"patches.txt: line 2"),
    ("index newer", False, b"the list gives"),
    ("flip", True, b".zst\": the file's SHA-256 is"),
    ("unsigned line", True, b"SHA256SUMS has no line for \"korvan.exe."),
    ("unsigned index", True, b"SHA256SUMS has no line for \"patches.txt\""),
])
def test_verify_catches_damaged_patches(tmp_path, keys, damage, with_key, message):
    game = make_game(tmp_path / "game", ["korvan.exe", "a.dll"])
    out, private = tmp_path / "out", keys / "release-key.pem"
    assert publish(game, out, "--sign", private).returncode == 0
    (game / "korvan.exe").write_bytes(edited((game / "korvan.exe").read_bytes(), 1))
    assert publish(game, out, "--sign", private, "--patches", "1").returncode == 0
    folder = named(out)
    [patch] = folder.glob("*.zst")
    key = ("--key", keys / "release-key.pub.pem") if with_key else ()
    assert run("verify", out, *key).returncode == 0
    statement, index = (folder / "SHA256SUMS").read_bytes(), folder / "patches.txt"
    if damage == "flip":
        harness_release.change_one_byte(patch, len(patch.read_bytes()) // 2)
    elif damage == "other frame":
        patch.write_bytes(other_frame(tmp_path, b"not the new korvan.exe"))
    elif damage == "missing":
        patch.unlink()
    elif damage == "index":
        index.write_bytes(index.read_bytes().replace(b"  korvan.exe", b" korvan.exe"))
    elif damage == "index newer":
        index.write_bytes(b"# korvan patches\n" + b"0" * 32 + index.read_bytes()[49:])
    else:
        name = b"patches.txt" if damage == "unsigned index" else patch.name.encode()
        sign_again(folder, private, b"".join(l for l in statement.splitlines(True) if not l.endswith(b"  " + name + b"\n")))
    result = run("verify", out, *key)
    assert result.returncode == 1 and message in result.stderr, result.stderr
# Releases signed by more than one key.

def key_id(public):
    der = openssl("pkey", "-pubin", "-in", public, "-outform", "DER").stdout
    return hashlib.sha256(der).hexdigest()[:16]


@pytest.fixture
def two_keys(tmp_path, made_keys, keys):
    """(private, public) of two keys."""
    return [(k / "release-key.pem", k / "release-key.pub.pem") for k in (keys, copied_keys(made_keys, tmp_path, "keys2"))]


def test_each_key_signs_the_release(game, tmp_path, two_keys):
    out, [(k1, p1), (k2, p2)] = tmp_path / "out", two_keys
    assert publish(game, out, "--sign", k1, "--sign", k2).returncode == 0
    folder = named(out)
    own = ["SHA256SUMS.%s.sig" % key_id(p) for p in (p1, p2)]
    assert sorted(p.name for p in folder.glob("SHA256SUMS*")) == sorted(["SHA256SUMS", "SHA256SUMS.sig"] + own)
    for public, name in zip((p1, p2), own):
        assert openssl("dgst", "-sha256", "-verify", public, "-signature", name, "SHA256SUMS",
                       cwd=folder).returncode == 0
    assert (folder / "SHA256SUMS.sig").read_bytes() == (folder / own[0]).read_bytes()   # the first key's
    assert run("verify", out, "--key", p1, "--key", p2).returncode == 0
    assert b"unchanged" in publish(game, out, "--sign", k1, "--sign", k2).stdout
    assert b"unchanged" not in publish(game, out, "--sign", k2).stdout       # key 2 alone: a release of its own


def test_numbering_across_keys(game, tmp_path, two_keys):
    out = tmp_path / "out"
    for step, (given, asked, expected) in enumerate([
            ([0], "5", 5),           # key 1 alone
            ([1, 0], None, 6),       # above 5, which key 1 signed
            ([0], "9", 9),
            ([1], None, 7),          # above 6, the highest that key 2 signed; 9 is key 1's alone
            ([0, 1], None, 10),
            ([1], None, 11)]):       # key 2 signed 10 through its own file alone
        (game / "a.exe").write_bytes(b"step %d" % step)
        signs = [a for i in given for a in ("--sign", two_keys[i][0])]
        result = publish(game, out, "--keep", "6", *signs, *(("--release-number", asked) if asked else ()))
        assert result.returncode == 0, result.stderr
        assert (named(out) / "SHA256SUMS").read_bytes().startswith(b"# korvan release %d\n" % expected)
    assert b"%d reused" % (len(GAME_FILES) - 1) in result.stdout    # from release 10


@pytest.mark.parametrize("tamper, message", [
    ("missing", b"SHA256SUMS.sig: the signature does not verify"),   # key 2 falls back to key 1's
    ("wrong", b".sig: the signature does not verify with key"),
    ("first", b"SHA256SUMS.sig: does not verify with any key given"),
    ("copy", b"SHA256SUMS.sig: does not verify with any key given"),   # the same bytes as a planted key file
])
def test_verify_checks_each_key(game, tmp_path, two_keys, tamper, message):
    out, [(k1, p1), (k2, p2)] = tmp_path / "out", two_keys
    assert publish(game, out, "--sign", k1, "--sign", k2).returncode == 0
    folder, own = named(out), "SHA256SUMS.%s.sig" % key_id(p2)
    if tamper == "missing":
        (folder / own).unlink()
    elif tamper == "wrong":
        shutil.copy(folder / "SHA256SUMS.sig", folder / own)
    elif tamper == "copy":
        for name in ("SHA256SUMS.sig", "SHA256SUMS.0123456789abcdef.sig"):
            (folder / name).unlink(missing_ok=True)
            (folder / name).write_bytes(b"\0" * 256)
    else:                                                # what launchers without key ids read
        assert run("keygen", tmp_path / "third").returncode == 0
        sign_again(folder, tmp_path / "third" / "release-key.pem", (folder / "SHA256SUMS").read_bytes())
    result = run("verify", out, "--key", p1, "--key", p2)
    assert result.returncode == 1 and message in result.stderr, result.stderr
    assert run("verify", out, "--key", p1).returncode == (0 if tamper in ("missing", "wrong") else 1)   # key 1's intact
