"""The README's main job: scripts/demo.py's first run from an empty player's folder,
then --new-release. It uses nginx on 47080 and UDP 514, as the end-to-end suite
does, each in a network of its own (conftest.py). The builds are scripts/test.sh's."""
import os
import re
import subprocess

TOP = os.path.abspath(os.path.join(os.path.dirname(__file__), "..", ".."))
SCREENSHOT = os.path.join(TOP, "build", "demo", "launcher-window.png")
COMMAND_LINE = '-world Sakura -user "demo player"'


def run_demo(env, *options):
    """Runs the demo and returns its output, once it has started the game."""
    done = subprocess.run(["/usr/bin/python3", os.path.join(TOP, "scripts", "demo.py"), *options],
                          cwd=TOP, env=env, stdout=subprocess.PIPE, stderr=subprocess.STDOUT, timeout=600)
    out = done.stdout.decode(errors="replace")
    assert done.returncode == 0, out
    return out


def folder_after(out):
    """The player's files and their state, as the demo shows them after the run."""
    section = out.split("== The game folder after the run\n", 1)[1].split("\n\n", 1)[0]
    return dict(re.findall(r"^   (\S+\.(?:exe|dll)) +(.+)$", section, re.M))


def check_run(out, release, files, downloaded):
    """Every listed file is current, the archives fetched are those of the files
    that were not, and the game got the player's command line."""
    assert folder_after(out) == {name: "current" for name in files}, out
    assert set(re.findall(r"GET /releases/\S+/(\S+)\.gz HTTP/1\.0  200", out)) == set(downloaded), out
    assert 'its window shows the command line  "korvan.exe" ' + COMMAND_LINE in out, out
    # The release number is recorded under the key's id as soon as its list is accepted, the launcher's path at the end.
    assert re.search(r"config\.ini: \[STATUS\]\\r\\nRELEASE\.[0-9a-f]{16}=%d\\r\\nLAUNCHER=" % release, out), out
    assert os.path.getsize(SCREENSHOT) > 0


def test_first_run_updates_an_empty_folder_and_starts_the_game(demo_env):
    out = run_demo(demo_env, "--fresh")
    assert "publishes release 1" in out and "Verified OK" in out, out
    files = ["engine.dll", "korvan.exe", "patcher.exe", "sound.dll"]
    check_run(out, 2, files, downloaded=files)   # the full launcher installs numbers from 2 on


def test_new_release_brings_the_changed_and_added_files(demo_env):
    out = run_demo(demo_env, "--new-release")
    assert "publishes release 2" in out, out
    check_run(out, 3, ["engine.dll", "korvan.exe", "maps.dll", "patcher.exe", "sound.dll"],
              downloaded=["sound.dll", "maps.dll"])
    # The engine's small change arrives as a patch, a fraction of its archive.
    assert re.search(r"GET /releases/\S+/engine\.dll\.[0-9a-f]{32}\.zst HTTP/1\.0  200", out), out
    fetched, without = map(int, re.search(r"Downloaded (\d+) bytes .* without patches: (\d+) bytes", out).groups())
    assert fetched * 2 < without, out
