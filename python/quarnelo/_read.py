"""Reading tables into pandas: the arguments, then the core's plan and
columns, made into a DataFrame without a loop over the values."""

import os
import queue
import threading
import warnings

import numpy as np
import pandas as pd

from . import _core
from .errors import (ArgumentError, ColTypeWarning, ColumnError, InputError, TypeWarning, checked,
                     error_of, warnings_of)

# pandas before 2.0 holds datetimes in nanoseconds only.
_PANDAS_2 = int(pd.__version__.split(".")[0]) >= 2
_DATE_UNIT = "s" if _PANDAS_2 else "ns"
_NANOSECOND_RANGE = 9_223_372_036  # seconds either side of 1970 that fit in ns

_ENCODINGS = {"auto": "auto", "utf8": "utf-8", "cp850": "cp850", "ibm850": "cp850",
              "latin1": "latin1", "iso88591": "latin1"}
_KIND_LABELS = {"text": "text", "integer": "integer", "double": "double", "date": "date",
                "logical": "logical"}


def _encoding_name(encoding):
    if encoding is None:
        return "bytes"
    if not isinstance(encoding, str):
        raise ArgumentError("encoding must be 'auto', 'utf-8', 'cp850', 'latin1' or None")
    plain = encoding.lower().replace("-", "").replace("_", "")
    if plain not in _ENCODINGS:
        raise ArgumentError("unknown encoding '%s': use 'auto', 'utf-8', 'cp850', 'latin1' or None"
                            % encoding)
    return _ENCODINGS[plain]


def expand_paths(path_or_paths):
    """The files named: a path, a folder (its .dbc files, in order of name)
    or a list of them."""
    if isinstance(path_or_paths, (str, os.PathLike)):
        path_or_paths = [path_or_paths]
    paths = []
    for item in path_or_paths:
        item = os.fspath(item)
        if os.path.isdir(item):
            names = sorted(name for name in os.listdir(item) if name.lower().endswith(".dbc"))
            paths.extend(os.path.join(item, name) for name in names)
        else:
            paths.append(item)
    if not paths:
        first = os.fspath(path_or_paths[0]) if path_or_paths else ""
        raise InputError("'%s' holds no file to read." % first, file=first, kind="cannot_open")
    return paths


class Plan:
    """What a read gives, from the headers alone: the columns, their kinds
    and dtypes, and for each file the field of each column."""

    def __init__(self, paths, columns, encoding, col_types):
        self.paths = paths
        self.encoding = _encoding_name(encoding)
        self.as_bytes = self.encoding == "bytes"
        planned = checked(_core.plan_columns(paths, self.encoding))
        self.headers = planned["headers"]
        united = planned["columns"]
        chosen = _select(united, columns)
        self.names = [c["name"] for c in chosen]
        self.kinds = [c["kind"] for c in chosen]
        self.categories = [False] * len(chosen)
        self.fields = [[c["fields"][f] for c in chosen] for f in range(len(paths))]
        # The type letter of each column's field in the first file that has it.
        self.field_types = []
        for c in chosen:
            f = next(f for f, field in enumerate(c["fields"]) if field >= 0)
            self.field_types.append(self.headers[f]["fields"][c["fields"][f]]["type"])
        self._apply_types(chosen, col_types)
        self.encodings = [h["encoding"] for h in self.headers]
        self.warnings = [
            TypeWarning("Column '%s' has different types in the files (%s); it is read as %s."
                        % (c["name"], ", ".join("%s: %s" % (os.path.basename(p), k)
                                                for p, k in zip(paths, c["kinds"]) if k),
                           c["kind"]))
            for c, kind in zip(chosen, self.kinds) if c["mixed"] and kind == c["kind"]]

    def _apply_types(self, chosen, col_types):
        # A column typed by col_types is read as its stored text and
        # converted by the core's rules (TextConversion), as R's read_dbc()
        # converts it.
        self.conversions = [None] * len(chosen)
        if col_types is None:
            return
        if isinstance(col_types, str):
            col_types = {c["name"]: col_types for c in chosen
                         if col_types == "text" or c["kind"] == "text"}
        if not isinstance(col_types, dict):
            raise ArgumentError("col_types must be None, 'text', 'category' or a dict of column "
                                "names to 'text', 'category', 'integer', 'double', 'logical', "
                                "'date' or ('date', format)")
        unknown = [name for name in col_types if name not in self.names]
        if unknown:
            raise ColumnError("Unknown column%s in col_types: %s."
                              % ("s" if len(unknown) > 1 else "", ", ".join(map(repr, unknown))))
        for j, name in enumerate(self.names):
            wanted = col_types.get(name)
            if wanted is None:
                continue
            date_format = None
            if isinstance(wanted, tuple) and len(wanted) == 2 and wanted[0] == "date":
                wanted, date_format = wanted
            if wanted in ("text", "category"):
                self.kinds[j] = "text"
                self.categories[j] = wanted == "category"
            elif wanted in ("integer", "double", "logical", "date"):
                if date_format is None:
                    # A date field holds YYYYMMDD; text fields ISO dates.
                    date_format = "%Y%m%d" if self.field_types[j] == "D" else "%Y-%m-%d"
                self.conversions[j] = (wanted, date_format)
                self.kinds[j] = "text"
            else:
                raise ArgumentError("column '%s' (%s) cannot be read as %r"
                                    % (name, self.kinds[j], wanted))

    def result_kind(self, j):
        """The kind a column has in the result."""
        return self.conversions[j][0] if self.conversions[j] else self.kinds[j]

    def meta(self, source=None):
        """An empty DataFrame of the columns and dtypes that a read gives."""
        data = {}
        if source is not None:
            data[source] = pd.Series([], dtype=object)
        for j, (name, category) in enumerate(zip(self.names, self.categories)):
            data[name] = pd.Series(_empty(self.result_kind(j), category, self.as_bytes))
        return pd.DataFrame(data)


