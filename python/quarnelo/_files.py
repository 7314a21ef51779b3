"""Files in, files out: the table job's conversions, which publish an output
only once it is complete and checked (the core's scratch folder beside the
output, then an atomic move into place), and what a file's header says."""

import os
import warnings

from . import _core
from ._read import _encoding_name, expand_paths
from .errors import (ArgumentError, ColTypeWarning, DatasetError, OutputError, TypeWarning,
                     checked, error_of, warnings_of)


def _outputs(inputs, output, folder, extension, overwrite):
    if output is not None and folder is not None:
        raise ArgumentError("give output or folder, not both")
    try:
        plan = _core.plan_outputs(inputs, None if output is None else os.fspath(output),
                                  None if folder is None else os.fspath(folder), extension,
                                  bool(overwrite))
    except ValueError as error:
        raise ArgumentError(str(error)) from None
    for path, problem in zip(plan["outputs"], plan["problems"]):
        if problem:
            kind = "output_exists" if problem.startswith("already exists") else "disk_failure"
            raise OutputError("Output file '%s' %s." % (path, problem), file=path, kind=kind)
    return plan["outputs"]


def _warn(result):
    for warning in warnings_of(result):
        warnings.warn(warning, stacklevel=4)


def _convert(convert, inputs, outputs, *args):
    done = []
    for source, target in zip(inputs, outputs):
        result = checked(convert(source, target, *args))
        _warn(result)
        done.append(result["output"])
    return done


def dbc2dbf(path_or_paths, output=None, folder=None, overwrite=False, verify=True):
    """Decompresses .dbc files into .dbf files: FILE.dbc gives FILE.dbf beside
    it, or `output` (one file), or in `folder`. Each table is checked against
    its stored CRC-32 (unless verify=False) and its header's size, and
    text-mode download damage is undone when the CRC-32 confirms it; an
    existing file is replaced only with overwrite=True. Returns the paths
    written."""
    inputs = expand_paths(path_or_paths)
    outputs = _outputs(inputs, output, folder, ".dbf", overwrite)
    return _convert(_core.convert_to_dbf, inputs, outputs, bool(overwrite), bool(verify))


def dbf2dbc(path_or_paths, output=None, folder=None, overwrite=False, best=False):
    """Compresses DBF tables into .dbc files, each decoded again and checked
    against its CRC-32 before it is put in place. Returns the paths
    written."""
    if isinstance(path_or_paths, (str, os.PathLike)):
        path_or_paths = [path_or_paths]
    inputs = [os.fspath(p) for p in path_or_paths]
    outputs = _outputs(inputs, output, folder, ".dbc", overwrite)
    return _convert(_core.convert_to_dbc, inputs, outputs, bool(overwrite), bool(best))


def _conversions(col_types):
    if col_types is None:
        return {}
    if not isinstance(col_types, dict):
        raise ArgumentError("col_types must be a dict of column names to 'integer', 'double', "
                            "'logical', 'date' or ('date', format)")
    conversions = {}
    for name, wanted in col_types.items():
        date_format = "%Y%m%d"
        if isinstance(wanted, tuple) and len(wanted) == 2 and wanted[0] == "date":
            wanted, date_format = wanted
        if wanted not in ("integer", "double", "logical", "date"):
            raise ArgumentError("column '%s' cannot be written as %r" % (name, wanted))
        conversions[name] = (wanted, date_format)
    return conversions


def _warn_problems(result):
    for warning in result.get("type_warnings", ()):
        warnings.warn(TypeWarning(warning[:1].upper() + warning[1:] + "."), stacklevel=4)
    for problem in result.get("problems", ()):
        examples = ", ".join("'%s' (row %d)" % (v, r + 1)
                             for v, r in zip(problem["values"], problem["rows"]))
        warnings.warn(ColTypeWarning("Column '%s': %d value%s did not fit its type and %s "
                                     "written as null: %s."
                                     % (problem["column"], problem["count"],
                                        "s" if problem["count"] > 1 else "",
                                        "were" if problem["count"] > 1 else "was", examples)),
                      stacklevel=4)


def _parquet_checked(result, encoding):
    if "failure" in result:
        asked = {"utf-8": "UTF-8"}.get(encoding, encoding)
        raise error_of(result["failure"], asked)
    _warn(result)
    _warn_problems(result)
    return result


