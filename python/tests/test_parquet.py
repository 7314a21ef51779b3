import os
import shutil

import pytest

import quarnelo
from quarnelo import _core
from support import FIXTURES, fixture_paths, write_dbc

SOURCE = os.path.join(FIXTURES, "DNAC2005.DBC")


def metadata(path):
    return dict(_core.parquet_metadata(path))


def test_a_table_into_a_parquet_file_by_the_core(tmp_path):
    out = tmp_path / "DNAC2005.parquet"
    assert quarnelo.dbc2parquet(SOURCE, output=str(out)) == [str(out)]
    data = out.read_bytes()
    assert data[:4] == b"PAR1" and data[-4:] == b"PAR1"
    meta = metadata(str(out))
    assert meta["quarnelo.source"] == "DNAC2005.DBC"
    assert meta["quarnelo.source_crc32"] == quarnelo.dbc_verify(SOURCE)["stored_crc"].lower() or \
        meta["quarnelo.source_crc32"].upper() == quarnelo.dbc_verify(SOURCE)["stored_crc"].upper()
    # Never replaced unasked.
    out.write_bytes(b"keep")
    with pytest.raises(quarnelo.OutputError, match="already exists"):
        quarnelo.dbc2parquet(SOURCE, output=str(out))
    assert out.read_bytes() == b"keep"
    quarnelo.dbc2parquet(SOURCE, output=str(out), overwrite=True)
    assert metadata(str(out))["quarnelo.source"] == "DNAC2005.DBC"


def test_a_bad_table_publishes_nothing(tmp_path):
    data = open(SOURCE, "rb").read()
    bad = tmp_path / "bad.dbc"
    bad.write_bytes(data[: len(data) // 2])
    with pytest.raises(quarnelo.IncompleteError) as raised:
        quarnelo.dbc2parquet(str(bad), folder=str(tmp_path))
    assert raised.value.file == str(bad) and raised.value.kind == "incomplete"
    assert os.listdir(tmp_path) == ["bad.dbc"]
    with pytest.raises(quarnelo.NotATableError):
        quarnelo.dbc2parquet(__file__, output=str(tmp_path / "x.parquet"))
    with pytest.raises(quarnelo.InputError):
        quarnelo.dbc2parquet(str(tmp_path / "missing.dbc"), output=str(tmp_path / "y.parquet"))
    assert os.listdir(tmp_path) == ["bad.dbc"]


def test_col_types_convert_text_by_the_core_and_warn_of_what_does_not_fit(tmp_path):
    path = write_dbc(str(tmp_path), "t", [("DTOBITO", "C", 8, 0)],
                     [(b"31122019",), (b"99999999",), (b"",)])
    (tmp_path / "out").mkdir()
    with pytest.warns(quarnelo.ColTypeWarning, match="DTOBITO.*1 value.*99999999"):
        quarnelo.dbc2parquet(path, folder=str(tmp_path / "out"),
                             col_types={"DTOBITO": ("date", "%d%m%Y")})
    # read_dbc() converts by the same rules.
    with pytest.warns(quarnelo.ColTypeWarning, match="99999999"):
        table = quarnelo.read_dbc(path, col_types={"DTOBITO": ("date", "%d%m%Y")})
    assert str(table["DTOBITO"].dtype).startswith("datetime64")
    assert str(table["DTOBITO"][0].date()) == "2019-12-31"
    assert table["DTOBITO"][1:].isna().all()


def test_a_folder_as_one_dataset_partitioned_by_the_names(tmp_path):
    out = tmp_path / "dataset"
    with pytest.warns(quarnelo.TypeWarning):
        outputs = quarnelo.dbc2parquet(FIXTURES, output=str(out), dataset=True)
    assert len(outputs) == len(fixture_paths())
    for source, output in zip(fixture_paths(), outputs):
        assert os.path.exists(output) and output.startswith(str(out) + os.sep)
        assert metadata(output)["quarnelo.source"] == os.path.basename(source)
    # Hive folders from the publisher's names (DNAC2005: type=DN, uf=AC, year=2005).
    assert any("type=DN" in o and "uf=AC" in o and "year=2005" in o for o in outputs)
    leftovers = [n for _, dirs, files in os.walk(out) for n in dirs + files
                 if n.startswith("quarnelo-scratch-")]
    assert leftovers == []


def test_a_dataset_that_cannot_be_is_refused_before_anything_is_written(tmp_path):
    folder = tmp_path / "in"
    folder.mkdir()
    shutil.copy(SOURCE, folder / "notapublishername.dbc")
    with pytest.raises(quarnelo.DatasetError):
        quarnelo.dbc2parquet(str(folder), output=str(tmp_path / "ds"), dataset=True,
                             partition_by=["uf"])
    assert not (tmp_path / "ds").exists() or os.listdir(tmp_path / "ds") == []
