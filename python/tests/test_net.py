"""The catalogue and downloads, against a stand-in for the publisher's
server on 127.0.0.1 (tests/testthat/servers/publisher_server.py, which needs
Debian's python3-pyftpdlib), laid out from the real fixtures."""
import os
import select
import subprocess

import pytest

import quarnelo
from support import FIXTURES, ROOT

SERVER = os.path.join(ROOT, "tests", "testthat", "servers", "publisher_server.py")
SYSTEMS = os.path.join(ROOT, "inst", "extdata", "systems.csv")


def server_python():
    for candidate in ("/usr/bin/python3",):
        if subprocess.run([candidate, "-c", "import pyftpdlib"], capture_output=True).returncode == 0:
            return candidate
    pytest.skip("python3-pyftpdlib is not installed: the download tests need a local FTP server")


@pytest.fixture
def publisher(tmp_path):
    root = tmp_path / "root"
    root.mkdir()
    server = subprocess.Popen(
        [server_python(), SERVER, "--root", str(root), "--fixtures", FIXTURES, "--systems",
         SYSTEMS, "--log", str(tmp_path / "log")],
        stdin=subprocess.PIPE, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL,
        # The server is no part of what is tested (a sanitizer preloaded for
        # the module stays out of it).
        env={k: v for k, v in os.environ.items() if k != "LD_PRELOAD"})
    printed = b""
    try:
        while b"ready\n" not in printed:
            # The server prints its ports and "ready" once it listens; it
            # ends when its standard input closes.
            readable, _, _ = select.select([server.stdout], [], [], 30)
            assert readable, "the test server did not start"
            chunk = os.read(server.stdout.fileno(), 4096)
            assert chunk, "the test server ended"
            printed += chunk
        lines = printed.decode().splitlines()
        port = next(line.split()[1] for line in lines if line.startswith("ftp "))
        yield {"url": "ftp://127.0.0.1:%s/" % port, "root": root}
    finally:
        server.stdin.close()
        server.wait(timeout=30)


def test_catalog_and_download_of_a_states_year(publisher, tmp_path):
    files = quarnelo.dbc_catalog("SIH", type="RD", uf="AC", year=2023, base_url=publisher["url"])
    assert files["file"].tolist() == ["RDAC23%02d.dbc" % m for m in range(1, 13)]
    assert files["month"].tolist() == list(range(1, 13))
    report = quarnelo.dbc_download(files.head(3), tmp_path / "data", timeout=10, attempts=2)
    assert report["status"].tolist() == ["downloaded"] * 3
    expected = open(os.path.join(FIXTURES, "LEIVMA16.dbc"), "rb").read()
    for path in report["path"]:
        assert open(path, "rb").read() == expected
    again = quarnelo.dbc_download(files.head(3), tmp_path / "data", timeout=10, attempts=2)
    assert again["status"].tolist() == ["cached"] * 3


def test_a_file_that_fails_its_check_is_not_published(publisher, tmp_path):
    files = quarnelo.dbc_catalog("SIH", type="RD", uf="RJ", year=2023, base_url=publisher["url"])
    assert files["file"].tolist() == ["RDRJ2301.dbc"]
    with pytest.raises(quarnelo.DownloadError, match="RDRJ2301.dbc") as raised:
        quarnelo.dbc_download(files, tmp_path / "data", timeout=10, attempts=2)
    assert raised.value.report["status"].tolist() == ["failed"]
    assert not (tmp_path / "data" / "RDRJ2301.dbc").exists()


def test_an_unknown_system_is_an_argument_error(publisher):
    with pytest.raises(quarnelo.ArgumentError):
        quarnelo.dbc_catalog("NO_SUCH_SYSTEM", base_url=publisher["url"])
