"""Releases pushed to OpenStack Swift with korvan-publish push, and launchers
that update from it: straight from the store, and through Varnish with the
shipped configuration as the CDN's edge. The edge takes the launchers' port
from the suite's nginx for the module, and always serves the
resource-information text; the release files come from the base URL."""
import os
import subprocess
import urllib.error
import urllib.request

import pytest

from harness import paths
from harness.polling import wait_until
from harness.release import md5_text, named_release, publish, read_published, sample_bytes, write_files
from harness.store import push, push_command, rclone_child
from stage.swift import PORTS, Swift
from stage.varnish import Varnish, release_vcl

CONTAINER = "cdn"
IMMUTABLE = "public, max-age=31536000, immutable"
# The store and the edge start once per module: its cases stay on one worker.
pytestmark = pytest.mark.xdist_group("object_store")


@pytest.fixture(scope="module")
def swift(tmp_path_factory):
    for tool in ("swift-proxy-server", "rclone", "varnishd", "memcached"):
        if not any(os.path.exists(os.path.join(d, tool)) for d in ("/usr/bin", "/usr/sbin")):
            pytest.skip("not installed: %s (scripts/install-deps.sh)" % tool)
    store = Swift(str(tmp_path_factory.mktemp("swift"))).start()
    store.make_public(CONTAINER)
    yield store
    store.stop()


@pytest.fixture(scope="module")
def edge(swift, web, tmp_path_factory):
    """Varnish on the launchers' port in front of the container; nginx gets the port back afterwards."""
    web.stop()
    cache = Varnish(str(tmp_path_factory.mktemp("varnish")), paths.SERVER_PORT, PORTS["proxy"],
                    Swift.container_path(CONTAINER)).start()
    yield cache
    cache.stop()
    web.start()


def env_for(swift, **extra):
    return dict(os.environ, RCLONE_CONFIG=os.devnull, **swift.rclone_env(), **extra)


def get(url):
    """Returns (status, headers with lower-case names, body) of a GET."""
    request = urllib.request.Request(url, headers={"Accept-Encoding": "gzip, deflate"})
    try:
        with urllib.request.urlopen(request, timeout=30) as answer:
            return answer.status, {k.lower(): v for k, v in answer.headers.items()}, answer.read()
    except urllib.error.HTTPError as e:
        return e.code, {k.lower(): v for k, v in e.headers.items()}, e.read()


def edge_url(path="/1/resinfo-release130.txt"):
    return "http://127.0.0.1:%d%s" % (paths.SERVER_PORT, path)


def wait_for_text(url, text, timeout=20):
    """Waits until url serves text (an edge keeps the old one for a moment)."""
    wait_until(lambda: get(url)[2] == text, timeout, "%s to serve the new text" % url, interval=0.2)


def publish_and_push(swift, game_dir, out, files, base_url, remote, extra=()):
    """Publishes files into out and pushes it. Returns the release folder."""
    write_files(str(game_dir), files)
    publish(str(game_dir), str(out), base_url, extra=extra)
    done = push(out, remote, env=env_for(swift))
    assert done.returncode == 0, done.stderr
    return named_release(str(out))[1]


def test_the_shipped_configuration_compiles_as_shipped_and_for_each_origin(tmp_path):
    if not os.path.exists("/usr/sbin/varnishd"):
        pytest.skip("not installed: varnishd")
    for name, text in [("shipped", None), ("nginx", release_vcl(paths.SERVER_PORT)),
                       ("swift", release_vcl(PORTS["proxy"], Swift.container_path(CONTAINER)))]:
        path = paths.RELEASE_VCL if text is None else str(tmp_path / (name + ".vcl"))
        if text is not None:
            with open(path, "w") as f:
                f.write(text)
        done = subprocess.run(["/usr/sbin/varnishd", "-j", "none", "-C", "-f", path], capture_output=True, timeout=120)
        assert done.returncode == 0, (name, done.stderr[-2000:])


OLD = sample_bytes("store-a", 400000)
NEW = OLD[:1000] + b"a small change" + OLD[1014:300000] + b"and another" + OLD[300011:]


