"""Helpers of the tests: tables made on the spot."""
import os
import struct
import subprocess
import sys

ROOT = os.path.abspath(os.path.join(os.path.dirname(__file__), "..", ".."))
FIXTURES = os.path.join(ROOT, "tests", "testthat", "fixtures", "real")


def fixture_paths():
    return sorted(os.path.join(FIXTURES, n) for n in os.listdir(FIXTURES)
                  if n.lower().endswith(".dbc"))


def dbf_header(fields, count):
    length = 1 + sum(f[2] for f in fields)
    header_size = 32 + 32 * len(fields) + 1
    out = bytearray(struct.pack("<BBBBIHH20x", 3, 124, 1, 2, count, header_size, length))
    for name, kind, size, decimals in fields:
        out += struct.pack("<11sc4xBB14x", name.encode(), kind.encode(), size, decimals)
    return bytes(out + b"\r")


def dbf_bytes(fields, records):
    """A DBF table: fields as (name, type, length, decimals), records as
    tuples of byte strings (padded to each field's length)."""
    out = bytearray(dbf_header(fields, len(records)))
    for record in records:
        out += b" "
        for (_, _, size, _), value in zip(fields, record):
            out += value.ljust(size, b" ")[:size]
    return bytes(out + b"\x1a")


def write_dbc(folder, name, fields, records):
    """A .dbc file of the table, compressed by the core's writer."""
    import quarnelo
    dbf = os.path.join(folder, name + ".dbf")
    with open(dbf, "wb") as f:
        f.write(dbf_bytes(fields, records))
    out = os.path.join(folder, name + ".dbc")
    quarnelo.dbf2dbc(dbf, output=out)
    os.remove(dbf)
    return out


def write_large_dbf(path, count):
    """A table of `count` records of 100 bytes whose values vary, written a
    block at a time."""
    import numpy as np
    fields = [("CODE", "C", 8, 0), ("N", "N", 9, 0), ("X", "N", 12, 3), ("D", "D", 8, 0),
              ("NOTE", "C", 62, 0)]
    rng = np.random.default_rng(7)
    with open(path, "wb") as f:
        f.write(dbf_header(fields, count))
        block = 100_000
        for start in range(0, count, block):
            n = min(block, count - start)
            codes = rng.integers(0, 5000, n)
            day = rng.integers(1, 28, n)
            lines = [b" %08d%9d%12.3f201601%02d%-62s" % (c, start + i, c / 7, d, b"NOTE %d" % (c % 97))
                     for i, (c, d) in enumerate(zip(codes.tolist(), day.tolist()))]
            f.write(b"".join(lines))
        f.write(b"\x1a")


def run_python(code, *args):
    return subprocess.Popen([sys.executable, "-c", code, *args], stdout=subprocess.PIPE,
                            stderr=subprocess.PIPE, text=True)
