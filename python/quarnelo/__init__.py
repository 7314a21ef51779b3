"""quarnelo: .dbc files (DATASUS's compressed dBase tables) read and written
by a native core, for pandas and Dask."""

from ._files import dbc2dbf, dbc2parquet, dbc_info, dbc_verify, dbf2dbc
from ._net import dbc_catalog, dbc_download
from ._read import iter_dbc, read_dbc
from .errors import (ArgumentError, ChecksumError, ColTypeWarning, ColumnError, DamagedError,
                     DatasetError, DownloadError, EncodingError, IncompleteError, InputError,
                     InterruptedError_, NotATableError, OutputError, PlainDbfWarning,
                     QuarneloError, QuarneloWarning, RepairError, RepairWarning,
                     ShortTableError, TypeWarning)

__all__ = [
    "read_dbc", "iter_dbc", "dbc2dbf", "dbf2dbc", "dbc2parquet", "dbc_info", "dbc_verify",
    "dbc_catalog", "dbc_download",
    "QuarneloError", "InputError", "NotATableError", "IncompleteError", "DamagedError",
    "ShortTableError", "ChecksumError", "EncodingError", "OutputError", "RepairError",
    "DatasetError", "DownloadError", "ColumnError", "ArgumentError", "InterruptedError_",
    "QuarneloWarning", "RepairWarning", "PlainDbfWarning", "TypeWarning", "ColTypeWarning",
]
