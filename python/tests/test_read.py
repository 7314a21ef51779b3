import csv
import hashlib
import os
import warnings

import numpy as np
import pandas as pd
import pytest

import quarnelo
from support import FIXTURES, fixture_paths, write_dbc

EXPECTED = os.path.join(os.path.dirname(__file__), "expected_values.csv")
NA = "\x01"
R_CLASSES = {"character": "object", "integer": "Int32", "Date": "datetime64",
             "numeric": "float64", "logical": "boolean"}


def canonical(series):
    """The values in the form that make_expected.R writes R's in."""
    missing = series.isna().to_numpy()
    if pd.api.types.is_datetime64_any_dtype(series):
        text = series.dt.strftime("%Y-%m-%d")
    elif pd.api.types.is_bool_dtype(series):
        text = series.map({True: "TRUE", False: "FALSE"})
    elif pd.api.types.is_integer_dtype(series):
        text = series.astype("float64").map(lambda v: "%d" % v if v == v else NA)
    elif pd.api.types.is_float_dtype(series):
        text = series.map(lambda v: ("Inf" if v > 0 else "-Inf") if np.isinf(v) else "%.17g" % v)
    else:
        text = series
    values = np.where(missing, NA, text.astype(object))
    return list(values)


def expected_rows():
    with open(EXPECTED, encoding="utf-8") as f:
        return list(csv.DictReader(f))


@pytest.fixture(scope="module")
def tables():
    return {os.path.basename(p): quarnelo.read_dbc(p) for p in fixture_paths()}


def test_values_equal_those_of_R(tables):
    rows = expected_rows()
    assert {r["file"] for r in rows} == {n for n, t in tables.items() if len(t.columns)}
    for row in rows:
        column = tables[row["file"]][row["column"]]
        where = "%s %s" % (row["file"], row["column"])
        assert str(column.dtype).startswith(R_CLASSES[row["class"]]), where
        assert int(column.isna().sum()) == int(row["missing"]), where
        values = canonical(column)
        digest = hashlib.md5("\x1f".join(values).encode("utf-8")).hexdigest()
        assert digest == row["md5"], where


def test_column_names_and_order_follow_the_header(tables):
    for name, table in tables.items():
        expected = [r["column"] for r in expected_rows() if r["file"] == name]
        assert list(table.columns) == expected


# Every type with its missing values, as the value rules read them.
FIELDS = [("TEXT", "C", 6, 0), ("INT", "N", 11, 0), ("DBL", "N", 8, 2), ("DAY", "D", 8, 0),
          ("FLAG", "L", 1, 0)]
RECORDS = [
    (b"  ab  ", b"         12", b"    1.50", b"20160229", b"T"),
    (b"      ", b"           ", b"        ", b"        ", b" "),
    (b"caf\xc3\xa9", b"-2147483646", b"   -0.25", b"00000000", b"n"),
    (b"x", b"        abc", b"     abc", b"20160230", b"?"),
    (b"x", b"          7", b"   1e300", b"2016 101", b"y"),
]


@pytest.fixture
def every_type(tmp_path):
    return write_dbc(str(tmp_path), "types", FIELDS, RECORDS)


def test_every_type_and_missing_value(every_type):
    table = quarnelo.read_dbc(every_type)
    assert [str(t) for t in table.dtypes] == ["object", "Int32", "float64",
                                               "datetime64[ns]" if pd.__version__ < "2" else
                                               "datetime64[s]", "boolean"]
    assert table["TEXT"].tolist() == ["ab", None, "café", "x", "x"]
    assert table["INT"].tolist() == [12, pd.NA, -2147483646, pd.NA, 7]
    assert table["DBL"].tolist()[:3] == [1.5, pytest.approx(np.nan, nan_ok=True), -0.25]
    assert np.isnan(table["DBL"][3]) and table["DBL"][4] == 1e300
    assert table["DAY"].tolist() == [pd.Timestamp("2016-02-29"), pd.NaT, pd.NaT, pd.NaT,
                                     pd.Timestamp("2016-10-01")]
    assert table["FLAG"].tolist() == [True, pd.NA, False, pd.NA, True]


def test_an_integer_beyond_the_range_turns_the_column_into_doubles(tmp_path):
    path = write_dbc(str(tmp_path), "wide", [("N", "N", 12, 0)],
                     [(b"1",), (b"",), (b"2147483648",), (b"3.9",)])
    column = quarnelo.read_dbc(path)["N"]
    assert column.dtype == np.float64
    assert column.tolist()[0] == 1 and np.isnan(column[1]) and column.tolist()[2:] == [2147483648.0, 3.9]


