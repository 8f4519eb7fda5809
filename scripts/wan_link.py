"""A wide-area link, emulated in user space for the benchmark (this kernel has
no netem): a TCP proxy between the launcher and nginx on loopback.

Each connection pays a round trip for its handshake before its first request
reaches the server, and half a round trip each way for everything after. The
server's answers leave in TCP slow start: 10 segments at first, the window
growing by what each acknowledgement covers (so doubling every round trip),
an acknowledgement coming back half a round trip after its data arrived. All
answers share one link of the given rate, first come, first sent. Requests
are small and only delayed."""
import asyncio
import collections
import threading

MSS = 1460
INITIAL_WINDOW = 10 * MSS
# Bytes handed to the link at once: a few segments, so that the emulator's own
# events stay few while the window still grows segment by segment.
CHUNK = 8 * MSS


class Link:
    """One shared downstream link of rate bits per second (None: no limit)."""

    def __init__(self, rate):
        self.rate = rate
        self.free_at = 0.0

    def send(self, reach, size):
        """Bytes that reach the link at time reach; returns when the last one is through."""
        start = max(reach, self.free_at)
        self.free_at = start + (size * 8.0 / self.rate if self.rate else 0.0)
        return self.free_at


class Connection:
    def __init__(self, wan, client_reader, client_writer):
        self.wan = wan
        self.loop = wan.loop
        self.client_reader, self.client_writer = client_reader, client_writer
        self.opened = self.loop.time()
        self.pending = bytearray()         # answer bytes the server has sent into its socket buffer
        self.server_done = False
        self.window = INITIAL_WINDOW
        self.in_flight = 0
        self.arrivals = collections.deque()   # (time, bytes) on their way to the client
        self.last_arrival = 0.0
        self.wake = asyncio.Event()
        self.closed = False

    async def run(self):
        try:
            server_reader, server_writer = await asyncio.open_connection("127.0.0.1", self.wan.server_port)
        except OSError:
            self.client_writer.close()
            return
        tasks = [asyncio.ensure_future(t) for t in (self.requests(server_writer), self.answers(server_reader),
                                                    self.sender(), self.deliverer())]
        try:
            await asyncio.wait(tasks[1:], return_when=asyncio.FIRST_EXCEPTION)
        finally:
            self.closed = True
            for t in tasks:
                t.cancel()
            for w in (server_writer, self.client_writer):
                try:
                    w.close()
                except Exception:
                    pass

    async def requests(self, server_writer):
        """Client to server: the first bytes after the handshake's round trip,
        each half a round trip late."""
        half = self.wan.rtt / 2
        last = 0.0
        while True:
            data = await self.client_reader.read(65536)
            due = max(self.loop.time(), self.opened + self.wan.rtt, last) + half
            last = due - half
            await asyncio.sleep(max(0.0, due - self.loop.time()))
            if not data:
                if server_writer.can_write_eof():
                    server_writer.write_eof()
                return
            server_writer.write(data)
            await server_writer.drain()

    async def answers(self, server_reader):
        """Reads what the server sends, keeping a bounded buffer."""
        while True:
            while len(self.pending) > 4 * 1024 * 1024:
                await asyncio.sleep(0.005)
            data = await server_reader.read(65536)
            if not data:
                self.server_done = True
                self.wake.set()
                return
            self.pending += data
            self.wake.set()

    async def sender(self):
        """Sends within the window; acknowledgements open it further."""
        half = self.wan.rtt / 2
        while True:
            sent = False
            while self.pending and self.in_flight < self.window:
                size = min(len(self.pending), self.window - self.in_flight, CHUNK)
                chunk = bytes(self.pending[:size])
                del self.pending[:size]
                now = self.loop.time()
                arrive = self.wan.link.send(now + half, size)
                self.in_flight += size
                self.arrivals.append((arrive, chunk))
                self.loop.call_at(arrive + half, self.acknowledged, size)
                sent = True
            if sent:
                self.wake.set()
            if self.server_done and not self.pending:
                return
            self.wake.clear()
            await self.wake.wait()

    def acknowledged(self, size):
        self.in_flight -= size
        self.window += size   # slow start: never left, nothing is lost here
        self.wake.set()

    async def deliverer(self):
        """Writes each chunk to the client when it arrives; closes after the last."""
        while True:
            if self.arrivals:
                due, _ = self.arrivals[0]
                delay = due - self.loop.time()
                if delay > 0:
                    await asyncio.sleep(delay)
                    continue
                out = bytearray()
                while self.arrivals and self.arrivals[0][0] <= self.loop.time():
                    out += self.arrivals.popleft()[1]
                self.client_writer.write(bytes(out))
                self.wan.delivered += len(out)
                await self.client_writer.drain()
                continue
            if self.server_done and not self.pending:
                return   # the close follows the last byte, as a FIN would
            self.wake.clear()
            await self.wake.wait()


class WanLink:
    """Listens on 127.0.0.1:port and forwards to the server at 127.0.0.1:server_port
    over an emulated link of rtt seconds and rate bits per second. Runs on a
    thread of its own until stop()."""

    def __init__(self, port, server_port, rtt, rate):
        self.port, self.server_port, self.rtt = port, server_port, rtt
        self.rate = rate
        self.delivered = 0
        self.loop = asyncio.new_event_loop()
        self.link = Link(rate)
        self.ready = threading.Event()
        self.thread = threading.Thread(target=self._run, daemon=True)

    def shape(self, rtt, rate):
        """Changes the round trip and the rate (None: no limit) for the connections to come."""
        def change():
            self.rtt = rtt
            self.link.rate = rate
        self.loop.call_soon_threadsafe(change)

    def start(self):
        self.thread.start()
        if not self.ready.wait(10):
            raise RuntimeError("the WAN link did not start")
        return self

    def _run(self):
        asyncio.set_event_loop(self.loop)

        async def accept(reader, writer):
            await Connection(self, reader, writer).run()

        self.server = self.loop.run_until_complete(asyncio.start_server(accept, "127.0.0.1", self.port,
                                                                         reuse_address=True))
        self.ready.set()
        self.loop.run_forever()
        self.server.close()
        self.loop.run_until_complete(self.server.wait_closed())
        for task in asyncio.all_tasks(self.loop):
            task.cancel()
        self.loop.close()

    def stop(self):
        self.loop.call_soon_threadsafe(self.loop.stop)
        self.thread.join(10)