def _empty(kind, category, as_bytes):
    if kind == "text":
        return pd.Categorical([]) if category else np.array([], dtype=object)
    return _array({"kind": kind, "values": np.array([], dtype=_VALUE_TYPES[kind]),
                   "mask": np.array([], dtype=np.uint8)}, False)


_VALUE_TYPES = {"integer": np.int32, "double": np.float64, "date": np.int64,
                "logical": np.int8, "text": np.int32}


def _select(united, columns):
    if columns is None:
        return united
    names = [c["name"] for c in united]
    if isinstance(columns, (str, int)):
        columns = [columns]
    columns = list(columns)
    if all(isinstance(c, str) for c in columns):
        unknown = [c for c in columns if c not in names]
        if unknown:
            raise ColumnError("Unknown column%s: %s. The table has: %s."
                              % ("s" if len(unknown) > 1 else "",
                                 ", ".join(map(repr, unknown)), ", ".join(names[:20])))
        picked = list(dict.fromkeys(columns))
        return [united[names.index(c)] for c in picked]
    if all(isinstance(c, (int, np.integer)) and not isinstance(c, bool) for c in columns):
        outside = [c for c in columns if not -len(names) <= c < len(names)]
        if outside:
            raise ColumnError("Unknown column positions: %s; the table has %d columns."
                              % (", ".join(map(str, outside)), len(names)))
        picked = list(dict.fromkeys(int(c) % len(names) for c in columns))
        return [united[i] for i in picked]
    raise ArgumentError("columns must be column names or positions")


def _array(column, category):
    """A pandas array (or numpy array) of a column from the core, its buffers
    taken as they are."""
    kind = column["kind"]
    values = column["values"]
    if kind == "integer":
        return pd.arrays.IntegerArray(values, column["mask"].view(np.bool_))
    if kind == "double":
        return values
    if kind == "date":
        if not _PANDAS_2:
            outside = (values != np.iinfo(np.int64).min) & (np.abs(values) > _NANOSECOND_RANGE)
            if outside.any():
                raise ArgumentError("a date beyond the years 1678 to 2261, which pandas before "
                                    "2.0 cannot hold; read the column as text")
            values = np.where(values == np.iinfo(np.int64).min, values, values * 1_000_000_000)
        return values.view("M8[%s]" % _DATE_UNIT)
    if kind == "logical":
        return pd.arrays.BooleanArray(values == 1, values < 0)
    texts = column["texts"]
    if category:
        return pd.Categorical.from_codes(values, categories=pd.Index(texts, dtype=object))
    # Code -1 (missing) takes the last slot, None.
    pool = np.empty(len(texts) + 1, dtype=object)
    pool[:-1] = texts
    return pool.take(values)


