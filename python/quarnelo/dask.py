"""quarnelo on Dask: tables as a dask.dataframe, one partition per file (or
per chunk of a large file), and conversions spread over a cluster's workers.
Works on any Dask scheduler, distributed included: each task calls the core
on the worker that runs it."""

import os

import dask
import dask.dataframe as dd
import pandas as pd

from . import _core
from . import _files
from ._files import _outputs
from ._read import Plan, _encoding_name, expand_paths, read_part
from .errors import ColumnError, QuarneloError


class _Partition:
    """Reads one partition: file f whole, or its i-th chunk of `rows` rows,
    in the columns and dtypes of the plan of all files."""

    def __init__(self, plan, verify, rows):
        self.plan = plan
        self.meta = plan.meta()
        self.verify = verify
        self.rows = rows

    def __call__(self, part):
        f, index = part
        data = read_part(self.plan, f, self.verify, self.rows, index)
        return _as_meta(data, self.meta, self.plan.paths[f])


def _as_meta(data, meta, path):
    """A file's columns in the dtypes that the headers of all files settle.
    A column that a file gives in another dtype (an integer column that
    turns into doubles there) is converted when nothing is lost."""
    for name in meta.columns:
        wanted = meta[name].dtype
        # Categories are each partition's own.
        if data[name].dtype == wanted or (isinstance(wanted, pd.CategoricalDtype) and
                                          isinstance(data[name].dtype, pd.CategoricalDtype)):
            continue
        try:
            data[name] = data[name].astype(wanted)
        except (TypeError, ValueError):
            raise ColumnError("Column '%s' of '%s' holds values that its type in the other files "
                              "(%s) cannot hold; read it with col_types={'%s': 'double'}."
                              % (name, path, wanted, name), file=path) from None
    return data


def read_dbc(paths, columns=None, encoding="auto", verify=True, col_types=None,
             rows_per_partition=None):
    """A dask.dataframe of the tables of `paths` (files or folders), bound as
    quarnelo.read_dbc() binds them. Its meta comes from the headers alone.
    Each file is a partition; with rows_per_partition, a file of more
    records is split into partitions of that many rows (each decodes the
    file from its start up to its rows)."""
    paths = expand_paths(paths)
    plan = Plan(paths, columns, encoding, col_types)
    parts = []
    for f, header in enumerate(plan.headers):
        count = 1
        if rows_per_partition is not None and header["records"] > rows_per_partition:
            count = -(-header["records"] // rows_per_partition)
        parts.extend((f, i) for i in range(count))
    reader = _Partition(plan, verify, rows_per_partition)
    return dd.from_map(reader, parts, meta=plan.meta(), enforce_metadata=False)


def _convert_one(convert, source, target, overwrite):
    """One file converted on a worker: a report rather than an exception, so
    that one bad file leaves the others done."""
    try:
        convert(source, target, overwrite=overwrite)
        return {"input": source, "output": target, "error": None}
    except QuarneloError as error:
        return {"input": source, "output": target, "error": str(error),
                "kind": type(error).__name__}


def convert_files(paths, folder, convert, extension, overwrite=False):
    """Converts each file of `paths` into `folder` with `convert(source,
    target, overwrite=...)` (a function of quarnelo that publishes its output
    safely), one task per file on the current Dask scheduler. Returns a
    DataFrame with a row per file: input, output, error (None when done),
    kind. A task whose worker dies is run again by the scheduler; an output
    appears under its name only complete. Outputs that exist are refused
    before any task starts, unless overwrite."""
    inputs = expand_paths(paths)
    folder = os.fspath(folder)
    os.makedirs(folder, exist_ok=True)
    outputs = _outputs(inputs, None, folder, extension, overwrite)
    # The outputs are known to be free (or to be replaced): a task run again
    # (its worker died, or its result was lost with it) replaces what its
    # earlier run published, one complete file by another.
    tasks = [dask.delayed(_convert_one, pure=False)(convert, s, t, True)
             for s, t in zip(inputs, outputs)]
    reports = dask.compute(*tasks)
    return pd.DataFrame(list(reports), columns=["input", "output", "error", "kind"])


# The plans of datasets on this process (a worker), by their arguments and
# the widenings made so far: each worker plans a dataset once, from the
# headers, as the client planned it.
_PLANS = {}


def _dataset_plan(arguments, widened):
    key = (arguments, widened)
    plan = _PLANS.get(key)
    if plan is None:
        plan = _files.plan_dataset(*arguments)
        for types in widened:
            plan.widen(list(types))
        _PLANS.clear()
        _PLANS[key] = plan
    return plan


def _write_part(arguments, widened, index):
    """Input `index` of a dataset written on a worker by the core, which
    publishes it from a scratch folder beside its place: a report rather than
    an exception, so that one bad file leaves the others done."""
    source = arguments[0][index]
    try:
        plan = _dataset_plan(arguments, widened)
        result = _files.write_dataset_file(plan, index, arguments[4])
        return {"input": source, "output": result["output"], "error": None, "kind": None,
                "skipped": result["skipped"], "types": tuple(result["types"])}
    except QuarneloError as error:
        return {"input": source, "output": None, "error": str(error),
                "kind": type(error).__name__, "skipped": False, "types": None}


def to_parquet(paths, dataset_dir, columns=None, partition_by=None, encoding="auto", text=False,
               row_group=100_000, verify=True, overwrite=False):
    """The tables of `paths` (files or folders) as one Parquet dataset in the
    folder `dataset_dir`, as quarnelo.dbc2parquet(dataset=True) writes it:
    planned once from every header (here, and again on each worker from the
    same headers), each input then written by one task on the current Dask
    scheduler, distributed included, into a scratch folder beside its place
    on the shared destination and published there only complete. A task
    whose worker dies is run again by the scheduler; what it had begun is
    never published. A column that one input widened is widened in all,
    which are written again. Returns a DataFrame with a row per input:
    input, output, error (None when done), kind, skipped (unchanged since an
    earlier run)."""
    inputs = expand_paths(paths)
    chosen = () if columns is None else (columns,) if isinstance(columns, str) else tuple(columns)
    if partition_by is not None:
        partition_by = (partition_by,) if isinstance(partition_by, str) else tuple(partition_by)
    arguments = (tuple(inputs), os.fspath(dataset_dir), chosen, partition_by,
                 _encoding_name(encoding), bool(text), int(row_group), bool(verify),
                 bool(overwrite))
    plan = _files.plan_dataset(*arguments)  # refuses a dataset that cannot be, before any task
    widened = ()
    while True:
        tasks = [dask.delayed(_write_part, pure=False)(arguments, widened, i)
                 for i in range(len(inputs))]
        reports = dask.compute(*tasks)
        grew = [r["types"] for r in reports if r["types"] is not None and plan.widen(list(r["types"]))]
        if not grew:
            break
        widened = widened + tuple(grew)
    frame = pd.DataFrame(list(reports), columns=["input", "output", "error", "kind", "skipped"])
    return frame
