"""A crowd of simulated players for the benchmark's patch day (P10): each one
asks, as the launcher does and with its exact request bytes over HTTP/1.0, for
the resource-information text, then the list of the release it names, then
every archive in that list, one connection per request. Bounded in count (the
players, and how many are at work at once) and in time (each request, and the
whole crowd)."""
import asyncio
import hashlib
import time

# The launcher's request head (http/request_text.cpp), as the x86_64 test build sends it under Wine.
REQUEST = ("GET {path} HTTP/1.0\r\n"
           "User-Agent: Mozilla/4.0 (compatible; R-FIG KORVAN; OS2/6.1.7601; http://localhost/)\r\n"
           "Accept-Encoding: gzip, deflate\r\n"
           "Host: localhost\r\n"
           "Korvan-Client-Type: download\r\n"
           "\r\n")
RESINFO_PATH = "/1/resinfo-release130.txt"


class Failure(Exception):
    pass


async def fetch(port, path, timeout):
    """One request to 127.0.0.1:port. Returns (body, seconds); raises Failure
    on anything but a whole 200 answer without Content-Encoding."""
    started = time.monotonic()
    try:
        reader, writer = await asyncio.wait_for(asyncio.open_connection("127.0.0.1", port), timeout)
        try:
            writer.write(REQUEST.format(path=path).encode("latin-1"))
            data = await asyncio.wait_for(reader.read(), timeout)   # HTTP/1.0: to the close
        finally:
            writer.close()
    except (OSError, asyncio.TimeoutError) as e:
        raise Failure("%s: %s" % (path, e or type(e).__name__))
    head, _, body = data.partition(b"\r\n\r\n")
    lines = head.decode("latin-1").split("\r\n")
    fields = {k.strip().lower(): v.strip() for k, _, v in (line.partition(":") for line in lines[1:])}
    status = lines[0].split(" ")[1] if len(lines[0].split(" ")) > 1 else "?"
    if status != "200" or "content-encoding" in fields:
        raise Failure("%s: %s %s" % (path, lines[0], fields.get("content-encoding", "")))
    if "content-length" in fields and int(fields["content-length"]) != len(body):
        raise Failure("%s: %d of %s bytes" % (path, len(body), fields["content-length"]))
    return body, time.monotonic() - started


class Crowd:
    def __init__(self, port, players, at_once, archives, request_timeout=30.0, limit=600.0, ramp=0.02):
        """archives: {release name: {archive name: MD5 text of its bytes}} of
        every release that may be live, to tell which release each body is from."""
        self.port = port
        self.players = players
        self.at_once = at_once
        self.archives = archives
        self.request_timeout = request_timeout
        self.limit = limit
        self.latencies = []
        self.failures = []
        self.outcomes = []        # per player: (start time, release named, all files its own), or None after a failure
        self.started = 0
        # The first at_once players start ramp seconds apart, so that players
        # go on arriving and leaving at every moment, not in waves.
        self.ramp = ramp

    async def get(self, path):
        body, took = await fetch(self.port, path, self.request_timeout)
        self.latencies.append(took)
        return body

    def release_of(self, name, body):
        """Returns the releases whose archive name has these bytes."""
        digest = hashlib.md5(body).hexdigest()
        return {r for r, archives in self.archives.items() if archives.get(name) == digest}

    async def player(self):
        """One launcher start. Returns (the release named, whether every file
        it got is that release's own)."""
        text = await self.get(RESINFO_PATH)
        if not text.startswith(b"BASEURL="):
            raise Failure("resource-information text: %r" % text[:80])
        base = "/" + text[len(b"BASEURL="):].decode("latin-1").split("/", 3)[3]
        named = base.rstrip("/").rsplit("/", 1)[1]
        listing = await self.get(base + "md5.txt")
        # Unchanged archives belong to several releases: what remains in common.
        common = self.release_of("md5.txt", listing)
        for item in listing.decode("latin-1").split("&"):
            name = item.partition("=")[0]
            common &= self.release_of(name + ".gz", await self.get(base + name + ".gz"))
        return named, named in common

    async def run(self, on_half=None):
        """Runs every player, at most at_once at a time; calls on_half() in a
        thread once half of them have started. Returns the seconds it took."""
        gate = asyncio.Semaphore(self.at_once)
        loop = asyncio.get_running_loop()
        halfway = []

        async def one(k):
            async with gate:
                # In the slot already, so that later players wait for it.
                await asyncio.sleep(k * self.ramp if k < self.at_once else 0)
                self.started += 1
                if self.started == self.players // 2 and on_half is not None:
                    halfway.append(loop.run_in_executor(None, on_half))
                try:
                    began = time.monotonic()
                    self.outcomes.append((began, *await self.player()))
                except Failure as e:
                    self.failures.append(str(e))
                    self.outcomes.append(None)

        started = time.monotonic()
        try:
            await asyncio.wait_for(asyncio.gather(*(one(k) for k in range(self.players))), self.limit)
        except asyncio.TimeoutError:
            unfinished = self.players - len(self.outcomes)
            self.failures += ["not done within %.0f s" % self.limit] * unfinished
            self.outcomes += [None] * unfinished
        took = time.monotonic() - started
        for pending in halfway:
            await pending
        return took
