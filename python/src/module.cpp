// The Python extension quarnelo._core: the core's table job (table/
// table_job.h) and its sinks, the column plan of several tables (values/
// column_union.h), the Parquet writer and datasets, and the downloads, bound
// to Python. It decides nothing about a file: every entry returns what the
// core found, a failure as {"failure": {"kind", "message", "file", ...}}
// with the job's OutcomeKind named, which the Python package maps to its
// exceptions in one table (quarnelo/errors.py). The core works with the GIL
// released, watched by a CallGuard (call_guard.h).
#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include <sys/stat.h>

#include <algorithm>
#include <map>
#include <cmath>
#include <cstring>
#include <ctime>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "call_guard.h"
#include "files/output_paths.h"
#include "net/catalog.h"
#include "net/file_names.h"
#include "net/transfer.h"
#include "parquet/parquet_footer.h"
#include "read/record_assembler.h"
#include "read/table_survey.h"
#include "sinks/dbc_compression.h"
#include "sinks/parquet_dataset.h"
#include "sinks/table_copy_sink.h"
#include "sinks/table_to_parquet.h"
#include "table/file_plan.h"
#include "table/outcome_text.h"
#include "table/record_plan.h"
#include "table/survey_job.h"
#include "table/table_job.h"
#include "table/table_source.h"
#include "table_columns.h"
#include "values/civil_date.h"
#include "values/column_union.h"
#include "values/field_names.h"
#include "values/typed_values.h"

namespace py = pybind11;

