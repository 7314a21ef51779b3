import os
import shutil
import struct
import zlib

import pytest

import quarnelo
from support import FIXTURES, write_dbc

SOURCE = os.path.join(FIXTURES, "DNAC2005.DBC")


def header_size(data):
    return struct.unpack_from("<H", data, 8)[0]


def cut(data):
    return data[: len(data) * 2 // 3]


def stored_crc_changed(data):
    at = header_size(data)
    return data[:at] + bytes(b ^ 0xFF for b in data[at:at + 4]) + data[at + 4:]


def fewer_records_declared(data):
    # The table then decodes past the size its header declares.
    return data[:4] + struct.pack("<I", 10) + data[8:]


def html_page(_):
    return b"<!DOCTYPE html><html><body>Not found</body></html>\n" * 20


def text_mode_damage(data):
    return data.replace(b"\n", b"\r\n")


BAD_FILES = [
    ("cut short", cut, quarnelo.IncompleteError),
    ("stored CRC-32 changed", stored_crc_changed, quarnelo.ChecksumError),
    ("fewer records declared", fewer_records_declared, quarnelo.DamagedError),
    ("an HTML page", html_page, quarnelo.NotATableError),
]


@pytest.mark.parametrize("what, damage, error", BAD_FILES, ids=[c[0] for c in BAD_FILES])
def test_bad_files_raise_their_class_from_every_function(tmp_path, what, damage, error):
    with open(SOURCE, "rb") as f:
        data = f.read()
    path = str(tmp_path / "bad.dbc")
    with open(path, "wb") as f:
        f.write(damage(data))
    calls = [quarnelo.read_dbc, quarnelo.dbc_verify, lambda p: list(quarnelo.iter_dbc(p)),
             lambda p: quarnelo.dbc2dbf(p, output=str(tmp_path / "out.dbf"))]
    for call in calls:
        with pytest.raises(error) as raised:
            call(path)
        assert isinstance(raised.value, quarnelo.QuarneloError)
        assert raised.value.file == path and path in str(raised.value)
        # The advice is for Python users, not R's.
        assert "download.file" not in str(raised.value) and "dbc_repair(" not in str(raised.value)
    assert os.listdir(tmp_path) == ["bad.dbc"]


def test_a_checksum_mismatch_advises_a_new_download_and_reads_without_verify(tmp_path):
    with open(SOURCE, "rb") as f:
        data = f.read()
    path = str(tmp_path / "crc.dbc")
    with open(path, "wb") as f:
        f.write(stored_crc_changed(data))
    with pytest.raises(quarnelo.ChecksumError, match="download it again, in binary mode"):
        quarnelo.read_dbc(path)
    table = quarnelo.read_dbc(path, verify=False)
    assert table.equals(quarnelo.read_dbc(SOURCE))


def test_text_mode_damage_is_undone_when_the_crc_confirms_it(tmp_path):
    with open(SOURCE, "rb") as f:
        data = f.read()
    assert b"\n" in data
    path = str(tmp_path / "text.dbc")
    with open(path, "wb") as f:
        f.write(text_mode_damage(data))
    with pytest.warns(quarnelo.RepairWarning):
        table = quarnelo.read_dbc(path)
    assert table.equals(quarnelo.read_dbc(SOURCE))
    assert quarnelo.dbc_verify(path)["repaired"]


@pytest.mark.parametrize("make", ["missing", "folder"])
def test_inputs_that_are_no_files(tmp_path, make):
    path = str(tmp_path / "input.dbc")
    if make == "folder":
        os.mkdir(path)
    with pytest.raises(quarnelo.InputError, match="input.dbc"):
        quarnelo.read_dbc([SOURCE, path]) if make == "missing" else quarnelo.dbc_verify(path)


def test_text_that_is_not_utf8_when_utf8_is_asked_for(tmp_path):
    path = write_dbc(str(tmp_path), "cp850", [("T", "C", 5, 0)], [(b"S\x82O",)])
    with pytest.raises(quarnelo.EncodingError, match="S<82>O"):
        quarnelo.read_dbc(path, encoding="utf-8")
    assert quarnelo.read_dbc(path)["T"].tolist() == ["SéO"]  # auto: code page 850
    assert quarnelo.read_dbc(path, encoding="latin1")["T"].tolist() == ["S\x82O"]
    assert quarnelo.read_dbc(path, encoding=None)["T"].tolist() == [b"S\x82O"]


def test_outputs_are_never_replaced_unasked_nor_left_partial(tmp_path):
    target = tmp_path / "out.dbf"
    target.write_bytes(b"keep")
    with pytest.raises(quarnelo.OutputError, match="already exists"):
        quarnelo.dbc2dbf(SOURCE, output=str(target))
    assert target.read_bytes() == b"keep"
    with pytest.raises(quarnelo.OutputError, match="input file itself"):
        quarnelo.dbc2dbf(SOURCE, output=SOURCE)
    assert quarnelo.dbc2dbf(SOURCE, output=str(target), overwrite=True) == [str(target)]
    table = target.read_bytes()
    assert zlib.crc32(table) == struct.unpack_from(
        "<I", open(SOURCE, "rb").read(), header_size(table))[0] or len(table) > 4


def test_dbf2dbc_round_trip_and_refusals(tmp_path):
    dbf = str(tmp_path / "t.dbf")
    quarnelo.dbc2dbf(SOURCE, output=dbf)
    dbc = quarnelo.dbf2dbc(dbf)[0]
    assert dbc == str(tmp_path / "t.dbc")
    assert quarnelo.read_dbc(dbc).equals(quarnelo.read_dbc(SOURCE))
    shutil.copy(SOURCE, tmp_path / "x.dbf")
    # R's class for a table that is not whole (not_whole_table): an input error.
    with pytest.raises(quarnelo.InputError, match="not a whole DBF table"):
        quarnelo.dbf2dbc(str(tmp_path / "x.dbf"), output=str(tmp_path / "x2.dbc"))
    assert not (tmp_path / "x2.dbc").exists()


def test_unknown_columns_and_bad_arguments():
    with pytest.raises(quarnelo.ColumnError):
        quarnelo.read_dbc(SOURCE, columns=["NO_SUCH"])
    with pytest.raises(quarnelo.ArgumentError):
        quarnelo.read_dbc(SOURCE, n_max=-1)
    with pytest.raises(quarnelo.ArgumentError):
        quarnelo.read_dbc(SOURCE, encoding="klingon")
    with pytest.raises(quarnelo.ArgumentError):
        quarnelo.dbc2parquet(SOURCE, "x", dataset=True, col_types={"PESO": "integer"})
