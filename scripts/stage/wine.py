"""The player's side under Wine: the X display and prefix, a player's game
folder, Windows programs run from it, and screenshots."""
import os
import select
import shutil
import subprocess
import time

from . import paths
from .processes import RUN_PROGRAMS, RUN_VARIABLE, kill_processes_with_token, new_token


class WineDesktop:
    """The X display and Wine prefix that every Wine program of a run uses.

    DISPLAY and WINEPREFIX from the environment are honoured (scripts/test.sh
    and scripts/demo.sh set both). Without DISPLAY a private Xvfb is started,
    and the prefix's wineserver is restarted so that it binds to that display;
    both are ended by stop().

    With private, a folder, the desktop is the run's own: the prepared prefix
    (WINEPREFIX, else build/win64/wineprefix) is copied into it and a private
    Xvfb started, whatever DISPLAY says; stop() removes both. Started in a
    network of its own (stage.netns), its display and wineserver, which makes
    every socket of its programs, are in that network."""

    def __init__(self, private=None):
        self.prepared = os.environ.get("WINEPREFIX") or os.path.join(paths.WIN64, "wineprefix")
        self.private = private
        self.display = None if private else os.environ.get("DISPLAY")
        self.prefix = os.path.join(private, "wineprefix") if private else self.prepared
        self.xvfb = None
        self.keeper = None

    def start(self):
        if self.private and os.path.exists(os.path.join(self.prepared, "system.reg")):
            copy_prefix(self.prepared, self.prefix)
        if not self.display:
            self._start_xvfb()
            self._wineserver_kill()
        if not os.path.exists(os.path.join(self.prefix, "system.reg")):
            subprocess.run([paths.WINE, "wineboot", "-i"], env=self.env(), stdout=subprocess.DEVNULL,
                           stderr=subprocess.DEVNULL, timeout=300)
            subprocess.run([paths.WINESERVER, "-w"], env=self.env(), timeout=300)
        self.warm_up()
        if self.private:
            self._keep_warm()
        return self

    def warm_up(self):
        """Starts the prefix's wineserver and services now rather than with the first program."""
        subprocess.run([paths.WINE, "wineboot"], env=self.env(), stdout=subprocess.DEVNULL,
                       stderr=subprocess.DEVNULL, stdin=subprocess.DEVNULL, timeout=300)

    def _start_xvfb(self):
        """Starts Xvfb on a free display number, which it picks itself (a display's
        socket file is bound by one server only) and writes to a pipe once it
        takes connections."""
        read_end, write_end = os.pipe()
        xvfb = subprocess.Popen(["Xvfb", "-displayfd", str(write_end), "-screen", "0", "1024x768x24",
                                 "-nolisten", "tcp"], pass_fds=(write_end,), stdin=subprocess.DEVNULL,
                                stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        os.close(write_end)
        try:
            number = read_line(read_end, 20)
        finally:
            os.close(read_end)
        if not number.strip().isdigit():
            xvfb.kill()
            xvfb.wait()
            raise RuntimeError("no X display could be started")
        self.xvfb, self.display = xvfb, ":" + number.strip()

    def _keep_warm(self):
        """Starts cmd.exe, which waits on its input until stop(). Wine ends the prefix's
        services (explorer.exe, services.exe, ...) whenever no program of it runs, and the
        next program starts them again: a second or two, against a tenth of one."""
        self.keeper = subprocess.Popen([paths.WINE, "cmd"], env=self.env(), stdin=subprocess.PIPE,
                                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)

    def _wineserver_kill(self):
        subprocess.run([paths.WINESERVER, "-k"], env=self.env(), stdout=subprocess.DEVNULL,
                       stderr=subprocess.DEVNULL, timeout=60)

    def stop(self):
        if self.keeper is not None:
            self.keeper.stdin.close()
            self.keeper.kill()
            self.keeper.wait(30)
            self.keeper = None
        if self.xvfb is not None:
            self._wineserver_kill()
            self.xvfb.terminate()
            self.xvfb.wait(10)
            self.xvfb = None
        if self.private:
            shutil.rmtree(self.prefix, ignore_errors=True)

    def env(self, **extra):
        env = dict(os.environ)
        env.update({"WINEPREFIX": self.prefix, "WINEDEBUG": "-all", "LC_ALL": "ja_JP.UTF-8"})
        if self.display:
            env["DISPLAY"] = self.display
        env.update(extra)
        return env

    @property
    def drive_c(self):
        return os.path.join(self.prefix, "drive_c")

    def local_app_data(self):
        """The folder that CSIDL_LOCAL_APPDATA names inside the prefix."""
        return os.path.join(self.drive_c, "users", "root", "AppData", "Local")

    def temp_dir(self):
        """The folder that GetTempPathA names inside the prefix."""
        return os.path.join(self.drive_c, "users", "root", "Temp")

    def screenshot(self, path):
        """Writes a PNG of the whole display. Returns True when it was written."""
        os.makedirs(os.path.dirname(os.path.abspath(path)), exist_ok=True)
        xwd = subprocess.run(["xwd", "-root", "-silent", "-display", self.display], capture_output=True, timeout=60)
        if xwd.returncode != 0:
            return False
        done = subprocess.run(["convert", "xwd:-", path], input=xwd.stdout, capture_output=True, timeout=60)
        return done.returncode == 0 and os.path.exists(path)


def copy_prefix(source, target):
    """Copies a prepared Wine prefix, where wineboot from scratch takes a minute.
    The files Wine installed below drive_c/windows (630 MB of programs and
    libraries, which it only reads) become hard links; its .ini files, the
    registry and the players' folders are copied. Debian's file "wineserver",
    which names the server's folder in /tmp, is left for the copy's own server."""
    windows = os.path.join(source, "drive_c", "windows") + os.sep

    def copy(src, dst):
        if src.startswith(windows) and not src.lower().endswith(".ini"):
            try:
                return os.link(src, dst)
            except OSError:
                pass   # another file system: copied
        shutil.copy2(src, dst)
    shutil.copytree(source, target, symlinks=True, copy_function=copy,
                    ignore=lambda folder, names: ["wineserver"] if folder == source else [])


def read_line(fd, timeout):
    """Reads from fd until a line end, its end or timeout seconds. Returns the text read."""
    deadline = time.monotonic() + timeout
    data = b""
    while not data.endswith(b"\n"):
        left = deadline - time.monotonic()
        if left <= 0 or not select.select([fd], [], [], left)[0]:
            break
        chunk = os.read(fd, 64)
        if not chunk:
            break
        data += chunk
    return data.decode(errors="replace")


class PlayerFolder:
    """A player's game folder root/name with launcher.exe (a copy of launcher)
    and, if wanted, a config.ini. reuse keeps an existing folder as it is, with
    a fresh launcher.exe."""

    def __init__(self, root, name, launcher, config_ini=True, reuse=False):
        self.path = os.path.join(root, name)
        os.makedirs(self.path, exist_ok=reuse)
        if os.path.exists(launcher):
            shutil.copy(launcher, os.path.join(self.path, "launcher.exe"))
        if config_ini and not self.exists("config.ini"):
            self.write("config.ini", b"")

    @property
    def launcher(self):
        return os.path.join(self.path, "launcher.exe")

    def file(self, name):
        return os.path.join(os.fsencode(self.path), os.fsencode(name) if isinstance(name, str) else name)

    def write(self, name, data):
        path = self.file(name)
        os.makedirs(os.path.dirname(path), exist_ok=True)
        with open(path, "wb") as f:
            f.write(data)

    def read(self, name):
        with open(self.file(name), "rb") as f:
            return f.read()

    def exists(self, name):
        return os.path.exists(self.file(name))


class WineRun:
    """One Windows program started under Wine with a list of arguments (Wine
    joins them into the command line, quoting those with spaces). It and the
    programs it starts carry the run's token (stage.processes)."""

    def __init__(self, desktop, program, args=(), cwd=None):
        self.token = new_token()
        self.process = subprocess.Popen([paths.WINE, program, *args], cwd=cwd or os.path.dirname(program),
                                        env=desktop.env(**{RUN_VARIABLE: self.token}), stdout=subprocess.DEVNULL,
                                        stderr=subprocess.DEVNULL, stdin=subprocess.DEVNULL)

    @property
    def pid(self):
        """The process id of the program itself (Wine runs it in the process it was started as)."""
        return self.process.pid

    def running(self):
        return self.process.poll() is None

    def wait(self, timeout):
        """Waits for the program to end. Returns its exit status, or None while it still runs."""
        try:
            return self.process.wait(timeout)
        except subprocess.TimeoutExpired:
            return None

    def kill(self, programs=RUN_PROGRAMS):
        """Ends the program and the programs it started, whatever state they are in."""
        kill_processes_with_token(self.token, programs)
        if self.process.poll() is None:
            self.process.kill()
        self.process.wait(30)