namespace quarnelo::python {
namespace {

// ---------------------------------------------------------------- names

ColumnKind kind_from_name(const std::string& name) {
  // Compares with describe(), the same function that names kinds in the results, so a kind that
  // Python got from plan_columns() can be passed back to the readers as it is.
  for (const ColumnKind kind : {ColumnKind::text, ColumnKind::integer, ColumnKind::number,
                                ColumnKind::date, ColumnKind::logical}) {
    if (name == describe(kind)) return kind;
  }
  throw py::value_error("unknown column kind '" + name + "'");
}

// Python's names of the text decodings (table/file_plan.h): "auto",
// "utf-8", "cp850", "latin1" or "bytes" (None in Python).
TextDecoding decoding_from_name(const std::string& name) {
  TextDecoding decoding;
  // The lookup is strict about spelling: Python's "utf-8" is known, while "utf8" and "UTF-8" are
  // refused and become a ValueError. No GIL is needed to throw it, as py::value_error is a plain
  // C++ exception until pybind11 translates it; read_tables() and column_request() rely on this
  // when they run with the GIL released.
  if (!quarnelo::decoding_from_name(name, Reader::python, &decoding)) {
    throw py::value_error("unknown encoding '" + name + "'");
  }
  return decoding;
}

const char* encoding_name(TextEncoding encoding) {
  return quarnelo::encoding_name(encoding, Reader::python);
}

const char* format_name(TableFormat format) {
  switch (format) {
    case TableFormat::dbf: return "dbf";
    case TableFormat::dbc: return "dbc";
    case TableFormat::detect: return "detect";
  }
  return "detect";
}


// With the default "replace", bytes that are not valid UTF-8 become U+FFFD instead of raising, so
// a damaged name or message can still be reported. The decoder returns a new reference, which
// reinterpret_steal takes over without adding another. Needs the GIL.
py::str utf8_text(const std::string& text, const char* errors = "replace") {
  return py::reinterpret_steal<py::str>(
      PyUnicode_DecodeUTF8(text.data(), static_cast<Py_ssize_t>(text.size()), errors));
}

// ---------------------------------------------------------------- outcomes

// What the job said of a file: {"kind", "message", "file", "warnings",
// "repaired", "format", "records", "crc_checked", "stored_crc",
// "computed_crc"}. `file` is the input, or the output for a failure of the
// output (disk_failure, output_exists).
py::dict outcome_object(const JobOutcome& outcome, const std::string& input,
                        const std::string& output = "") {
  py::dict dict;
  dict["kind"] = kind_name(outcome.kind);
  dict["message"] = utf8_text(outcome_words(outcome, Reader::python));
  // Decides which path the user is pointed to. Converting a.dbc to a.dbf, a full disk names a.dbf,
  // while a wrong CRC-32 names a.dbc. Callers that have no output leave it empty, and then the
  // input is named in every case.
  const bool about_output =
      outcome.kind == OutcomeKind::disk_failure || outcome.kind == OutcomeKind::output_exists;
  dict["file"] = about_output && !output.empty() ? output : input;
  py::list warnings;
  for (const JobWarning& warning : outcome.warnings) {
    warnings.append(py::make_tuple(warning_name(warning.kind),
                                   utf8_text(warning_words(warning, Reader::python))));
  }
  dict["warnings"] = warnings;
  dict["repaired"] = outcome.repaired();
  dict["format"] = format_name(outcome.table.format);
  dict["records"] = outcome.table.header.records;
  dict["crc_checked"] = outcome.table.crc_checked;
  dict["stored_crc"] = format_crc(outcome.table.stored_crc);
  dict["computed_crc"] = format_crc(outcome.table.computed_crc);
  return dict;
}

// The "failure" key is how the Python package tells a failure from a result, so a function that
// returns a failed outcome wraps it here instead of returning the bare dictionary.
py::dict failed(py::dict failure) {
  py::dict dict;
  dict["failure"] = failure;
  return dict;
}

// For failures found outside a job: builds an outcome with just a kind and a message, so that the
// dictionary has the same keys as that of a job's own failure.
py::dict failure_object(OutcomeKind kind, const std::string& message, const std::string& file) {
  JobOutcome outcome;
  outcome.kind = kind;
  outcome.message = message;
  return outcome_object(outcome, file);
}

// ---------------------------------------------------------------- arrays

template <typename T>
py::array take_buffer(Buffer<T>* buffer) {
  // The size is read first because release() gives the memory away. The array then uses that same
  // memory without a copy, and the capsule, as the array's base object, frees it with std::free
  // when the last array or view on it is gone. The memory must therefore come from the malloc
  // family.
  const size_t size = buffer->size();
  T* data = buffer->release();
  // A buffer that holds no memory gives a new empty array of the same type, so Python still sees
  // the right dtype for a column of no rows.
  if (data == nullptr) return py::array_t<T>(0);
  py::capsule owner(data, [](void* memory) { std::free(memory); });
  return py::array_t<T>({size}, {sizeof(T)}, data, owner);
}

py::list text_list(const std::vector<std::string>& texts, bool as_bytes) {
  py::list list(texts.size());
  for (size_t i = 0; i < texts.size(); i++) {
    const std::string& text = texts[i];
    // As bytes, the text goes to Python untouched, which "bytes" decoding needs; as str, invalid
    // sequences are replaced. Either call returns null with a Python error set when it fails, for
    // instance for want of memory.
    PyObject* value =
        as_bytes ? PyBytes_FromStringAndSize(text.data(), static_cast<Py_ssize_t>(text.size()))
                 : PyUnicode_DecodeUTF8(text.data(), static_cast<Py_ssize_t>(text.size()), "replace");
    if (value == nullptr) throw py::error_already_set();
    // PyList_SET_ITEM takes over the new reference and does not release what the slot held. That
    // is right here because the list was just made at its full size with empty slots, and each is
    // filled once.
    PyList_SET_ITEM(list.ptr(), static_cast<Py_ssize_t>(i), value);
  }
  return list;
}

// A column for Python: {"kind", "values", "mask"?, "texts"?}. Needs the GIL.
py::dict column_object(ColumnData* column, bool sorted_text, bool as_bytes) {
  // Moves the column's data out as it goes, so a column can be turned into a Python object once;
  // afterwards its buffers have been given away.
  py::dict dict;
  dict["kind"] = describe(column->kind);
  switch (column->kind) {
    case ColumnKind::integer: {
      // The mask is worked out from the whole column, so it has to be made before the next line
      // releases the integers.
      Buffer<uint8_t> mask = integer_mask(*column);
      dict["values"] = take_buffer(&column->ints);
      dict["mask"] = take_buffer(&mask);
      break;
    }
    case ColumnKind::text: {
      {
        // Settling the distinct texts touches no Python object and may take long on a large
        // column, so other Python threads can run meanwhile. The block ends before text_list(),
        // which creates Python objects and needs the GIL back.
        py::gil_scoped_release release;
        settle_texts(column, sorted_text);
      }
      dict["texts"] = text_list(column->texts, as_bytes);
      // Python has its own copies by now; dropping these strings here keeps both sets from living
      // on while the remaining columns are built.
      column->texts.clear();
      // For a text column the integers are codes, positions in "texts". They are taken after
      // settle_texts(), which is given the column to change, so that codes and texts agree.
      dict["values"] = take_buffer(&column->ints);
      break;
    }
    case ColumnKind::number:
      dict["values"] = take_buffer(&column->doubles);
      break;
    case ColumnKind::date:
      dict["values"] = take_buffer(&column->seconds);
      break;
    case ColumnKind::logical:
      dict["values"] = take_buffer(&column->flags);
      break;
  }
  return dict;
}

py::list columns_object(std::vector<ColumnData>* columns, const std::vector<bool>& sorted,
                        bool as_bytes) {
  py::list list;
  for (size_t j = 0; j < columns->size(); j++) {
    // A list of flags shorter than the columns is allowed: the columns beyond its end are treated
    // as not sorted.
    list.append(column_object(&(*columns)[j], j < sorted.size() && sorted[j], as_bytes));
  }
  return list;
}

// ---------------------------------------------------------------- headers

// The header of a file as the job reads it (inspect_input(): with
// text-mode damage undone when only so is it a header), or a failure.
struct HeaderRead {
  bool ok = false;
  InputInspection found;
  JobOutcome failure;
};

// Uses no Python object, so callers may run it with the GIL released. The checks go from the
// outside in: what kind of input the path is, whether it opens, whether it can be read, and last
// whether the bytes are a table's header. The first that fails settles the kind of failure, and
// `ok` becomes true just when none does.
HeaderRead read_header(const std::string& path) {
  HeaderRead read;
  const InputKind kind = examine_input(path);
  if (!kind.problem.empty()) {
    read.failure.kind = OutcomeKind::cannot_open;
    read.failure.message = kind.problem;
    return read;
  }
  read.found = inspect_input(path, TableFormat::detect);
  const TableInspection& inspection = read.found.table;
  // The error numbers are looked at before the header's problem, because a header that could not
  // be read says nothing about whether the file is a table. A failed open or read thus gives the
  // system's reason instead of "not a table".
  if (read.found.open_error != 0) {
    read.failure.kind = OutcomeKind::cannot_open;
    read.failure.message = std::string("cannot be opened (") + std::strerror(read.found.open_error) + ")";
  } else if (inspection.system_error != 0) {
    read.failure.kind = OutcomeKind::unreadable;
    read.failure.message = std::string("could not be read (") + std::strerror(inspection.system_error) + ")";
  } else if (inspection.problem != HeaderProblem::none) {
    read.failure.kind = OutcomeKind::not_a_table;
    read.failure.message = describe_not_a_table(inspection.problem, inspection.content);
  } else {
    read.ok = true;
  }
  return read;
}

std::string last_update(const DbfHeader& header) {
  // The header stores the year as a count from 1900, so 124 is 2024. A date that does not exist,
  // such as one with month 0, gives an empty string, which header_object() turns into None.
  const int year = 1900 + header.update_year;
  if (!is_valid_date(year, header.update_month, header.update_day)) return "";
  char date[16];
  std::snprintf(date, sizeof date, "%04d-%02u-%02u", year, unsigned{header.update_month},
                unsigned{header.update_day});
  return date;
}

// The file's text encoding, from the header: for "auto", code page 850 from
// the start when the names are not UTF-8 (as R's readers settle it).
TextDecoding file_decoding(const TextDecoding& asked, const DbfHeader& header) {
  // Names that are not UTF-8 already prove that the file is not UTF-8 throughout, so the header
  // alone settles the matter. Names that are valid prove nothing about the records, and the
  // decoding then stays automatic. An encoding that the caller chose is returned unchanged.
  if (asked.automatic && !names_are_utf8(header)) return {false, TextEncoding::cp850};
  return asked;
}

py::dict header_object(const std::string& path, const HeaderRead& read, const TextDecoding& decoding) {
  const TableInspection& inspection = read.found.table;
  const DbfHeader& header = inspection.header;
  const TextDecoding settled = file_decoding(decoding, header);
  // A decoding still automatic here means that the names passed as UTF-8 in file_decoding(), so
  // taking their bytes as they are already gives UTF-8 text. Otherwise they are converted from the
  // settled encoding.
  const std::vector<std::string> names =
      decode_names(header, settled.automatic ? TextEncoding::bytes : settled.encoding);
  py::list fields;
  for (size_t i = 0; i < header.fields.size(); i++) {
    const DbfField& field = header.fields[i];
    py::dict item;
    item["name"] = utf8_text(names[i]);
    // A type byte of zero is shown as a space, so Python gets a printable string of one character.
    item["type"] = std::string(1, field.type == '\0' ? ' ' : field.type);
    item["length"] = field.length;
    item["decimals"] = field.decimals;
    item["kind"] = describe(column_kind(field));
    fields.append(item);
  }
  py::dict dict;
  dict["file"] = path;
  dict["format"] = format_name(inspection.format);
  dict["version"] = header.version;
  const std::string update = last_update(header);
  // Both branches are cast to py::object because the conditional operator needs one common type;
  // the same goes for the other values below that may be None.
  dict["last_update"] = update.empty() ? py::object(py::none()) : py::object(py::str(update));
  dict["records"] = header.records;
  dict["record_length"] = header.record_length;
  dict["header_size"] = header.header_size;
  dict["stored_crc"] = inspection.has_stored_crc ? py::object(py::str(format_crc(inspection.stored_crc)))
                                                 : py::object(py::none());
  dict["text_mode_damage"] = read.found.text_mode_damage;
  // "auto" here means undecided: the header did not rule UTF-8 out, and the records have yet to be
  // read. A caller that asked for "auto" gets "cp850" instead when the names have settled it.
  dict["encoding"] = settled.automatic ? "auto" : encoding_name(settled.encoding);
  dict["fields"] = fields;
  return dict;
}

// dbc_info(): what the header of a file says, nothing decompressed.
py::object header_info(const std::string& path, const std::string& encoding) {
  // Done before the file is opened, so a misspelt encoding is reported even when the path is wrong
  // too.
  const TextDecoding decoding = decoding_from_name(encoding);
  HeaderRead read;
  {
    py::gil_scoped_release release;
    read = read_header(path);
  }
  if (!read.ok) return failed(outcome_object(read.failure, path));
  return header_object(path, read, decoding);
}

// The columns of several files read as one, from their headers, united by
// the core (values/column_union.h):
// {"columns": [{"name", "kind", "fields", "mixed", "kinds"}], "headers": [...]}.
py::object plan_columns(const std::vector<std::string>& paths, const std::string& encoding) {
  const TextDecoding decoding = decoding_from_name(encoding);
  CallGuard guard;
  std::vector<HeaderRead> reads(paths.size());
  {
    py::gil_scoped_release release;
    // The guard is asked once before each file, so Ctrl-C takes effect between headers. Reading
    // ends at the first bad header, since one failure is enough to refuse the whole plan.
    for (size_t f = 0; f < paths.size() && guard.going(); f++) {
      reads[f] = read_header(paths[f]);
      if (!reads[f].ok) break;
    }
  }
  // Has to come before the loop below. After an interrupt the headers not yet read still have `ok`
  // false and an empty failure, and would otherwise be returned as if their files were at fault.
  guard.raise_pending();
  py::list headers;
  std::vector<std::vector<std::string>> names;
  std::vector<std::vector<ColumnKind>> kinds;
  for (size_t f = 0; f < paths.size(); f++) {
    // With three files of which the second is bad, the third was not opened, but this returns at
    // the second and does not look at the third.
    if (!reads[f].ok) return failed(outcome_object(reads[f].failure, paths[f]));
    const DbfHeader& header = reads[f].found.table.header;
    const TextDecoding settled = file_decoding(decoding, header);
    // Names are decoded file by file before they are united, so a column whose name is stored in
    // code page 850 in one file and in UTF-8 in another can be matched by its text.
    names.push_back(decode_names(header, settled.automatic ? TextEncoding::bytes : settled.encoding));
    std::vector<ColumnKind> file_kinds;
    for (const DbfField& field : header.fields) file_kinds.push_back(column_kind(field));
    kinds.push_back(std::move(file_kinds));
    headers.append(header_object(paths[f], reads[f], decoding));
  }
  py::list columns;
  for (const UnitedColumn& united : unite_columns(names, kinds)) {
    py::dict column;
    column["name"] = utf8_text(united.name);
    column["kind"] = describe(united.kind);
    column["fields"] = united.fields;
    column["mixed"] = united.mixed;
    py::list file_kinds;
    for (size_t f = 0; f < paths.size(); f++) {
      // united.fields has one entry per file: the field's position in that file, or a negative
      // number where the file has no such column. With fields {3, -1}, "kinds" holds the kind of
      // field 3 of the first file and None for the second.
      const int field = united.fields[f];
      file_kinds.append(field < 0 ? py::object(py::none())
                                  : py::object(py::str(describe(kinds[f][static_cast<size_t>(field)]))));
    }
    column["kinds"] = file_kinds;
    columns.append(column);
  }
  py::dict result;
  result["columns"] = columns;
  result["headers"] = headers;
  return result;
}

// ---------------------------------------------------------------- reading

struct FileRequest {
  std::string path;
  std::vector<int> fields;
  std::string encoding;  // as settled by the plan: "auto", "utf-8", ...
};

struct FileRead {
  JobOutcome outcome;
  uint64_t records = 0;
  TextEncoding encoding = TextEncoding::utf8;
  std::string bad_text;
};

// One file read by the table job into `columns`, begun again in code page
// 850 when an "auto" read in UTF-8 meets text that is not UTF-8 (with the
// repair that the first job settled, if any), as R's read_file() does.
FileRead read_file(const std::string& path, const JobOptions& options, const FilePlan& plan,
                   uint64_t most,
                   uint64_t expected, TableColumns* columns, CallGuard* guard) {
  FileRead read;
  // The function may run twice. Each run makes a new sink with the plan it is handed, over the
  // same columns, and `records` is overwritten, so that what remains belongs to the last run and
  // not to the sum of both.
  read.outcome = read_planned(plan, options, [&](const FilePlan& planned, const JobOptions& asked) {
    ColumnsSink sink(columns, planned, most, expected);
    PlannedReading reading{run_table_job(path, asked, &sink, guard)};
    read.records = sink.records();
    // The sink ends a reading by leaving its reason in the columns, and this is the one reason
    // that can make read_planned() begin again. A reading that stops for another cause is final.
    reading.not_utf8 = columns->stop() == FillStop::not_utf8;
    return reading;
  });
  // Taken from the columns after the last run, so an "auto" read that was begun again reports
  // cp850 and not the UTF-8 it started with.
  read.encoding = columns->encoding();
  read.bad_text = columns->bad_text();
  return read;
}

py::dict read_object(const FileRead& read, const std::string& path) {
  py::dict dict = outcome_object(read.outcome, path);
  dict["rows"] = read.records;
  dict["encoding"] = encoding_name(read.encoding);
  // Passed as bytes because this is text that could not be decoded; turning it into str would
  // replace the very bytes that the message has to show.
  dict["bad_text"] = py::bytes(read.bad_text);
  return dict;
}

std::vector<ColumnKind> kinds_of(const std::vector<std::string>& names) {
  std::vector<ColumnKind> kinds;
  for (const std::string& name : names) kinds.push_back(kind_from_name(name));
  return kinds;
}

// Reads files whole into one set of columns of `kinds`, at most `n_max`
// records over all of them, as R's read_tables() binds them.
py::object read_tables(const std::vector<std::string>& paths,
                       const std::vector<std::vector<int>>& fields,
                       const std::vector<std::string>& encodings,
                       const std::vector<std::string>& kind_names, const std::vector<bool>& sorted,
                       uint64_t n_max, bool verify, bool as_bytes) {
  // The three lists run in parallel, indexed by file, and the loop below uses them without further
  // checks while the GIL is released.
  if (fields.size() != paths.size() || encodings.size() != paths.size()) {
    throw py::value_error("one field list and encoding is needed for each file");
  }
  // One set of columns serves all the files, so their kinds are fixed for the whole call and each
  // file's records are added after those of the files before it.
  TableColumns columns(kinds_of(kind_names));
  std::vector<FileRead> reads;
  CallGuard guard;
  {
    py::gil_scoped_release release;
    for (size_t f = 0; f < paths.size(); f++) {
      // The rows held before this file serve twice: to work out how many records may still be
      // read, and afterwards how many this file added. With n_max 1000 and 700 rows so far, the
      // file is planned for 300. The test on the next line also keeps the unsigned subtraction
      // from wrapping round.
      const uint64_t so_far = columns.total_rows();
      if (so_far >= n_max) {
        // The empty entry keeps `reads` in step with `paths`. Its default outcome counts as
        // success, so the file appears in the result with 0 rows.
        reads.emplace_back();  // all the records asked for are read: not opened
        continue;
      }
      const RecordPlan plan = plan_records(paths[f], TableFormat::detect, n_max - so_far);
      JobOptions options;
      options.verify = verify;
      // Marks where the new file starts in the shared columns, and so must come before its first
      // record is read.
      columns.begin_file();
      reads.push_back(read_file(paths[f], options, plan_file(fields[f], decoding_from_name(encodings[f])),
                                plan.most, plan.wanted, &columns, &guard));
      // Replaces the sink's own count by the growth of the columns, so that the rows of the files
      // add up to the total.
      reads.back().records = columns.total_rows() - so_far;
      // The failed reading is the last in `reads`, so the loop below meets it after the good ones
      // and returns its failure. The columns filled so far are then dropped.
      if (!reads.back().outcome.succeeded()) break;
    }
  }
  // An interrupted job also ends in an outcome that did not succeed. Raising first lets Python see
  // KeyboardInterrupt rather than a failure of the file.
  guard.raise_pending();
  py::list files;
  for (size_t f = 0; f < reads.size(); f++) {
    if (!reads[f].outcome.succeeded()) return failed(read_object(reads[f], paths[f]));
    files.append(read_object(reads[f], paths[f]));
  }
  py::dict result;
  result["files"] = files;
  result["columns"] = columns_object(&columns.columns(), sorted, as_bytes);
  result["rows"] = columns.total_rows();
  return result;
}

// Reads one file in chunks of `chunk_rows`, each handed to `deliver` (which
// returns False to stop). The integer columns that turn into doubles
// anywhere in the table, and the encoding of "auto", are settled by a first
// reading (the survey), so that every chunk is built as the whole table
// would be, as R's read_chunks() does.
py::object read_chunks(const std::string& path, const std::vector<int>& fields,
                       const std::string& encoding, const std::vector<std::string>& kind_names,
                       const std::vector<bool>& sorted, uint64_t n_max, bool verify,
                       bool as_bytes, uint64_t chunk_rows, py::function deliver,
                       py::object cancel_handle) {
  // Checked before anything is opened, as a chunk of no rows could never be completed.
  if (chunk_rows == 0) throw py::value_error("chunk_size must be at least 1");
  std::vector<ColumnKind> kinds = kinds_of(kind_names);
  if (fields.size() != kinds.size()) throw py::value_error("one field is needed for each column");
  CancelFlag cancel;
  // The cast shares the flag that Python holds instead of copying its value, so a set() made by
  // another thread during the read is seen by the guard.
  if (!cancel_handle.is_none()) cancel = cancel_handle.cast<std::shared_ptr<std::atomic<bool>>>();
  const TextDecoding decoding = decoding_from_name(encoding);
  std::vector<uint32_t> integer_fields;
  bool check_text = false;
  for (size_t j = 0; j < kinds.size(); j++) {
    // A negative field is a column that this file lacks, so there is nothing in it to survey. Text
    // columns call for the survey just when the encoding is "auto"; integer columns call for it
    // always.
    if (fields[j] < 0) continue;
    if (kinds[j] == ColumnKind::integer) integer_fields.push_back(static_cast<uint32_t>(fields[j]));
    if (kinds[j] == ColumnKind::text && decoding.automatic) check_text = true;
  }
  JobOptions options;
  options.verify = verify;
  FileRead read;
  bool survey_failed = false;
  std::string python_error;
  CallGuard guard(cancel);
  {
    py::gil_scoped_release release;
    // For "auto" this starts as UTF-8 and stays so unless the survey finds text that is not.
    TextEncoding settled = decoding.encoding;
    // The extra pass over the file is made only when it can decide something. Reading just number
    // and date columns, or text in a given encoding, goes straight to the chunks.
    if (check_text || !integer_fields.empty()) {
      SurveyJobSink survey(check_text, integer_fields);
      // The survey takes no account of n_max: it goes through the whole table, so a chunk's column
      // kinds do not depend on how many rows were asked for.
      read.outcome = run_table_job(path, options, &survey, &guard);
      if (!read.outcome.succeeded()) {
        survey_failed = true;
      } else {
        // The second pass is told what the first one settled about text-mode damage, so that both
        // read the same bytes.
        options.text_mode_repaired = read.outcome.repaired();
        if (check_text && !survey.survey().text_is_utf8) settled = TextEncoding::cp850;
        const std::vector<uint64_t>& overflow = survey.survey().integer_overflow_at;
        // The overflow list is indexed by the field's position in the file, not by the column's
        // position in the request. With fields {4, 2}, the first column looks at entry 4. NEVER
        // marks a field whose integers all fit; any other value turns the column into doubles from
        // the first chunk on, even when the overflow lies in the last one.
        for (size_t j = 0; j < kinds.size(); j++) {
          const int field = fields[j];
          if (kinds[j] == ColumnKind::integer && field >= 0 &&
              static_cast<size_t>(field) < overflow.size() &&
              overflow[static_cast<size_t>(field)] != NEVER) {
            kinds[j] = ColumnKind::number;
          }
        }
      }
    }
    if (!survey_failed) {
      TableColumns columns(kinds, chunk_rows, [&](std::vector<ColumnData>* data, uint64_t) {
        // The job calls this while the GIL is released, perhaps from a thread of its own, so it
        // must be taken before any Python object is made or `deliver` is called.
        py::gil_scoped_acquire acquire;
        try {
          return deliver(columns_object(data, sorted, as_bytes)).cast<bool>();
        } catch (const py::error_already_set& error) {
          // The read stops; the error is the call's failure.
          python_error = error.what();
          return false;
        }
      });
      const RecordPlan plan = plan_records(path, TableFormat::detect, n_max);
      // The decoding is passed as a fixed one, never as automatic. A chunk already delivered
      // cannot be taken back, so this read must not be begun again in another encoding halfway
      // through; the survey exists to settle that beforehand.
      read = read_file(path, options, plan_file(fields, TextDecoding{false, settled}), plan.most,
                       plan.wanted, &columns, &guard);
      // Rows that do not fill a chunk are still waiting in the columns. With chunk_rows 1000 and
      // 2500 records, two chunks have been delivered and 500 rows remain. They are not sent after
      // a failure, nor after `deliver` asked to stop.
      if (read.outcome.succeeded() && columns.stop() != FillStop::callback) {
        columns.finish_chunks();  // the last, shorter chunk
      }
    }
  }
  guard.raise_pending();
  // Comes before the look at the outcome, because an error in `deliver` is the caller's own and
  // has to be reported as such, not as a result of the read.
  if (!python_error.empty()) throw std::runtime_error(python_error);
  // When the survey failed, the second read was skipped and `read` still holds the survey's
  // outcome, so both passes report their failures here.
  if (!read.outcome.succeeded()) return failed(read_object(read, path));
  py::dict result;
  result["file"] = read_object(read, path);
  return result;
}

// Converts the distinct texts of a column by a col_types rule
// (values/typed_values.h TextConversion, as R's read_dbc() and the Parquet
// writer convert them): {"values": float64 (NaN where none), "fits": bool}.
// A text column's codes then take their values from these, with no loop over
// the rows in Python.
py::object convert_texts(const std::vector<std::string>& texts, const std::string& type,
                         const std::string& date_format) {
  TextConversion conversion;
  std::string problem;
  // A rule that cannot be used, such as a bad type or date format, is refused once before the
  // loop, so that a false in "fits" speaks of the text alone.
  if (!conversion.set(type, date_format, &problem)) throw py::value_error(problem);
  py::array_t<double> values(static_cast<py::ssize_t>(texts.size()));
  py::array_t<bool> fits(static_cast<py::ssize_t>(texts.size()));
  double* out = values.mutable_data();
  bool* ok = fits.mutable_data();
  for (size_t i = 0; i < texts.size(); i++) {
    double value = std::nan("");
    ok[i] = conversion.read(texts[i].data(), texts[i].size(), &value);
    // Whatever the conversion left in `value` is ignored for a text that does not fit, so Python
    // finds NaN there. "fits" is needed besides, since NaN by itself cannot tell a refused text
    // from an accepted one that has no value.
    out[i] = ok[i] ? value : std::nan("");
  }
  py::dict result;
  result["values"] = values;
  result["fits"] = fits;
  return result;
}

// ---------------------------------------------------------------- files

// The outputs of inputs: `output` for one, into `folder`, or beside each
// input with `extension`; and why each may not be written (empty if it may),
// by the core's checks (files/output_paths.h).
py::object plan_outputs(const std::vector<std::string>& inputs, std::optional<std::string> output,
                        std::optional<std::string> folder, const std::string& extension,
                        bool replace) {
  std::vector<std::string> outputs;
  // An explicit output takes precedence over a folder. It can name one file only, so it is refused
  // unless there is exactly one input.
  if (output) {
    if (inputs.size() != 1) throw py::value_error("output names one file: give folder for several inputs");
    outputs.push_back(*output);
  } else {
    for (const std::string& input : inputs) {
      const std::string named = replace_extension(input, extension);
      // In a folder the input's own directory is dropped, so two inputs from different directories
      // may end up with the same output path.
      outputs.push_back(folder ? *folder + "/" + name_of(named) : named);
    }
  }
  // The checks get the full lists and not one pair at a time, so that clashes between different
  // inputs and outputs can be found too. Entry i of the result speaks of output i, and the loop
  // below keeps that order for Python.
  const std::vector<OutputCheck> checks = check_outputs(inputs, outputs, replace);
  std::vector<std::string> problems;
  for (size_t i = 0; i < checks.size(); i++) {
    problems.push_back(describe(checks[i], inputs, outputs, i, "use overwrite=True to replace it"));
  }
  py::dict result;
  result["outputs"] = outputs;
  result["problems"] = problems;
  return result;
}

// Runs a job with the GIL released, and returns its outcome for Python:
// every output of the job is gone or published before an interrupt is
// raised.
template <typename Run>
py::object run_guarded(const std::string& input, const std::string& output, Run&& run) {
  // The guard lives outside the block because it must outlast the job and be asked for its
  // exception after the GIL is back. It has no cancel flag, so just a Python signal can stop this
  // work.
  CallGuard guard;
  JobOutcome outcome;
  {
    py::gil_scoped_release release;
    outcome = run(&guard);
  }
  guard.raise_pending();
  py::dict dict = outcome_object(outcome, input, output);
  // "output" is added for a success alone, so a failure does not name a file as written.
  if (!outcome.succeeded()) return failed(dict);
  dict["output"] = output;
  return dict;
}

// One .dbc file (or plain table) into a .dbf file by the table job:
// checked, repaired when the CRC-32 confirms it, written in a scratch folder
// and put in place only when complete.
py::object convert_to_dbf(const std::string& input, const std::string& output, bool replace,
                          bool verify) {
  // The lambda holds references to the caller's arguments. That is sound because run_guarded()
  // runs it to the end before returning and does not keep it.
  return run_guarded(input, output, [&](JobWatch* watch) {
    JobOptions options;
    options.verify = verify;
    return run_copy_job(input, output, replace, options, watch);
  });
}

// One DBF table into a .dbc file by the core's writer, decoded again and
// checked before it is put in place.
py::object convert_to_dbc(const std::string& input, const std::string& output, bool replace,
                          bool best) {
  return run_guarded(input, output, [&](JobWatch* watch) {
    return run_compress_job(input, output, best, replace, watch);
  });
}

// dbc_verify(): the table job with a sink that keeps nothing.
py::object verify_table(const std::string& path, bool verify) {
  // There is no output to name, so the empty string makes outcome_object() give the input as the
  // file for every kind of failure. A success carries an empty "output".
  return run_guarded(path, "", [&](JobWatch* watch) {
    JobOptions options;
    options.verify = verify;
    DiscardSink sink;
    return run_table_job(path, options, &sink, watch);
  });
}

// ---------------------------------------------------------------- Parquet

py::dict parquet_object(const ParquetResult& result, const std::string& input,
                        const std::string& output, const std::vector<std::string>& names) {
  py::dict dict = outcome_object(result.outcome, input, output);
  dict["output"] = output;
  dict["encoding"] = encoding_name(result.encoding);
  dict["rows"] = result.records;
  dict["bad_text"] = py::bytes(result.bad_text);
  // Types are named by describe(), the names that widen_dataset() looks up again, so this list can
  // be handed back to it unchanged.
  std::vector<std::string> types;
  for (const ParquetType type : result.types) types.emplace_back(describe(type));
  dict["types"] = types;
  py::list problems;
  // Problem j belongs to names[j]. A job that ended early may hold fewer entries than there are
  // columns, so the loop is bounded by both lists.
  for (size_t j = 0; j < result.problems.size() && j < names.size(); j++) {
    const ColumnProblems& found = result.problems[j];
    // Columns without problems are left out, so an empty "problems" list means that every value
    // fitted its type.
    if (found.count == 0) continue;
    py::dict problem;
    problem["column"] = utf8_text(names[j]);
    problem["count"] = found.count;
    problem["rows"] = found.rows;
    py::list values;
    // The examples are text from the file and may not be valid UTF-8; they are shown with
    // replacement characters instead of making the report itself fail.
    for (const std::string& value : found.values) values.append(utf8_text(value));
    problem["values"] = values;
    problems.append(problem);
  }
  dict["problems"] = problems;
  return dict;
}

// The Parquet type of a column that a col_types rule converts.
ParquetType converted_type(TextConversion::Target target) {
  switch (target) {
    case TextConversion::Target::integer: return ParquetType::int32;
    case TextConversion::Target::number: return ParquetType::float64;
    case TextConversion::Target::logical: return ParquetType::boolean;
    case TextConversion::Target::date: return ParquetType::date;
  }
  // A target outside the four above leaves the column as text, the type that needs no conversion.
  return ParquetType::text;
}

ColumnRequest column_request(const std::vector<std::string>& inputs,
                             const std::vector<std::string>& columns, const std::string& encoding,
                             bool text) {
  // Shared by the single file and the dataset, so both turn Python's encoding name into the same
  // three settings. "auto" gives automatic with UTF-8 as the first try, "utf-8" gives UTF-8 that
  // the text must satisfy, and "cp850" demands nothing of the text.
  ColumnRequest request;
  request.inputs = inputs;
  request.columns = columns;
  const TextDecoding decoding = decoding_from_name(encoding);
  request.automatic = decoding.automatic;
  request.encoding = decoding.encoding;
  request.require_utf8 = decoding.requires_utf8();
  request.text = text;
  return request;
}

// One table into a Parquet file by the core's Parquet job, its columns
// planned by the core from the header (sinks/parquet_dataset.h
// plan_columns()); `conversions` gives, per column name, a col_types rule
// ("integer", "double", "logical", "date") and a date format.
py::object write_parquet(const std::string& input, const std::string& output, bool replace,
                         const std::vector<std::string>& columns, const std::string& encoding,
                         bool text, bool verify, uint64_t row_group,
                         const std::map<std::string, std::pair<std::string, std::string>>& conversions) {
  // Refused at once: a row group of no rows could hold none of the table.
  if (row_group == 0) throw py::value_error("row_group must be at least 1");
  CallGuard guard;
  ColumnPlan plan;
  ParquetRequest request;
  {
    py::gil_scoped_release release;
    plan = plan_columns(column_request({input}, columns, encoding, text));
  }
  if (!plan.problem.empty()) {
    // The header's own failure, of the kind the readers give it.
    const HeaderRead read = read_header(input);
    if (!read.ok) return failed(outcome_object(read.failure, input));
    // The header is sound, so the plan failed for a reason of its own, and its message is passed
    // on. The second look at the header is made because the plan's problem is only a text, without
    // the kind of failure that Python needs to choose an exception.
    return failed(failure_object(OutcomeKind::not_a_table, plan.problem, input));
  }
  for (size_t j = 0; j < plan.names.size(); j++) {
    // The plan keeps fields per input and then per column. There is a single input here, hence row
    // 0: fields[0][j] is the place of column j in this file.
    ColumnSource source(plan.types[j], plan.fields[0][j]);
    const auto found = conversions.find(plan.names[j]);
    if (found != conversions.end()) {
      std::string problem;
      // The rule and the date format are checked before any output is begun, so a mistake in them
      // raises ValueError and leaves nothing on disk.
      if (!source.conversion.set(found->second.first, found->second.second, &problem)) {
        throw py::value_error(problem);
      }
      source.converted = true;
      // The type in the file's schema must follow the conversion and not the header's plan: a text
      // field with the rule "date" is written as ParquetType::date.
      source.type = converted_type(source.conversion.target());
    }
    // `source` is moved from here, so its type and conversion have to be complete before this
    // line.
    request.columns.push_back(ParquetColumn{plan.names[j], plan.names[j], std::move(source)});
  }
  const TextDecoding decoding = decoding_from_name(encoding);
  request.automatic = decoding.automatic;
  request.encoding = decoding.encoding;
  request.require_utf8 = decoding.requires_utf8();
  request.row_group_rows = row_group;
  request.source_name = name_of(input);
  JobOptions options;
  options.verify = verify;
  ParquetResult result;
  {
    py::gil_scoped_release release;
    result = write_parquet_table(input, output, replace, request, options, &guard);
  }
  // The job has unwound by now and reports an interrupt as an outcome; raising first gives Python
  // the handler's exception instead.
  guard.raise_pending();
  py::dict dict = parquet_object(result, input, output, plan.names);
  // Added before the outcome is examined, so a failed job reports the plan's warnings as well.
  dict["type_warnings"] = plan.warnings;
  if (!result.outcome.succeeded()) return failed(dict);
  return dict;
}

// A dataset's request and plan, held by Python between the calls of one
// dbc2parquet(dataset=True).
struct Dataset {
  // The writing of each file needs both: the request for the options, the plan for the columns and
  // outputs. Keeping them together ensures that the parts of a dataset are written from one schema
  // even though Python makes a separate call for each.
  DatasetRequest request;
  DatasetPlan plan;
};

std::shared_ptr<Dataset> plan_parquet_dataset(const std::vector<std::string>& inputs,
                                              const std::string& folder,
                                              const std::vector<std::string>& columns,
                                              std::optional<std::vector<std::string>> keys,
                                              const std::string& encoding, bool text,
                                              uint64_t row_group, bool verify, bool replace) {
  if (row_group == 0) throw py::value_error("row_group must be at least 1");
  auto dataset = std::make_shared<Dataset>();
  DatasetRequest& request = dataset->request;
  request.columns = column_request(inputs, columns, encoding, text);
  request.folder = folder;
  // None and an empty list differ: None leaves the choice of keys to the core, while an empty list
  // is a choice of no keys.
  request.keys_chosen = keys.has_value();
  if (keys) request.keys = *keys;
  request.row_group_rows = row_group;
  request.verify = verify;
  request.replace = replace;
  // Released until the function returns. The conversion of the shared pointer to a Python object
  // happens after that, with the GIL held again. A plan that failed is returned as well, and
  // Python has to look at its "problem" before it writes.
  py::gil_scoped_release release;
  dataset->plan = plan_dataset(request);
  return dataset;
}

py::object write_dataset_part(Dataset& dataset, size_t index) {
  // `index` comes from Python and is used on the outputs and on the inputs, which run in parallel,
  // so this one test covers both. A dataset without outputs refuses every index.
  if (index >= dataset.plan.outputs.size()) throw py::index_error("no such input in the dataset");
  CallGuard guard;
  DatasetFileResult file;
  {
    py::gil_scoped_release release;
    file = write_dataset_file(dataset.plan, dataset.request, index, &guard);
  }
  guard.raise_pending();
  const std::string& input = dataset.request.columns.inputs[index];
  py::dict dict = parquet_object(file.result, input, dataset.plan.outputs[index],
                                 dataset.plan.columns.names);
  // Set before the outcome is looked at, so Python can tell a part that was left alone from one
  // that was written.
  dict["skipped"] = file.skipped;
  if (!file.result.outcome.succeeded()) return failed(dict);
  return dict;
}

// Changes the plan that the Dataset object holds, so the new types apply to the parts written
// after this call. The result is what widen_schema() reports, and it is up to the caller to act on
// it.
bool widen_dataset(Dataset& dataset, const std::vector<std::string>& type_names) {
  std::vector<ParquetType> types;
  for (const std::string& name : type_names) {
    bool known = false;
    for (const ParquetType type : {ParquetType::int32, ParquetType::int64, ParquetType::float64,
                                   ParquetType::date, ParquetType::boolean, ParquetType::text}) {
      if (name == describe(type)) {
        types.push_back(type);
        known = true;
      }
    }
    // One unknown name refuses the whole list before the plan is touched, so the schema is not
    // left half changed.
    if (!known) throw py::value_error("unknown Parquet type " + name);
  }
  return widen_schema(&dataset.plan, types);
}

// The key-value metadata of a Parquet file's footer (its source's name,
// CRC-32 and date, a dataset's schema), read by the core; empty for a file
// that is none.
std::vector<std::pair<std::string, std::string>> parquet_metadata(const std::string& path) {
  return read_parquet_key_values(path);
}

// ---------------------------------------------------------------- downloads

TransferOptions transfer_options(size_t connections, long timeout, int attempts, bool verify,
                                 bool overwrite) {
  TransferOptions options;
  options.connections = std::max<size_t>(connections, 1);
  options.connect_timeout = timeout;
  // The time allowed without progress is twice the timeout, and at least 2: a timeout of 30 gives
  // 60, and 0 gives 2 rather than no time at all. Connections and attempts are raised to at least
  // 1 in the same way, since with none of either nothing would be fetched.
  options.stall_time = std::max(timeout, 1L) * 2;
  options.attempts = std::max(attempts, 1);
  options.verify = verify;
  options.overwrite = overwrite;
  return options;
}

// Stops transfers on Ctrl-C, through the guard.
class GuardedTransfer final : public TransferWatch {
 public:
  explicit GuardedTransfer(CallGuard* guard) : guard_(guard) {}
  // The byte counts are ignored: each progress report is used as an occasion to ask the guard. An
  // interrupt is therefore noticed as soon as the transfer next reports.
  bool progress(uint64_t, uint64_t) override { return guard_->going(); }

