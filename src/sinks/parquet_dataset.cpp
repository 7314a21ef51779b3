/*
 * Plans one schema and one output path per input, then writes the inputs one at a time as Parquet
 * files under that plan. plan_dataset() calls plan_columns() for the schema, settles the partition
 * keys and refuses clashing names before any folder is made. write_dataset_file() reads the plan
 * by input index and compares the footer of an output already in place with the source, to skip it
 * or write it again. The column types are shared by all files: widen_schema() changes them in the
 * plan, and with them the schema text that decides whether a file is skipped.
 */
#include "parquet_dataset.h"

#include <sys/stat.h>
#include <sys/types.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <algorithm>
#include <map>
#include <set>

#include "files/output_paths.h"
#include "files/source_name.h"
#include "parquet/thrift_compact.h"
#include "read/table_inspect.h"
#include "table/table_source.h"
#include "values/column_union.h"
#include "values/field_names.h"

#ifdef _WIN32
#include <direct.h>
#endif

namespace quarnelo {

namespace {

// Lower case matters here: plan_dataset() lowers a column's name before it compares it with a key.
const char* const KEYS[] = {"type", "uf", "year", "month", "part"};

// Changes ASCII letters alone, whatever the locale; the bytes of an accented UTF-8 letter stay as
// they are.
std::string lower(std::string text) {
  for (char& c : text) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return text;
}

// The width counts for integers alone. Other kinds pass 0, so their planned type does not depend
// on how wide the field is in each file.
ParquetType type_of(ColumnKind kind, uint32_t width) {
  return kind == ColumnKind::integer ? parquet_type_of(kind, width) : parquet_type_of(kind, 0);
}

// The key's value in a path, or empty when the name does not hold it.
std::string key_value(const SourceName& name, const std::string& key) {
  if (key == "type") return name.type;
  if (key == "uf") return name.uf;
  // A year or month of 0 means that the name gives none. The number is not padded, so January is
  // "1" and its folder month=1.
  if (key == "year") return name.year > 0 ? std::to_string(name.year) : "";
  if (key == "month") return name.month > 0 ? std::to_string(name.month) : "";
  return name.part;
}

int make_folder(const std::string& path) {
#ifdef _WIN32
  const int made = _mkdir(path.c_str());
#else
  const int made = mkdir(path.c_str(), 0777);
#endif
  // A folder that is already there is no failure: inputs share partition folders, and another
  // process may make one at the same moment.
  if (made == 0 || errno == EEXIST) return 0;
  return errno;
}

// Makes `folder` and the folders above it; 0 or an errno.
int make_folders(const std::string& folder) {
  // The search starts at 1 so that the leading slash of an absolute path does not yield an empty
  // folder name. For out/type=RD/uf=SP the loop makes out and out/type=RD, and the call after it
  // makes the whole path.
  for (size_t slash = folder.find('/', 1); slash != std::string::npos;
       slash = folder.find('/', slash + 1)) {
    const int error = make_folder(folder.substr(0, slash));
    if (error != 0) return error;
  }
  return make_folder(folder);
}

// The identity of a source, as its output's footer holds it.
struct SourceIdentity {
  std::string size;
  std::string mtime;
};

// Both strings are empty when the source has no status to read. The nanoseconds are not padded, so
// the time is a mark to compare for equality and not a decimal number: 5 ns after second 100 gives
// "100.5".
SourceIdentity identify_source(const std::string& path) {
  struct stat status;
  if (stat(path.c_str(), &status) != 0) return {};
#if defined(__APPLE__)
  const long long nanoseconds = status.st_mtimespec.tv_nsec;
#elif defined(_WIN32)
  const long long nanoseconds = 0;
#else
  const long long nanoseconds = status.st_mtim.tv_nsec;
#endif
  return {std::to_string(static_cast<long long>(status.st_size)),
          std::to_string(static_cast<long long>(status.st_mtime)) + "." +
              std::to_string(nanoseconds)};
}

// The key-value metadata of a Parquet file's footer; empty when the file is
// missing or not one. Reads at most the footer, bounded by the file's size.
std::vector<std::pair<std::string, std::string>> footer_metadata(const std::string& path) {
  std::vector<std::pair<std::string, std::string>> pairs;
  std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(std::fopen(path.c_str(), "rb"), std::fclose);
  if (!file || std::fseek(file.get(), 0, SEEK_END) != 0) return pairs;
  const long size = std::ftell(file.get());
  uint8_t tail[8];
  // A Parquet file ends with the footer's length in four little-endian bytes and the magic PAR1.
  // With the magic at its start that makes 12 bytes at least, so anything shorter is turned away
  // before the seek.
  if (size < 12 || std::fseek(file.get(), size - 8, SEEK_SET) != 0 ||
      std::fread(tail, 1, 8, file.get()) != 8 || std::memcmp(tail + 4, "PAR1", 4) != 0) {
    return pairs;
  }
  const uint32_t length = static_cast<uint32_t>(tail[0]) | static_cast<uint32_t>(tail[1]) << 8 |
                          static_cast<uint32_t>(tail[2]) << 16 | static_cast<uint32_t>(tail[3]) << 24;
  // Keeps a false length from causing a huge allocation or a seek before the start. In a file of
  // 1000 bytes a footer may take up to 988; one of 200 starts at byte 792.
  if (length > static_cast<uint64_t>(size) - 12) return pairs;
  std::vector<uint8_t> footer(length);
  if (std::fseek(file.get(), size - 8 - static_cast<long>(length), SEEK_SET) != 0 ||
      std::fread(footer.data(), 1, length, file.get()) != length) {
    return pairs;
  }
  ThriftValue meta;
  size_t used = 0;
  if (!read_thrift_struct(footer.data(), footer.size(), &meta, &used)) return pairs;
  // In the Parquet footer, field 5 is the list of key-value pairs, each with its key in field 1
  // and its value in field 2. A pair without a value is passed over.
  const ThriftValue* list = thrift_field(&meta, 5);
  if (list == nullptr || list->type != THRIFT_LIST) return pairs;
  for (const ThriftValue& element : list->elements) {
    ThriftValue pair = element;
    const ThriftValue* key = thrift_field(&pair, 1);
    const ThriftValue* value = thrift_field(&pair, 2);
    if (key == nullptr || value == nullptr) continue;
    pairs.emplace_back(key->bytes, value->bytes);
  }
  return pairs;
}

// The text is compared as a whole with the one in an earlier output's footer, so a column renamed,
// moved or given another type, or another choice of encoding or text mode, causes the file to be
// written again.
std::string schema_text(const DatasetPlan& plan, const DatasetRequest& request) {
  std::string text;
  for (size_t j = 0; j < plan.columns.names.size(); j++) {
    text += plan.columns.names[j] + ":" + describe(plan.columns.types[j]) + ";";
  }
  const ColumnRequest& asked = request.columns;
  text += asked.automatic ? "auto" : std::to_string(static_cast<int>(asked.encoding));
  text += asked.text ? ";text" : "";
  return text;
}

}  // namespace

// The arrays per input keep a slot for an input that cannot be read, so that index f means the
// same file throughout. When a wanted column is unknown the plan returns with its problem set and
// without names, types or fields.
ColumnPlan plan_columns(const ColumnRequest& request) {
  ColumnPlan plan;
  const size_t files = request.inputs.size();
  std::vector<std::vector<std::string>> names(files);
  std::vector<std::vector<ColumnKind>> kinds(files);
  std::vector<std::vector<uint32_t>> widths(files);
  plan.readable.assign(files, false);
  plan.stored_crcs.assign(files, 0);
  for (size_t f = 0; f < files; f++) {
    TableInspection inspection;
    // The header is tried as the file stands, then with text-mode damage undone. Each turn opens
    // the input afresh, and the first reading without a problem is kept.
    for (const bool undo : {false, true}) {
      InputFile input(request.inputs[f], undo);
      if (input.source() == nullptr) break;
      inspection = inspect_table(input.source(), TableFormat::detect);
      if (inspection.problem == HeaderProblem::none && inspection.system_error == 0) break;
    }
    if (inspection.problem != HeaderProblem::none || inspection.system_error != 0 ||
        inspection.format == TableFormat::detect) {
      continue;  // its job tells what is wrong with it
    }
    plan.readable[f] = true;
    if (inspection.has_stored_crc) plan.stored_crcs[f] = inspection.stored_crc;
    const DbfHeader& header = inspection.header;
    // The encoding is chosen for each file by itself, so that the same column decodes to the same
    // name in a UTF-8 table and in a CP850 one, and the two unite.
    const TextEncoding encoding =
        request.automatic ? (names_are_utf8(header) ? TextEncoding::utf8 : TextEncoding::cp850)
                          : request.encoding;
    names[f] = syntactic_names(decode_names(header, encoding));
    for (const DbfField& field : header.fields) {
      kinds[f].push_back(request.text ? ColumnKind::text : column_kind(field));
      widths[f].push_back(field.length);
    }
  }
  const std::vector<UnitedColumn> united = unite_columns(names, kinds);
  std::vector<size_t> chosen;
  if (request.columns.empty()) {
    for (size_t j = 0; j < united.size(); j++) chosen.push_back(j);
  } else {
    for (const std::string& wanted : request.columns) {
      // The wanted name must match the united name exactly, including its case.
      size_t j = 0;
      while (j < united.size() && united[j].name != wanted) j++;
      if (j == united.size()) {
        std::string known;
        for (size_t k = 0; k < united.size() && k < 20; k++) known += (k ? ", " : "") + united[k].name;
        if (united.size() > 20) known += ", ...";
        plan.problem = "no input has a column '" + wanted + "' (the columns: " + known + ")";
        return plan;
      }
      chosen.push_back(j);
    }
  }
  // Built in the order of the chosen columns, so fields[f][j] belongs to names[j] and types[j]. It
  // is -1 where file f lacks the column.
  plan.fields.assign(files, {});
  for (const size_t j : chosen) {
    const UnitedColumn& column = united[j];
    uint32_t width = 0;
    for (size_t f = 0; f < files; f++) {
      const int field = column.fields[f];
      plan.fields[f].push_back(field);
      // The widest field among the files decides: an integer column of width 2 in one table and 9
      // in another is planned for 9 in both.
      if (field >= 0) width = std::max(width, widths[f][static_cast<size_t>(field)]);
    }
    plan.names.push_back(column.name);
    plan.types.push_back(type_of(column.kind, width));
    if (column.mixed) {
      plan.warnings.push_back("the column " + column.name + " differs in type between the files; it is read as " +
                              describe(column.kind));
    }
  }
  return plan;
}

DatasetPlan plan_dataset(const DatasetRequest& request) {
  DatasetPlan plan;
  plan.columns = plan_columns(request.columns);
  if (!plan.columns.problem.empty()) {
    plan.problem = plan.columns.problem;
    return plan;
  }
  const std::vector<std::string>& inputs = request.columns.inputs;
  std::vector<SourceName> sources(inputs.size());
  std::vector<bool> named(inputs.size());
  // One name without a month is enough to leave month out of the default keys, since a missing key
  // value refuses the whole dataset below.
  bool all_monthly = true;
  for (size_t f = 0; f < inputs.size(); f++) {
    named[f] = parse_source_name(inputs[f], &sources[f]);
    all_monthly = all_monthly && named[f] && sources[f].month > 0;
  }
  if (request.keys_chosen) {
    for (const std::string& key : request.keys) {
      bool known = false;
      for (const char* name : KEYS) known = known || key == name;
      if (!known) {
        plan.problem = "cannot partition by '" + key + "': the keys are type, uf, year, month and part";
        return plan;
      }
      // A key given twice is taken once, at its first place; otherwise its folder would be nested
      // inside itself.
      bool seen = false;
      for (const std::string& earlier : plan.keys) seen = seen || earlier == key;
      if (!seen) plan.keys.push_back(key);
    }
  } else {
    plan.keys = {"type", "uf", "year"};
    if (all_monthly) plan.keys.push_back("month");
  }
  // Engines match column names without regard to case.
  for (const std::string& name : plan.columns.names) {
    for (const std::string& key : plan.keys) {
      if (lower(name) == key) {
        plan.problem = "the column " + name + " has the name of the partition key " + key +
                       "; partition without " + key;
        return plan;
      }
    }
    if (lower(name) == SOURCE_COLUMN) {
      plan.problem = std::string("the column ") + name + " has the name of the column " +
                     SOURCE_COLUMN + " that names each row's file";
      return plan;
    }
  }
  // Catches two inputs that would write the same file: without partitions, a/RDSP2301.dbc and
  // b/RDSP2301.dbc both give RDSP2301.parquet in the dataset's folder.
  std::set<std::string> taken;
  for (size_t f = 0; f < inputs.size(); f++) {
    std::string folder = request.folder;
    for (const std::string& key : plan.keys) {
      // A file whose name was not understood has no value for any key, so it is accepted only when
      // there are no keys and this loop does not run.
      const std::string value = named[f] ? key_value(sources[f], key) : "";
      if (value.empty()) {
        plan.problem = shown_name(inputs[f]) + ": its name does not give the " + key +
                       (named[f] ? "" : " (it does not follow the publisher's names, as RDSP2301.dbc)") +
                       "; partition without " + key + ", or without partitions";
        return plan;
      }
      folder += "/" + key + "=" + value;
    }
    const std::string name = inputs[f] == STANDARD_STREAM ? "standard-input" : name_of(inputs[f]);
    const std::string output = folder + "/" + name_of(replace_extension(name, ".parquet"));
    if (!taken.insert(output).second) {
      plan.problem = shown_name(inputs[f]) + ": gives the output " + output +
                     " that another input gives too";
      return plan;
    }
    plan.outputs.push_back(output);
  }
  return plan;
}

// The plan must have no problem: a refused plan may hold fewer outputs than inputs, and outputs[i]
// is read without a check.
DatasetFileResult write_dataset_file(const DatasetPlan& plan, const DatasetRequest& request,
                                     size_t i, JobWatch* watch) {
  DatasetFileResult file;
  const std::string& input = request.columns.inputs[i];
  const std::string& output = plan.outputs[i];
  const ColumnPlan& columns = plan.columns;
  // Taken before the table is read, so a source whose size or time changes during the write no
  // longer matches its footer on the next run.
  const SourceIdentity identity = identify_source(input);
  const std::string crc = columns.stored_crcs[i] != 0 ? std::to_string(columns.stored_crcs[i]) : "";
  const std::string schema = schema_text(plan, request);
  const std::string source = input == STANDARD_STREAM ? "standard-input" : name_of(input);

  // Unchanged since it was written: same source, same schema.
  bool ours = false;
  const auto footer = footer_metadata(output);
  // Standard input has no size or time that tells one run from the next, so its output is neither
  // skipped nor taken as ours.
  if (!footer.empty() && input != STANDARD_STREAM) {
    std::map<std::string, std::string> held(footer.begin(), footer.end());
    ours = held["quarnelo.source"] == source;
    // Looking up an absent key yields an empty string, which equals the empty check value of a
    // source without a stored CRC-32.
    if (ours && held["quarnelo.source_size"] == identity.size &&
        held["quarnelo.source_mtime"] == identity.mtime && held["quarnelo.source_check"] == crc &&
        held["quarnelo.dataset_schema"] == schema) {
      file.skipped = true;
      // The types are reported as if the file had just been written, with the source column last,
      // so that widen_schema() finds no change in a skipped file.
      file.result.types = columns.types;
      file.result.types.push_back(ParquetType::text);
      return file;
    }
  }
  const int error = make_folders(folder_of(output));
  if (error != 0) {
    file.result.outcome.kind = OutcomeKind::disk_failure;
    file.result.outcome.system_error = error;
    file.result.outcome.message = std::string("could not be written (its folder cannot be made: ") +
                                  std::strerror(error) + ")";
    return file;
  }
  ParquetRequest parquet;
  for (size_t j = 0; j < columns.names.size(); j++) {
    // An unreadable input gets -1 for each column and still goes to the writer, whose outcome
    // reports the trouble.
    const int field = columns.readable[i] ? columns.fields[i][j] : -1;
    parquet.columns.push_back(
        ParquetColumn{columns.names[j], columns.names[j], ColumnSource(columns.types[j], field)});
  }
  // The source column holds a constant and reads no field. It comes after the planned columns, so
  // the positions of the written types still agree with the plan.
  ColumnSource named(ParquetType::text, -1);
  named.has_constant = true;
  named.constant = source;
  parquet.columns.push_back(ParquetColumn{SOURCE_COLUMN, SOURCE_COLUMN, named});
  const ColumnRequest& asked = request.columns;
  parquet.automatic = asked.automatic;
  parquet.encoding = asked.encoding;
  parquet.require_utf8 = asked.require_utf8;
  parquet.row_group_rows = request.row_group_rows;
  parquet.source_name = source;
  parquet.metadata = {{"quarnelo.source_size", identity.size},
                      {"quarnelo.source_mtime", identity.mtime},
                      {"quarnelo.source_check", crc},
                      {"quarnelo.dataset_schema", schema}};
  JobOptions options;
  options.verify = request.verify;
  file.result = write_parquet_table(input, output, request.replace || ours, parquet, options, watch);
  return file;
}

// Types are matched by position, and a written type that differs replaces the planned one. The
// source column lies beyond the plan's types and is ignored; an empty list changes nothing. Files
// written before the change carry the older schema text and are not skipped when written again.
bool widen_schema(DatasetPlan* plan, const std::vector<ParquetType>& written) {
  bool widened = false;
  std::vector<ParquetType>& types = plan->columns.types;
  for (size_t j = 0; j < types.size() && j < written.size(); j++) {
    if (written[j] != types[j]) {
      types[j] = written[j];
      widened = true;
    }
  }
  return widened;
}

}  // namespace quarnelo