def _converted(column, conversion, name, first_row):
    """A text column converted by a col_types rule: the core converts each
    distinct text once, the rows take their values by their codes. Values
    that do not fit are missing, with one ColTypeWarning per column."""
    kind, date_format = conversion
    texts = column["texts"]
    codes = column["values"]
    converted = _core.convert_texts(texts, kind, date_format)
    values = np.append(converted["values"], np.nan).take(codes)
    fits = np.append(converted["fits"], True).take(codes)
    if not fits.all():
        bad = np.flatnonzero(~fits)
        examples = ", ".join("'%s' (row %d)" % (texts[codes[i]], first_row + i + 1) for i in bad[:5])
        warnings.warn(ColTypeWarning(
            "Column '%s': %d value%s %s not %s and %s read as missing: %s."
            % (name, bad.size, "s" if bad.size > 1 else "", "are" if bad.size > 1 else "is",
               "a date as \"%s\"" % date_format if kind == "date" else
               {"integer": "an integer", "double": "a number", "logical": "a logical"}[kind],
               "are" if bad.size > 1 else "is", examples)), stacklevel=4)
    missing = np.isnan(values)
    if kind == "double":
        return values
    if kind == "integer":
        return pd.arrays.IntegerArray(np.where(missing, 0, values).astype(np.int32), missing)
    if kind == "logical":
        return pd.arrays.BooleanArray(values == 1, missing)
    seconds = np.where(missing, np.iinfo(np.int64).min, np.where(missing, 0, values).astype(np.int64) * 86400)
    return _array({"kind": "date", "values": seconds}, False)


def frame(columns, plan, rows, source=None, files=None, first_row=0):
    """A DataFrame of the core's columns, named as the plan says."""
    data = {}
    if source is not None:
        pool = np.array(plan.paths + [None], dtype=object)
        data[source] = pool.take(np.repeat(np.arange(len(files)), files))
    for j, (name, category) in enumerate(zip(plan.names, plan.categories)):
        if plan.conversions[j] and columns[j]["kind"] == "text":
            data[name] = _converted(columns[j], plan.conversions[j], name, first_row)
        else:
            data[name] = _array(columns[j], category)
        columns[j] = None  # a text column's codes go once its values are made
    if not data:
        return pd.DataFrame(index=pd.RangeIndex(rows))
    return pd.DataFrame(data, copy=False)


def _warn_after(plan, outcomes):
    for warning in plan.warnings:
        warnings.warn(warning, stacklevel=3)
    for outcome in outcomes:
        for warning in warnings_of(outcome):
            warnings.warn(warning, stacklevel=3)


def _raise_failure(result, plan, f=0):
    """The failure of a read raised, an encoding's in the words of the
    encoding that was asked for."""
    if isinstance(result, dict) and "failure" in result:
        asked = {"utf-8": "UTF-8"}.get(plan.encodings[f], plan.encodings[f])
        raise error_of(result["failure"], asked)
    return result


def _limit(n_max):
    if n_max is None:
        return 2 ** 64 - 1
    if isinstance(n_max, bool) or not isinstance(n_max, (int, np.integer)) or n_max < 0:
        raise ArgumentError("n_max must be a number of records, or None")
    return int(n_max)