 private:
  // Borrowed, not owned. The callers declare the watch inside the block that releases the GIL and
  // the guard outside it, so the guard outlives the watch.
  CallGuard* guard_;
};

std::vector<SystemRow> systems_of(const std::string& table_text) {
  std::vector<SystemRow> table;
  std::string problem;
  if (!parse_systems_table(table_text, &table, &problem)) {
    throw std::runtime_error("the table of systems is malformed: " + problem);
  }
  return table;
}

py::object catalog(const std::string& table_text, const std::vector<std::string>& systems,
                   const std::vector<std::string>& types, const std::vector<std::string>& ufs,
                   const std::vector<int>& years, const std::vector<int>& months,
                   const std::string& base_url, size_t connections, long timeout, int attempts) {
  const std::vector<SystemRow> table = systems_of(table_text);
  std::vector<CatalogQuery> queries;
  for (const std::string& system : systems) {
    // Each system gets a query of its own with the same filters, so asking for two systems and
    // three years makes two queries, each with all three years.
    queries.push_back(CatalogQuery{system, types, ufs, years, months});
  }
  const TransferOptions options = transfer_options(connections, timeout, attempts, true, false);
  std::vector<CatalogEntry> entries;
  std::vector<CatalogFailure> failures;
  std::string problem;
  bool ok = false;
  CallGuard guard;
  {
    py::gil_scoped_release release;
    GuardedTransfer watch(&guard);
    // An empty base_url selects the default address. The current time is passed in rather than
    // looked up by the core.
    ok = build_catalog(table, queries, base_url.empty() ? DEFAULT_BASE_URL : base_url, options,
                       static_cast<int64_t>(std::time(nullptr)), &watch, &entries, &failures,
                       &problem);
  }
  guard.raise_pending();
  if (guard.stopped()) {
    return failed(failure_object(OutcomeKind::interrupted, "was interrupted", base_url));
  }
  py::dict result;
  result["problem"] = problem;
  py::list rows;
  // When the catalog could not be built, "entries" stays empty and "problem" says why. The
  // failures of single folders are returned either way, so a partly built catalog can be told from
  // a complete one.
  if (ok) {
    for (const CatalogEntry& entry : entries) {
      py::dict row;
      row["system"] = entry.system;
      row["type"] = entry.type;
      row["uf"] = entry.uf;
      // The core marks a missing year or month by 0, and an unknown size or time by a constant of
      // its own. Python gets None for each, so that no marker is mistaken for a real value.
      row["year"] = entry.year == 0 ? py::object(py::none()) : py::object(py::int_(entry.year));
      row["month"] = entry.month == 0 ? py::object(py::none()) : py::object(py::int_(entry.month));
      row["part"] = entry.part;
      row["file"] = entry.file;
      row["url"] = entry.url;
      row["size"] = entry.size == UNKNOWN_REMOTE_SIZE ? py::object(py::none()) : py::object(py::int_(entry.size));
      row["modified"] = entry.modified == UNKNOWN_TIME ? py::object(py::none())
                                                       : py::object(py::int_(entry.modified));
      rows.append(row);
    }
  }
  py::list failures_list;
  for (const CatalogFailure& failure : failures) {
    // Python receives plain tuples, so the order folder, message, missing is part of the
    // interface.
    failures_list.append(py::make_tuple(failure.folder, failure.message, failure.missing));
  }
  result["entries"] = rows;
  result["failures"] = failures_list;
  return result;
}

py::object download(const std::vector<std::string>& urls, const std::vector<std::string>& paths,
                    const std::vector<std::optional<uint64_t>>& sizes,
                    const std::vector<std::optional<int64_t>>& modified, size_t connections,
                    long timeout, int attempts, bool verify, bool overwrite) {
  // The four lists are indexed together in the loop below, so a shorter one would be read past its
  // end.
  if (paths.size() != urls.size() || sizes.size() != urls.size() || modified.size() != urls.size()) {
    throw py::value_error("one path, size and time is needed for each URL");
  }
  std::vector<DownloadRequest> requests(urls.size());
  for (size_t i = 0; i < urls.size(); i++) {
    requests[i].url = urls[i];
    requests[i].path = paths[i];
    // An absent size or time leaves the request's own default in place, which stands for "not
    // known"; writing 0 instead would claim an empty file.
    if (sizes[i]) requests[i].size = *sizes[i];
    if (modified[i]) requests[i].modified = *modified[i];
  }
  const TransferOptions options = transfer_options(connections, timeout, attempts, verify, overwrite);
  std::vector<DownloadOutcome> outcomes;
  CallGuard guard;
  {
    py::gil_scoped_release release;
    GuardedTransfer watch(&guard);
    outcomes = download_files(requests, options, &watch);
  }
  guard.raise_pending();
  py::list list;
  // A download that fails does not fail the call: each outcome carries its own status, kind and
  // message, and the files that did arrive are still reported.
  for (const DownloadOutcome& outcome : outcomes) {
    py::dict dict;
    dict["status"] = status_name(outcome.status);
    dict["kind"] = kind_name(outcome.kind);
    dict["message"] = utf8_text(outcome.message);
    dict["bytes"] = outcome.bytes;
    dict["size"] = outcome.size == UNKNOWN_REMOTE_SIZE ? py::object(py::none()) : py::object(py::int_(outcome.size));
    list.append(dict);
  }
  return list;
}

}  // namespace
}  // namespace quarnelo::python

