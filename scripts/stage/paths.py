"""Where things are: the checkout, the builds, the Wine loader, the maker's web server."""
import os

TOP = os.path.abspath(os.path.join(os.path.dirname(__file__), "..", ".."))
WIN64 = os.path.join(TOP, "build", "win64")
NATIVE = os.path.join(TOP, "build", "native")

WINE = "/usr/lib/wine/wine64"
WINESERVER = "/usr/lib/wine/wineserver"

PUBLISH_TOOL = os.path.join(NATIVE, "publish", "korvan-publish")
# The demo's game, built beside launcher.exe (demo/sample_game.cpp).
SAMPLE_GAME_EXE = os.path.join(WIN64, "sample_game.exe")
# The x86_64 launcher built with the test release key (cmake/windows.cmake).
SIGNED_LAUNCHER_EXE = os.path.join(WIN64, "launcher-signed.exe")
# The launcher with every build option: the test release key and the lowest
# release number 2.
FULL_LAUNCHER_EXE = os.path.join(WIN64, "launcher-full.exe")
FULL_MIN_RELEASE = 2
# The same, trusting the other test key instead: the launcher a key rotation ships.
FULL_OTHER_LAUNCHER_EXE = os.path.join(WIN64, "launcher-full-other.exe")
# The plain launcher downloading 4 files at once (KORVAN_CONNECTIONS).
CONNECTIONS_LAUNCHER_EXE = os.path.join(WIN64, "launcher-connections.exe")
# The signed launcher of a third key, which no test release is signed with.
THIRD_LAUNCHER_EXE = os.path.join(WIN64, "launcher-third.exe")
RELEASE_KEY = os.path.join(TOP, "build", "keys", "release-key.pem")
OTHER_KEY = os.path.join(TOP, "build", "keys", "other-key.pem")   # only the rotation's launcher trusts it
THIRD_KEY = os.path.join(TOP, "build", "keys", "third-key.pem")
# The maker's nginx configuration, shipped with korvan-publish.
RELEASE_CONF = os.path.join(TOP, "publish", "nginx", "korvan-release.conf")
# The same for Varnish as a CDN's edge.
RELEASE_VCL = os.path.join(TOP, "publish", "varnish", "korvan-release.vcl")

# The x86_64 launchers are built for this web server (scripts/common.sh).
SERVER_HOST = "localhost"
SERVER_PORT = 47080
RESINFO_PATH = "/1/resinfo-release130.txt"


def windows_path(unix_path):
    """Returns the path as Wine programs see it through drive Z:."""
    return "Z:" + os.path.abspath(unix_path).replace("/", "\\")
