"""The demo's runs in a network and on a desktop of their own, as each process
of the end-to-end suite has: its nginx on 47080 and UDP 514 meet no other run."""
import os
import sys

import pytest

sys.path.insert(0, os.path.abspath(os.path.join(os.path.dirname(__file__), "..", "..", "scripts")))

from stage import netns  # noqa: E402
from stage.wine import WineDesktop  # noqa: E402


@pytest.fixture(scope="session")
def demo_env(tmp_path_factory):
    """The environment for scripts/demo.py: a private network entered first, then a
    copy of the prepared prefix and an Xvfb started in it (DISPLAY, WINEPREFIX)."""
    netns.enter_private_network()
    desktop = WineDesktop(private=str(tmp_path_factory.mktemp("desktop"))).start()
    yield dict(os.environ, DISPLAY=desktop.display, WINEPREFIX=desktop.prefix)
    desktop.stop()
