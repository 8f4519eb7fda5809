"""Fixtures of the end-to-end suite; the pieces live in harness/."""
import os
import sys

import pytest

sys.path.insert(0, os.path.dirname(__file__))

from harness import paths  # noqa: E402
from stage import netns  # noqa: E402
from harness.fault_server import FaultServer  # noqa: E402
from harness.haproxy import HAProxy, free_port  # noqa: E402
from harness.nginx import Nginx, resinfo_redirect  # noqa: E402
from harness.scenario import Scenario  # noqa: E402
from harness.udp_log import UdpLogListener  # noqa: E402
from harness.wine import WineDesktop  # noqa: E402


def pytest_configure(config):
    config.addinivalue_line("markers", "builds: the case builds a tree of its own, minutes of both cores")


def pytest_collection_modifyitems(items):
    """The cases that build run first: started last, one of them would be the run's whole tail."""
    items.sort(key=lambda item: item.get_closest_marker("builds") is None)


def need(path):
    if not os.path.exists(path):
        pytest.skip("not built: " + os.path.relpath(path, paths.TOP))


@pytest.fixture(scope="session", autouse=True)
def private_network():
    """Each test process (each xdist worker) in a network of its own, entered
    before any server, thread or Wine program starts: 127.0.0.1:47080 and UDP
    514 are its own, whatever runs beside it. Returns the network it left."""
    return netns.enter_private_network()


@pytest.fixture(scope="session")
def desktop(tmp_path_factory):
    """A display and Wine prefix of the test process's own: a copy of the prepared
    prefix (WINEPREFIX, else build/win64/wineprefix) and an Xvfb, in its network."""
    need(paths.PROBE_EXE)
    d = WineDesktop(private=str(tmp_path_factory.mktemp("desktop"))).start()
    yield d
    d.stop()


@pytest.fixture(scope="session")
def web(tmp_path_factory):
    """nginx on 127.0.0.1:47080 serving a web root of its own."""
    base = tmp_path_factory.mktemp("web")
    os.makedirs(base / "www" / "1")
    server = Nginx(root=str(base / "www"), prefix=str(base / "nginx")).start()
    yield server
    server.stop()


@pytest.fixture
def udp_log():
    """The log listener on UDP 127.0.0.1:514, for one test; it keeps only the
    datagrams of the test's own launcher runs (see Scenario.start)."""
    listener = UdpLogListener(runs=[]).start()
    yield listener
    listener.stop()


@pytest.fixture
def fault_server():
    """Makes loopback fault servers that are stopped after the test."""
    servers = []

    def make(**kwargs):
        s = FaultServer(**kwargs).start()
        servers.append(s)
        return s
    yield make
    for s in servers:
        s.stop()


@pytest.fixture
def haproxy(web, tmp_path):
    """Makes HAProxy on the web server's port, with nginx moved behind it and its
    resource-information text redirected, and a front for each further server
    port given. Stopped after the test, nginx back on its port."""
    proxies = []

    def make(*ports):
        web.move(free_port(), [resinfo_redirect()])
        fronts = [(web.port, web.listen_port)] + [(free_port(), p) for p in ports]
        proxies.append(HAProxy(str(tmp_path / "haproxy"), fronts))
        return proxies[-1].start()
    yield make
    for p in proxies:
        p.stop()
    if web.listen_port != web.port:
        web.move(web.port)


@pytest.fixture
def scenario(tmp_path, desktop, web, udp_log):
    """A launcher scenario; kills its processes and removes what it made."""
    need(paths.LAUNCHER_EXE)
    need(paths.FAKE_KORVAN_EXE)
    need(paths.PUBLISH_TOOL)
    s = Scenario(str(tmp_path), desktop, web, udp_log)
    yield s
    s.close()
