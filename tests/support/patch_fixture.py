"""Writes the patch fixture of the Windows tests: an old and a new version of
a program-like file and the zstd patch between them, as made by the zstd
command line (the publisher makes the same kind with libzstd)."""
import random
import subprocess
import sys
from pathlib import Path

out = Path(sys.argv[1])
out.mkdir(parents=True, exist_ok=True)
rng = random.Random(7)
old = bytearray(rng.randbytes(24 * 1024))
new = bytearray(old)
for at in (100, 5000, 17000):
    new[at:at + 8] = b"changed!"
new += b"appended"
(out / "old.bin").write_bytes(old)
(out / "new.bin").write_bytes(new)
subprocess.run(["zstd", "-q", "-f", "-19", "--patch-from=%s" % (out / "old.bin"), str(out / "new.bin"),
                "-o", str(out / "new.patch")], check=True)
