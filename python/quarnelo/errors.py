"""Exceptions and warnings of quarnelo, mirroring the R package's condition
classes (R/conditions.R). Every failure of the core comes with the kind of
the table job's outcome (src/table/table_job.h OutcomeKind) and its words;
OUTCOME_ERRORS below is the one table that maps a kind to a class."""


class QuarneloError(Exception):
    """Any failure of quarnelo (R: quarnelo_error). `file` names the file
    concerned, `kind` the core's verdict (an OutcomeKind name such as
    "checksum_mismatch")."""

    def __init__(self, message, file=None, kind=None):
        super().__init__(message)
        self.file = file
        self.kind = kind


class InputError(QuarneloError):
    """An input that does not exist, cannot be read, is not a file, or
    changed while it was read (R: quarnelo_input_error)."""


class NotATableError(QuarneloError):
    """Not a .dbc or DBF file at all: an HTML page, an archive, random bytes
    (R: quarnelo_header_error)."""


class IncompleteError(QuarneloError):
    """A table that ends before its end: a download cut short
    (R: quarnelo_incomplete_error)."""


class DamagedError(QuarneloError):
    """Damaged data: a bad compressed stream, a table longer than its header
    declares, or text-mode damage that no check value can confirm undone
    (R: quarnelo_damaged_error)."""


class ShortTableError(DamagedError, IncompleteError):
    """A whole compressed stream that holds fewer records than its header
    promises: damage, and an incomplete table (R gives both classes)."""


class ChecksumError(QuarneloError):
    """A table that does not match the CRC-32 stored in its file
    (R: quarnelo_checksum_error)."""


class EncodingError(QuarneloError):
    """Text that is not valid in the encoding asked for
    (R: quarnelo_encoding_error)."""


class OutputError(QuarneloError):
    """An output that may not or cannot be written (R: quarnelo_output_error)."""


class RepairError(QuarneloError):
    """A repair asked for a file that does not show the damage it undoes
    (R: quarnelo_repair_error)."""


class DatasetError(QuarneloError):
    """A Parquet dataset that cannot be written as asked
    (R: quarnelo_dataset_error)."""


class DownloadError(QuarneloError):
    """A file that could not be fetched (R: quarnelo_download_error)."""


class ColumnError(QuarneloError, KeyError):
    """Columns asked for that the tables do not have."""

    __str__ = Exception.__str__


class ArgumentError(QuarneloError, ValueError):
    """An argument that cannot be followed."""


class InterruptedError_(QuarneloError):
    """Work stopped on request before its end."""


class QuarneloWarning(UserWarning):
    """Any warning of quarnelo."""


class RepairWarning(QuarneloWarning):
    """A file damaged by a download in text mode, repaired and confirmed by
    its CRC-32."""


class PlainDbfWarning(QuarneloWarning):
    """A plain DBF table under a .dbc name, read as it is."""


class TypeWarning(QuarneloWarning):
    """A column whose type differs between files, read in a type that loses
    nothing."""


class ColTypeWarning(QuarneloWarning):
    """Values of a column that did not fit the type col_types gave it, read
    as missing (R: the warning of read_dbc()'s col_types)."""


# The kinds of the table job's outcomes and their classes, as R/conditions.R
# maps them.
OUTCOME_ERRORS = {
    "cannot_open": InputError,
    "unreadable": InputError,
    "changed": InputError,
    "compressed_table": InputError,
    "not_whole_table": InputError,
    "too_many_partitions": InputError,
    "not_a_table": NotATableError,
    "incomplete": IncompleteError,
    "damaged": DamagedError,
    "short_table": ShortTableError,
    "checksum_mismatch": ChecksumError,
    "unverified_repair": DamagedError,
    "invalid_text": EncodingError,
    "disk_failure": OutputError,
    "output_exists": OutputError,
    "no_text_mode_damage": RepairError,
    "interrupted": InterruptedError_,
}

OUTCOME_WARNINGS = {"repaired": RepairWarning, "plain_table": PlainDbfWarning}


def printable(text):
    """A value with its bytes above 127 in hexadecimal, as <e9>."""
    raw = text.encode("utf-8", "surrogateescape") if isinstance(text, str) else text
    return "".join(chr(b) if 0x20 <= b < 0x80 else "<%02x>" % b for b in raw)


def _sentence(text):
    # The full stop that ends the core's words, unless they end in a mark of
    # their own.
    return text if text[-1:] in ".?!" else text + "."


def error_of(failure, encoding="utf-8"):
    """The exception for a failure that the core reported."""
    kind = failure["kind"]
    file = failure["file"]
    if kind == "invalid_text" and failure.get("bad_text"):
        message = ("The text '%s' in '%s' is not valid in the encoding \"%s\"; try "
                   "encoding='auto' or None." % (printable(failure["bad_text"]), file, encoding))
    elif kind == "output_exists":
        message = "Output file '%s' already exists; use overwrite=True to replace it." % file
    else:
        message = _sentence("'%s' %s" % (file, failure["message"]))
        if kind == "checksum_mismatch":
            message += " Use verify=False to accept the table as it is."
    return OUTCOME_ERRORS.get(kind, InputError)(message, file=file, kind=kind)


def warnings_of(outcome):
    """The warnings of a job that succeeded, naming its input."""
    return [OUTCOME_WARNINGS.get(kind, QuarneloWarning)(_sentence("'%s' %s" % (outcome["file"], text)))
            for kind, text in outcome.get("warnings", ())]


def checked(result):
    """The result of a call of the core, or its failure raised."""
    if isinstance(result, dict) and "failure" in result:
        raise error_of(result["failure"])
    return result
