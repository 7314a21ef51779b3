import os
import struct
import subprocess
import sys

import pytest

ROOT = os.path.abspath(os.path.join(os.path.dirname(__file__), "..", ".."))
FIXTURES = os.path.join(ROOT, "tests", "testthat", "fixtures", "real")


def fixture_paths():
    return sorted(os.path.join(FIXTURES, n) for n in os.listdir(FIXTURES)
                  if n.lower().endswith(".dbc"))


def dbf_bytes(fields, records):
    """A DBF table: fields as (name, type, length, decimals), records as
    tuples of byte strings (padded to each field's length)."""
    length = 1 + sum(f[2] for f in fields)
    header_size = 32 + 32 * len(fields) + 1
    out = bytearray(struct.pack("<BBBBIHH20x", 3, 124, 1, 2, len(records), header_size, length))
    for name, kind, size, decimals in fields:
        out += struct.pack("<11sc4xBB14x", name.encode(), kind.encode(), size, decimals)
    out += b"\r"
    for record in records:
        out += b" "
        for (name, kind, size, _), value in zip(fields, record):
            out += value.ljust(size, b" ")[:size]
    out += b"\x1a"
    return bytes(out)


def write_dbc(folder, name, fields, records):
    """A .dbc file of the table, compressed by the core's writer."""
    import quarnelo
    dbf = os.path.join(folder, name + ".dbf")
    with open(dbf, "wb") as f:
        f.write(dbf_bytes(fields, records))
    out = os.path.join(folder, name + ".dbc")
    quarnelo.dbf2dbc(dbf, output=out)
    return out


@pytest.fixture(scope="session")
def large_dbc(tmp_path_factory):
    """A table of some hundreds of MB, so that reading it takes a while."""
    folder = tmp_path_factory.mktemp("large")
    fields = [("CODE", "C", 8, 0), ("N", "N", 9, 0), ("X", "N", 12, 3), ("D", "D", 8, 0),
              ("NOTE", "C", 60, 0)]
    record = b" " + b"ABCDEFGH" + b"   123456" + b"    1234.567" + b"20160229" + b"x" * 60
    count = 2_500_000
    dbf = os.path.join(folder, "large.dbf")
    with open(dbf, "wb") as f:
        head = dbf_bytes(fields, [])
        f.write(head[:4] + struct.pack("<I", count) + head[8:-1])
        block = record * 10_000
        for _ in range(count // 10_000):
            f.write(block)
        f.write(b"\x1a")
    import quarnelo
    out = os.path.join(folder, "large.dbc")
    quarnelo.dbf2dbc(dbf, output=out)
    os.remove(dbf)
    return out


def run_python(code, *args, **kwargs):
    return subprocess.Popen([sys.executable, "-c", code, *args], stdout=subprocess.PIPE,
                            stderr=subprocess.PIPE, text=True, **kwargs)