def dbc2parquet(path_or_paths, output=None, folder=None, overwrite=False, columns=None,
                encoding="auto", text=False, verify=True, row_group=100_000, col_types=None,
                dataset=False, partition_by=None):
    """Tables into Parquet files by the core's Parquet writer (zstd pages, a
    row group per `row_group` rows), each written in a scratch folder and
    published once complete. Columns are typed as read_dbc() types them;
    `columns` picks some by name, text=True keeps every column as its stored
    text, col_types converts text columns ({'DTOBITO': ('date', '%d%m%Y')}).

    With dataset=True, `output` is one folder that holds all inputs as one
    dataset: one schema planned from every header (a source_file column
    names each row's file), Hive partitions by what the publisher's names
    hold (type, uf, year, month), or `partition_by` (keys, or a column of
    the tables); files unchanged since an earlier run are skipped. Returns
    the paths written."""
    inputs = expand_paths(path_or_paths)
    chosen = [] if columns is None else [columns] if isinstance(columns, str) else list(columns)
    encoding = _encoding_name(encoding)
    if dataset:
        if output is None or folder is not None:
            raise ArgumentError("with dataset=True, output must be one folder")
        if col_types is not None:
            raise ArgumentError("col_types does not apply to a dataset")
        return _write_dataset(inputs, os.fspath(output), chosen, partition_by, encoding, text,
                              row_group, verify, overwrite)
    conversions = _conversions(col_types)
    outputs = _outputs(inputs, output, folder, ".parquet", overwrite)
    for source, target in zip(inputs, outputs):
        _parquet_checked(_core.write_parquet(source, target, bool(overwrite), chosen, encoding,
                                             bool(text), bool(verify), int(row_group),
                                             conversions), encoding)
    return outputs


def plan_dataset(inputs, folder, columns=(), partition_by=None, encoding="auto", text=False,
                 row_group=100_000, verify=True, overwrite=False):
    """The core's plan of a dataset (its schema, its outputs), refused as a
    whole before anything is written when it cannot be."""
    if partition_by is not None:
        partition_by = [partition_by] if isinstance(partition_by, str) else list(partition_by)
    plan = _core.plan_dataset(inputs, folder, list(columns), partition_by, encoding, bool(text),
                              int(row_group), bool(verify), bool(overwrite))
    if plan.problem:
        raise DatasetError("The dataset cannot be written: %s." % plan.problem, file=folder)
    for warning in plan.warnings:
        warnings.warn(TypeWarning(warning[:1].upper() + warning[1:] + "."), stacklevel=3)
    return plan


def write_dataset_file(plan, index, encoding="auto"):
    """Input `index` of a dataset's plan written (or skipped, unchanged):
    the core's result, or its failure raised."""
    return _parquet_checked(plan.write(index), encoding)


def _write_dataset(inputs, folder, columns, partition_by, encoding, text, row_group, verify,
                   overwrite):
    plan = plan_dataset(inputs, folder, columns, partition_by, encoding, text, row_group, verify,
                        overwrite)
    # A column that one input widened is widened in all, which are written
    # again.
    while True:
        results = [write_dataset_file(plan, i, encoding) for i in range(len(inputs))]
        if not any([plan.widen(r["types"]) for r in results]):
            return plan.outputs


def dbc_info(path_or_paths, encoding="auto"):
    """What the header of each file says, nothing decompressed: a dict (a
    list of them for several files) with format, version, last_update,
    records, record_length, header_size, stored_crc, text_mode_damage and
    fields (name, type, length, decimals, kind)."""
    single = isinstance(path_or_paths, (str, os.PathLike)) and not os.path.isdir(path_or_paths)
    infos = [checked(_core.header_info(p, _encoding_name(encoding)))
             for p in expand_paths(path_or_paths)]
    for info in infos:
        del info["encoding"]
    return infos[0] if single else infos


def dbc_verify(path_or_paths, verify=True):
    """Decodes each file by the table job without writing anything and checks
    it against its stored CRC-32 and its record count. Returns a dict per
    file (records, format, crc_checked, stored_crc, computed_crc, repaired);
    raises for a file that is not sound."""
    single = isinstance(path_or_paths, (str, os.PathLike)) and not os.path.isdir(path_or_paths)
    results = []
    for path in expand_paths(path_or_paths):
        result = checked(_core.verify_table(path, bool(verify)))
        _warn(result)
        results.append({k: result[k] for k in ("file", "records", "format", "crc_checked",
                                               "stored_crc", "computed_crc", "repaired")})
    return results[0] if single else results
