"""A network of one's own: a new network namespace with only loopback, up. In it
nginx on 127.0.0.1:47080, the log listener on UDP 514, the fault servers and
the wineserver, which makes every socket of its prefix, meet no other test run
on the machine. Needs root (CAP_SYS_ADMIN), as the suite's port 514 does."""
import ctypes
import fcntl
import os
import socket
import struct

CLONE_NEWNET = 0x40000000
SIOCGIFFLAGS = 0x8913
SIOCSIFFLAGS = 0x8914
IFF_UP = 0x1


def bring_loopback_up():
    """Sets the flag IFF_UP of "lo" in the calling thread's network, as `ip link set lo up` does."""
    with socket.socket(socket.AF_INET, socket.SOCK_DGRAM) as sock:
        request = struct.pack("16sH14x", b"lo", 0)
        flags = struct.unpack("16sH14x", fcntl.ioctl(sock, SIOCGIFFLAGS, request))[1]
        fcntl.ioctl(sock, SIOCSIFFLAGS, struct.pack("16sH14x", b"lo", flags | IFF_UP))


def enter_private_network():
    """Moves the calling thread into a new network namespace with loopback up.
    Threads and processes it starts afterwards are in it too; threads started
    before stay where they were. Returns the identity of the network it left
    (network_of). Raises OSError when the kernel refuses."""
    left = network_of()
    libc = ctypes.CDLL(None, use_errno=True)
    if libc.unshare(CLONE_NEWNET) != 0:
        error = ctypes.get_errno()
        raise OSError(error, "unshare(CLONE_NEWNET): %s (a private network needs root)" % os.strerror(error))
    bring_loopback_up()
    return left


def network_of(pid="thread-self"):
    """Returns the identity of the network namespace of a process (default: the calling thread),
    as the link /proc/PID/ns/net reads ("net:[4026531992]")."""
    return os.readlink("/proc/%s/ns/net" % pid)