def test_text_columns_as_categories_and_as_stored_text(every_type):
    table = quarnelo.read_dbc(every_type, col_types={"TEXT": "category", "INT": "text"})
    assert table["TEXT"].dtype == "category"
    assert list(table["TEXT"].cat.categories) == ["ab", "café", "x"]
    assert table["TEXT"].astype(object).where(table["TEXT"].notna(), None).tolist() == \
        ["ab", None, "café", "x", "x"]
    assert table["INT"].tolist() == ["12", None, "-2147483646", "abc", "7"]
    everything = quarnelo.read_dbc(every_type, col_types="text")
    assert (everything.dtypes == object).all()


def test_columns_by_name_or_position_and_n_max(every_type):
    table = quarnelo.read_dbc(every_type, columns=["FLAG", "TEXT"], n_max=2)
    assert list(table.columns) == ["FLAG", "TEXT"] and len(table) == 2
    assert list(quarnelo.read_dbc(every_type, columns=[0, -1]).columns) == ["TEXT", "FLAG"]
    with pytest.raises(quarnelo.ColumnError, match="NOPE"):
        quarnelo.read_dbc(every_type, columns=["TEXT", "NOPE"])


def test_several_files_bind_by_name_with_the_type_that_loses_nothing(tmp_path):
    a = write_dbc(str(tmp_path), "a", [("K", "N", 4, 0), ("A", "C", 3, 0)], [(b"1", b"a"), (b"2", b"b")])
    b = write_dbc(str(tmp_path), "b", [("B", "D", 8, 0), ("K", "N", 6, 2)], [(b"20200101", b"2.5")])
    with pytest.warns(quarnelo.TypeWarning, match="'K'"):
        table = quarnelo.read_dbc([a, b], source="file")
    assert list(table.columns) == ["file", "K", "A", "B"]
    assert table["file"].tolist() == [a, a, b]
    assert table["K"].tolist() == [1.0, 2.0, 2.5]
    assert table["A"].tolist() == ["a", "b", None]
    assert table["B"].isna().tolist() == [True, True, False]
    # n_max over all files: the second file gives what is left.
    with pytest.warns(quarnelo.TypeWarning):
        assert quarnelo.read_dbc([a, b], n_max=3)["K"].tolist() == [1.0, 2.0, 2.5]
        assert len(quarnelo.read_dbc([a, b], n_max=1)) == 1


def test_a_folder_stands_for_its_dbc_files():
    table = quarnelo.read_dbc(FIXTURES, source="file")
    parts = [quarnelo.read_dbc(p) for p in fixture_paths()]
    assert len(table) == sum(len(p) for p in parts)
    assert table["file"].unique().tolist() == [p for p, t in zip(fixture_paths(), parts) if len(t)]
    assert set(table.columns) == {"file"}.union(*(p.columns for p in parts))


@pytest.mark.parametrize("name, chunk_size", [("LTANSE16.dbc", 1), ("LEIVMA16.dbc", 100),
                                              ("LEIVMA16.dbc", 10 ** 6)])
def test_chunks_join_into_the_whole_table(name, chunk_size):
    path = os.path.join(FIXTURES, name)
    whole = quarnelo.read_dbc(path)
    chunks = list(quarnelo.iter_dbc(path, chunk_size=chunk_size))
    assert [len(c) for c in chunks[:-1]] == [chunk_size] * (len(chunks) - 1)
    joined = pd.concat(chunks, ignore_index=True)
    pd.testing.assert_frame_equal(joined, whole)


def test_chunks_take_the_type_of_the_whole_table(tmp_path):
    path = write_dbc(str(tmp_path), "late", [("N", "N", 12, 0)],
                     [(b"1",), (b"2",), (b"99999999999",)])
    chunks = list(quarnelo.iter_dbc(path, chunk_size=2))
    assert [c["N"].dtype for c in chunks] == [np.float64, np.float64]
    assert pd.concat(chunks)["N"].tolist() == [1.0, 2.0, 99999999999.0]


def test_stopping_early_ends_the_reading():
    chunks = quarnelo.iter_dbc(os.path.join(FIXTURES, "DNAC2005.DBC"), chunk_size=100)
    first = next(chunks)
    chunks.close()
    assert len(first) == 100


def test_info_and_verify():
    path = os.path.join(FIXTURES, "LTANSE16.dbc")
    info = quarnelo.dbc_info(path)
    assert info["format"] == "dbc" and info["records"] == 2
    assert info["fields"][0]["name"] == "NU_NOTIFIC" and info["fields"][0]["kind"] == "text"
    verdict = quarnelo.dbc_verify(path)
    assert verdict["crc_checked"] and verdict["records"] == 2 and not verdict["repaired"]
