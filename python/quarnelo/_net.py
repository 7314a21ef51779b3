"""The publisher's files: the catalogue of a system's files and downloads,
by the core (src/net: libcurl, resumed transfers, each file checked by the
table job before it is published)."""

import os

import pandas as pd

from . import _core
from .errors import ArgumentError, DownloadError, InterruptedError_, checked

_SYSTEMS = os.path.join(os.path.dirname(__file__), "systems.csv")


def _list(value, kind=str):
    if value is None:
        return []
    if isinstance(value, (str, int)):
        value = [value]
    items = list(value)
    if not all(isinstance(v, kind) for v in items):
        raise ArgumentError("expected %s values, got %r" % (kind.__name__, value))
    return items


def _table():
    with open(_SYSTEMS, encoding="utf-8") as f:
        return f.read()


def dbc_catalog(system, type=None, uf=None, year=None, month=None, base_url=None,  # noqa: A002
                connections=4, timeout=30, attempts=5):
    """The publisher's files of `system` ("SIH", "SIM", ...), of its file
    types, states, years and months (each a value or a list, None for any),
    listed from its folders: a DataFrame with system, type, uf, year, month,
    part, file, url, size and modified (seconds since 1970)."""
    result = checked(_core.catalog(_table(), _list(system), _list(type), _list(uf),
                                   _list(year, int), _list(month, int), base_url or "",
                                   int(connections), int(timeout), int(attempts)))
    if result["problem"]:
        raise ArgumentError(result["problem"])
    failures = result["failures"]
    if failures and not result["entries"] and not all(missing for _, _, missing in failures):
        folder, message, _ = failures[0]
        raise DownloadError("The folder '%s' could not be listed: %s." % (folder, message),
                            file=folder, kind="network")
    columns = ["system", "type", "uf", "year", "month", "part", "file", "url", "size", "modified"]
    frame = pd.DataFrame(result["entries"], columns=columns)
    for name in ("year", "month", "size", "modified"):
        frame[name] = frame[name].astype("Int64")
    return frame


def dbc_download(files, folder, overwrite=False, verify=True, connections=4, timeout=30,
                 attempts=5):
    """Fetches files into `folder`: URLs, or a catalogue from dbc_catalog().
    A file already there with the server's size and sound is not fetched
    again; a transfer cut short is resumed; each file is checked before it
    is published under its name. Returns a DataFrame (url, path, status,
    bytes); raises DownloadError naming the files that failed, once the
    others are done."""
    if isinstance(files, pd.DataFrame):
        urls = files["url"].tolist()
        sizes = [None if pd.isna(s) else int(s) for s in files.get("size", [None] * len(urls))]
        times = [None if pd.isna(t) else int(t) for t in files.get("modified", [None] * len(urls))]
    else:
        urls = _list(files)
        sizes = times = [None] * len(urls)
    folder = os.fspath(folder)
    os.makedirs(folder, exist_ok=True)
    paths = [os.path.join(folder, url.rstrip("/").rsplit("/", 1)[-1]) for url in urls]
    outcomes = _core.download(urls, paths, sizes, times, int(connections), int(timeout),
                              int(attempts), bool(verify), bool(overwrite))
    if any(o["status"] == "interrupted" for o in outcomes):
        raise InterruptedError_("The downloads were interrupted; a later run resumes them.",
                                kind="interrupted")
    report = pd.DataFrame({"url": urls, "path": paths,
                           "status": [o["status"] for o in outcomes],
                           "bytes": [o["bytes"] for o in outcomes]})
    failed = [(path, o) for path, o in zip(paths, outcomes) if o["status"] == "failed"]
    if failed:
        error = DownloadError("; ".join("'%s' %s" % (p, o["message"]) for p, o in failed) + ".",
                              file=failed[0][0], kind=failed[0][1]["kind"])
        error.report = report
        raise error
    return report