def read_dbc(path_or_paths, columns=None, n_max=None, encoding="auto", verify=True,
             col_types=None, source=None):
    """Reads one or more .dbc files (or plain DBF tables) into a DataFrame.

    Values are those of R's read_dbc(): text trimmed of spaces, empty text
    missing; numeric fields without decimals as Int32 (a column turns into
    float64 from a value beyond the integer range on), other numbers
    float64; dates as datetime64; logicals as boolean. Several files bind by
    column name, a column that a file lacks missing in its rows, a column
    whose type differs between files read in the type that loses nothing
    (with a TypeWarning).

    columns: names or positions, or None for all. n_max: the most records
    over all files. encoding: 'auto' (UTF-8 when all of a table's text is,
    else code page 850), 'utf-8', 'cp850', 'latin1' or None (bytes). verify:
    compare each table with its stored CRC-32. col_types: 'text' (every
    column as stored text), 'category' (text columns as categories), or a
    dict of names to 'text', 'category', 'integer', 'double', 'logical',
    'date' or ('date', format) such as ('date', '%d%m%Y'): such a column is
    read as its stored text and converted by the core's rules, as R's
    read_dbc() converts it, values that do not fit missing (with a
    ColTypeWarning). source: the name of a first column holding each row's
    file.
    """
    paths = expand_paths(path_or_paths)
    limit = _limit(n_max)
    plan = Plan(paths, columns, encoding, col_types)
    result = _raise_failure(_core.read_tables(paths, plan.fields, plan.encodings, plan.kinds,
                                              plan.categories, limit, bool(verify), plan.as_bytes),
                            plan)
    _warn_after(plan, result["files"])
    rows = [f["rows"] for f in result["files"]] + [0] * (len(paths) - len(result["files"]))
    return frame(result["columns"], plan, result["rows"], source, rows)


def read_part(plan, f, verify=True, chunk_rows=None, index=0):
    """File `f` of a plan read alone (its columns those of the whole plan),
    or its chunk number `index` of `chunk_rows` rows."""
    path = plan.paths[f]
    if chunk_rows is None:
        result = _raise_failure(_core.read_tables([path], [plan.fields[f]], [plan.encodings[f]],
                                                  plan.kinds, plan.categories, 2 ** 64 - 1,
                                                  bool(verify), plan.as_bytes), plan, f)
        return frame(result["columns"], plan, result["rows"])
    for i, chunk in enumerate(_chunks(plan, f, chunk_rows, None, verify)):
        if i == index:
            return chunk
    return plan.meta()


def iter_dbc(path, chunk_size=100_000, columns=None, n_max=None, encoding="auto", verify=True,
             col_types=None):
    """Yields the table of one file as DataFrames of `chunk_size` rows (the
    last one shorter), with the columns and types of read_dbc(): a first
    reading settles the integer columns that turn into doubles and the
    encoding, when they matter. Memory holds about two chunks."""
    if isinstance(chunk_size, bool) or not isinstance(chunk_size, (int, np.integer)) or chunk_size < 1:
        raise ArgumentError("chunk_size must be a number of rows, at least 1")
    paths = expand_paths(path)
    if len(paths) != 1:
        raise ArgumentError("iter_dbc() reads one file")
    plan = Plan(paths, columns, encoding, col_types)
    return _chunks(plan, 0, chunk_size, _limit(n_max), verify)


def _chunks(plan, f, chunk_size, limit, verify):
    if limit is None:
        limit = 2 ** 64 - 1
    handoff = queue.Queue(maxsize=1)
    cancel = _core.CancelFlag()

    def put(item):
        while not cancel.is_set():
            try:
                handoff.put(item, timeout=0.05)
                return True
            except queue.Full:
                pass
        return False

    def work():
        try:
            result = _core.read_chunks(plan.paths[f], plan.fields[f], plan.encodings[f], plan.kinds,
                                       plan.categories, limit, bool(verify), plan.as_bytes,
                                       int(chunk_size), lambda c: put(("chunk", c)), cancel)
            put(("end", result))
        except BaseException as error:  # handed to the consumer
            put(("error", error))

    reader = threading.Thread(target=work, name="quarnelo-iter_dbc", daemon=True)
    reader.start()
    first_row = 0
    try:
        while True:
            kind, item = handoff.get()
            if kind == "chunk":
                rows = len(item[0]["values"]) if item else 0
                yield frame(item, plan, rows, first_row=first_row)
                first_row += rows
            elif kind == "error":
                raise item
            else:
                result = _raise_failure(item, plan, f)
                _warn_after(plan, [result["file"]])
                return
    finally:
        cancel.set()
        while reader.is_alive():
            try:
                handoff.get(timeout=0.05)
            except queue.Empty:
                pass
        reader.join()