@pytest.mark.parametrize("launcher", ["plain", "full"])
@pytest.mark.parametrize("through", ["swift", "varnish"])
def test_a_launcher_updates_from_the_store(scenario, swift, edge, launcher, through):
    """Release 1 is on the player's disk; release 2 is pushed signed, with patches. The full build takes
    a.exe by patch, resumes b.exe (206) and fetches c.exe again after a 416 for a partial as long as
    the archive. Through the edge, the store serves each file once at most."""
    full = launcher == "full"
    if full and not os.path.exists(paths.FULL_LAUNCHER_EXE):
        pytest.skip("not built: build/win64-full/launcher.exe")
    with open(paths.FAKE_KORVAN_EXE, "rb") as f:
        game = f.read()
    base = swift.public_url(CONTAINER) if through == "swift" else "http://localhost:%d/" % paths.SERVER_PORT
    remote = "store:" + CONTAINER
    root = scenario.root
    sign = ("--sign", paths.RELEASE_KEY)
    old = {"korvan.exe": game, "a.exe": OLD, "b.exe": sample_bytes("store-b1", 300000),
           "c.exe": sample_bytes("store-c1", 200000)}
    new = dict(old, **{"a.exe": NEW, "b.exe": sample_bytes("store-b2", 300000), "c.exe": sample_bytes("store-c2", 200000)})
    publish_and_push(swift, os.path.join(root, "game"), os.path.join(root, "out"), old, base, remote,
                     extra=sign + ("--release-number", str(paths.FULL_MIN_RELEASE)))
    folder = publish_and_push(swift, os.path.join(root, "game"), os.path.join(root, "out"), new, base, remote,
                              extra=sign + ("--patches", "3"))
    release_path = "/releases/%s/" % os.path.basename(folder)
    with open(os.path.join(root, "out", "1", "resinfo-release130.txt"), "rb") as f:
        wait_for_text(edge_url(), f.read())

    player = scenario.game_folder({n: d for n, d in old.items() if n != "korvan.exe"},
                                  launcher=paths.FULL_LAUNCHER_EXE if full else paths.LAUNCHER_EXE)
    archives = {n: read_published(folder, n + ".gz") for n in ("b.exe", "c.exe")}
    if full:
        partial = "launcher-partial/%s.part"
        player.write(partial % md5_text(b"b.exe=" + md5_text(new["b.exe"]).encode()),
                     archives["b.exe"][:len(archives["b.exe"]) // 2])
        player.write(partial % md5_text(b"c.exe=" + md5_text(new["c.exe"]).encode()), bytes(len(archives["c.exe"])))
    store_mark, edge_mark = len(swift.requests()), len(edge.requests())
    run = scenario.start(player)
    wait_until(player.record, 90, "the game to start")
    for name, data in new.items():
        assert player.read(name) == data, name
    assert run.msgboxes() == []
    assert run.close() and run.wait(30) == 0

    served = edge.requests()[edge_mark:] if through == "varnish" else [
        {"status": status, "path": path} for _, path, _, status in swift.requests()[store_mark:]]
    prefix = Swift.container_path(CONTAINER) if through == "swift" else ""
    statuses = {n: [r["status"] for r in served if r["path"] == prefix + release_path + n]
                for n in ("a.exe.gz", "b.exe.gz", "c.exe.gz")}
    patches = [r["path"] for r in served if r["path"].endswith(".zst")]
    if full:
        assert statuses == {"a.exe.gz": [], "b.exe.gz": [206], "c.exe.gz": [416, 200]}
        assert len(patches) == 1 and patches[0].startswith(prefix + release_path + "a.exe.")
    else:
        assert statuses == {"a.exe.gz": [200], "b.exe.gz": [200], "c.exe.gz": [200]} and patches == []
    if through == "varnish":
        origin = [path for method, path, _, _ in swift.requests()[store_mark:] if method == "GET"]
        assert len(origin) == len(set(origin)), origin


def test_a_cut_push_leaves_the_old_release_named_and_the_next_completes_it(tmp_path, swift, edge):
    """rclone killed amid the release files: the store and the edge go on naming release 1, and only
    whole files are there. The next push (with --prune) uploads only what is missing, names release 2
    and removes release 1; one more push uploads nothing."""
    container = "cut"
    swift.make_public(container)
    remote, base = "store:" + container, swift.public_url(container)
    out, game = tmp_path / "out", tmp_path / "game"
    publish_and_push(swift, game, out, {"korvan.exe": b"MZ one"}, base, remote)
    first_text = (out / "1" / "resinfo-release130.txt").read_bytes()
    files = {"korvan.exe": b"MZ two"}
    files.update({"part%02d.exe" % i: os.urandom(300000) for i in range(12)})
    write_files(str(game), files)
    publish(str(game), str(out), base, extra=("--keep", "1"))
    second = os.path.basename(os.path.dirname((out / "1" / "resinfo-release130.txt").read_text()))
    uploads = ["releases/%s/%s.gz" % (second, n) for n in files] + ["releases/%s/md5.txt" % second]

    mark = len(swift.requests())
    pushing = subprocess.Popen(push_command(out, remote), stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                               env=env_for(swift, RCLONE_BWLIMIT="1M", RCLONE_TRANSFERS="1"))
    rclone = rclone_child(pushing.pid)
    wait_until(lambda: any(n in uploads for n in swift.objects(container)), 60, "a first upload", interval=0.05)
    os.kill(rclone, 9)
    _, err = pushing.communicate(timeout=60)
    assert pushing.returncode == 2 and b"rclone was ended by signal 9" in err, err
    there = [n for n in swift.objects(container) if n in uploads]
    assert 0 < len(there) < len(uploads)
    assert get(base + "1/resinfo-release130.txt")[2] == first_text
    for name in there:
        assert get(base + name)[2] == (out / name).read_bytes()

    done = push(out, remote, "--prune", env=env_for(swift))
    assert done.returncode == 0, done.stderr
    assert sorted(n for n in swift.objects(container) if n.startswith("releases/")) == sorted(uploads)
    status, headers, text = get(base + "1/resinfo-release130.txt")
    assert (status, text, headers["cache-control"], headers["content-type"]) == (
        200, (out / "1" / "resinfo-release130.txt").read_bytes(), "no-cache", "text/plain")
    status, headers, body = get(base + uploads[0])
    assert (status, body, headers["cache-control"], headers["content-type"]) == (
        200, (out / uploads[0]).read_bytes(), IMMUTABLE, "application/octet-stream")
    puts = [path for method, path, _, status in swift.requests()[mark:] if method == "PUT" and status == 201]
    assert len(puts) == len(set(puts)) == len(uploads) + 1, puts

    mark = len(swift.requests())
    again = push(out, remote, env=env_for(swift))
    assert again.returncode == 0, again.stderr
    objects = Swift.container_path(container) + "/"
    assert [r for r in swift.requests()[mark:] if r[0] not in ("GET", "HEAD") and r[1].startswith(objects)] == []