// Defines what Python can call. The argument names are keywords of that interface, so renaming one
// breaks its callers, and none has a default here: the Python package must pass each of them.
PYBIND11_MODULE(_core, module) {
  using namespace quarnelo::python;
  module.doc() = "The core of quarnelo (see the quarnelo package).";
  // Held by a shared pointer so that read_chunks() can take a share of the same flag. The flag
  // then stays alive while a read uses it, even if Python drops its own reference.
  py::class_<std::atomic<bool>, std::shared_ptr<std::atomic<bool>>>(module, "CancelFlag")
      .def(py::init([] { return std::make_shared<std::atomic<bool>>(false); }))
      .def("set", [](std::atomic<bool>& flag) { flag.store(true); })
      .def("is_set", [](const std::atomic<bool>& flag) { return flag.load(); });
  module.def("header_info", &header_info, py::arg("path"), py::arg("encoding"));
  module.def("plan_columns", &plan_columns, py::arg("paths"), py::arg("encoding"));
  module.def("read_tables", &read_tables, py::arg("paths"), py::arg("fields"), py::arg("encodings"),
             py::arg("kinds"), py::arg("sorted"), py::arg("n_max"), py::arg("verify"),
             py::arg("as_bytes"));
  module.def("read_chunks", &read_chunks, py::arg("path"), py::arg("fields"), py::arg("encoding"),
             py::arg("kinds"), py::arg("sorted"), py::arg("n_max"), py::arg("verify"),
             py::arg("as_bytes"), py::arg("chunk_rows"), py::arg("deliver"), py::arg("cancel"));
  module.def("convert_texts", &convert_texts, py::arg("texts"), py::arg("type"),
             py::arg("date_format"));
  module.def("plan_outputs", &plan_outputs, py::arg("inputs"), py::arg("output"), py::arg("folder"),
             py::arg("extension"), py::arg("replace"));
  module.def("convert_to_dbf", &convert_to_dbf, py::arg("input"), py::arg("output"),
             py::arg("replace"), py::arg("verify"));
  module.def("convert_to_dbc", &convert_to_dbc, py::arg("input"), py::arg("output"),
             py::arg("replace"), py::arg("best"));
  module.def("verify_table", &verify_table, py::arg("path"), py::arg("verify"));
  module.def("write_parquet", &write_parquet, py::arg("input"), py::arg("output"),
             py::arg("replace"), py::arg("columns"), py::arg("encoding"), py::arg("text"),
             py::arg("verify"), py::arg("row_group"), py::arg("conversions"));
  // Has no constructor for Python: a Dataset comes from plan_dataset() alone, so one that was not
  // planned cannot be written. The three properties are read from the plan at each access.
  py::class_<Dataset, std::shared_ptr<Dataset>>(module, "Dataset")
      .def_property_readonly("problem", [](const Dataset& d) { return d.plan.problem; })
      .def_property_readonly("outputs", [](const Dataset& d) { return d.plan.outputs; })
      .def_property_readonly("warnings", [](const Dataset& d) { return d.plan.columns.warnings; })
      .def("write", &write_dataset_part, py::arg("index"))
      .def("widen", &widen_dataset, py::arg("types"));
  module.def("plan_dataset", &plan_parquet_dataset, py::arg("inputs"), py::arg("folder"),
             py::arg("columns"), py::arg("keys"), py::arg("encoding"), py::arg("text"),
             py::arg("row_group"), py::arg("verify"), py::arg("replace"));
  module.def("parquet_metadata", &parquet_metadata, py::arg("path"));
  module.def("catalog", &catalog, py::arg("table"), py::arg("systems"), py::arg("types"),
             py::arg("ufs"), py::arg("years"), py::arg("months"), py::arg("base_url"),
             py::arg("connections"), py::arg("timeout"), py::arg("attempts"));
  module.def("download", &download, py::arg("urls"), py::arg("paths"), py::arg("sizes"),
             py::arg("modified"), py::arg("connections"), py::arg("timeout"),
             py::arg("attempts"), py::arg("verify"), py::arg("overwrite"));
}
