import os
import signal
import time

import pytest

from support import run_python

# The child says "go" once the core has read some megabytes of the table
# (the process's own count of bytes read), so that the signal sent on that
# word arrives while the core works.
CHILD = """
import os, sys, threading, time, quarnelo
task, path, out = sys.argv[1:]

def read_bytes():
    with open("/proc/self/io") as f:
        return int(next(l for l in f if l.startswith("rchar:")).split()[1])

def say_go(before=read_bytes()):
    deadline = time.monotonic() + 60
    while read_bytes() - before < 4_000_000 and time.monotonic() < deadline:
        time.sleep(0.001)
    print("go", flush=True)

threading.Thread(target=say_go, daemon=True).start()
started = time.monotonic()
try:
    if task == "read":
        quarnelo.read_dbc(path)
    elif task == "chunks":
        for chunk in quarnelo.iter_dbc(path, chunk_size=50_000):
            pass
    elif task == "dbc2parquet":
        quarnelo.dbc2parquet(path, output=out)
    else:
        quarnelo.dbc2dbf(path, output=out)
    print("finished", flush=True)
except KeyboardInterrupt:
    print("interrupted %.6f %.6f" % (time.monotonic() - started, time.monotonic()), flush=True)
"""


@pytest.mark.parametrize("task", ["read", "chunks", "dbc2dbf", "dbc2parquet"])
def test_ctrl_c_stops_the_core_quickly_and_publishes_nothing(large_dbc, tmp_path, task):
    out = str(tmp_path / "out.dbf")
    child = run_python(CHILD, task, large_dbc, out)
    assert child.stdout.readline().strip() == "go"
    sent = time.monotonic()
    child.send_signal(signal.SIGINT)
    stdout, stderr = child.communicate(timeout=30)
    exited = time.monotonic() - sent
    assert stdout.startswith("interrupted"), stdout + stderr
    worked, caught = map(float, stdout.split()[1:3])
    assert worked > 0
    # The monotonic clock is the machine's: the child's KeyboardInterrupt
    # against the moment the signal was sent.
    assert caught - sent < 0.5
    assert exited < 5
    assert os.listdir(tmp_path) == []
