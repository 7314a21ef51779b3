/*
 * Joins tables into one CSV in two steps: run_csv() writes each as a part in a scratch folder,
 * then the parts are copied record by record into the output. The row of names is kept from the
 * first part alone, and for --id the path of the input goes before each row. The types for
 * --schema are worked out last, from the headers of the inputs and not from the CSV. The parts
 * must begin with the same record, byte for byte, and the scratch folder must last until the
 * joining is done.
 */
#include "csv_files.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>

#include "commands.h"
#include "console.h"
#include "csv_values.h"
#include "exit_status.h"
#include "field_names.h"
#include "input_file.h"
#include "interrupt.h"
#include "output_paths.h"
#include "output_stream.h"
#include "read/table_inspect.h"
#include "scratch_output.h"

namespace quarnelo::tool {

namespace {

// Rows are gathered up to at least 65536 bytes before a write, which is also how often the joining
// looks for an interruption.
constexpr size_t BLOCK_SIZE = size_t{1} << 16;

// A CSV file read record by record (a quoted field may hold line breaks).
class CsvRecords {
 public:
  // Opening may fail, so opened() must be true before next() is called, which reads from file_
  // without a check.
  explicit CsvRecords(const std::string& path) : file_(std::fopen(path.c_str(), "rb")) {}
  ~CsvRecords() {
    if (file_ != nullptr) std::fclose(file_);
  }
  // The object owns its file; a copy would close it a second time.
  CsvRecords(const CsvRecords&) = delete;
  CsvRecords& operator=(const CsvRecords&) = delete;
  bool opened() const { return file_ != nullptr; }
  // next() returns false at the end and on a read error alike, and this tells the two apart.
  bool failed() const { return file_ == nullptr || std::ferror(file_) != 0; }

  // The next record with its line feed; false at the end.
  bool next(std::string* record) {
    record->clear();
    bool quoted = false;
    int c;
    while ((c = std::getc(file_)) != EOF) {
      record->push_back(static_cast<char>(c));
      // A doubled quote inside a field flips the state twice and so leaves it unchanged. In the
      // record "x, line feed, y",1 the first line feed lies within quotes and is kept; only the
      // one after the 1 ends the record.
      if (c == '"') quoted = !quoted;
      if (c == '\n' && !quoted) return true;
    }
    // A last record without a line feed is still returned; the call after it finds nothing and
    // gives false.
    return !record->empty();
  }

 private:
  std::FILE* file_;
};

// The types of the columns named in the CSV's first record, from the
// headers of the inputs; empty, with `problem` set, when one cannot be told.
std::vector<CsvColumnType> column_types(const std::vector<std::string>& inputs,
                                        const std::vector<std::string>& names,
                                        const std::string* id, std::string* problem) {
  std::vector<CsvColumnType> types(names.size());
  // Marks the columns that some header has given a type, to tell the first type from later ones
  // that must be merged with it.
  std::vector<bool> seen(names.size(), false);
  for (const std::string& input : inputs) {
    const InputKind kind = examine_input(input);
    if (!kind.regular) {
      *problem = shown_name(input) + ": --schema reads the header again, so it needs a file";
      return {};
    }
    TableInspection inspection;
    // The file is tried as it is, then with undo set; the first header that reads well is used.
    for (const bool undo : {false, true}) {
      InputFile file(input, undo);
      if (file.source() == nullptr) continue;
      inspection = inspect_table(file.source(), input_format(kind));
      if (inspection.problem == HeaderProblem::none && inspection.system_error == 0) break;
    }
    if (inspection.problem != HeaderProblem::none || inspection.system_error != 0) {
      *problem = shown_name(input) + ": its header cannot be read again for --schema";
      return {};
    }
    const DbfHeader& header = inspection.header;
    // The CSV names its columns as decoded from the one encoding or the other.
    std::map<std::string, size_t> fields;
    for (const TextEncoding encoding : {TextEncoding::cp850, TextEncoding::utf8}) {
      const std::vector<std::string> decoded = decode_names(header, encoding);
      // Both decodings go into one map. An ASCII name is the same in both and gives one entry;
      // where two fields end up with the same name, the later index replaces the earlier.
      for (size_t i = 0; i < decoded.size(); i++) fields[decoded[i]] = i;
    }
    for (size_t j = 0; j < names.size(); j++) {
      // The id column comes first in the CSV but is in no header, so its type is fixed and it is
      // never marked as seen.
      if (id != nullptr && j == 0) {
        types[j] = {"VARCHAR", "character"};
        continue;
      }
      const auto found = fields.find(names[j]);
      // A name missing from this header is passed over; the loop at the end catches those that no
      // header had.
      if (found == fields.end()) continue;
      const DbfField& field = header.fields[found->second];
      const CsvColumnType type = csv_column_type(column_kind(field), field.length);
      // An integer field of width 9 in one file and 12 in the next gives INTEGER first, then
      // DOUBLE for both together.
      types[j] = seen[j] ? common_column_type(types[j], type) : type;
      seen[j] = true;
    }
  }
  for (size_t j = id != nullptr ? 1 : 0; j < names.size(); j++) {
    if (!seen[j]) {
      *problem = "the type of the column '" + names[j] + "' cannot be told from the headers";
      return {};
    }
  }
  return types;
}

// Writes `text` as the file `path` through a scratch folder; empty, or why not.
std::string publish_text(const std::string& path, const std::string& text, bool replace) {
  ScratchOutput scratch(path);
  if (scratch.error() != 0) return std::strerror(scratch.error());
  std::FILE* out = scratch.open();
  // Closing counts as part of the writing, since buffered bytes may fail only when they are
  // flushed.
  if (out == nullptr || std::fwrite(text.data(), 1, text.size(), out) != text.size() ||
      !scratch.close()) {
    // EIO stands in when the write failed but the scratch file recorded no error number.
    return std::string("could not be written (") + std::strerror(scratch.error() ? scratch.error() : EIO) + ")";
  }
  switch (scratch.publish(replace)) {
    case PublishResult::published:
      return "";
    case PublishResult::exists:
      return "already exists; use -f to replace it";
    case PublishResult::failed:
      break;
  }
  return std::string("cannot be put in place (") + std::strerror(scratch.error()) + ")";
}

// Writes or prints the schema of the CSV at `output` whose names are `names`.
int finish_schema(const std::string& format, const std::string& output,
                  const std::vector<std::string>& inputs, const std::vector<std::string>& names,
                  const std::string* id, bool replace) {
  std::string problem;
  const std::vector<CsvColumnType> types = column_types(inputs, names, id, &problem);
  // The message, not the list of types, is the sign of failure.
  if (!problem.empty()) {
    console().complain(problem);
    return EXIT_SOME_FAILED;
  }
  if (format == "duckdb") {
    const std::string clause = duckdb_clause(output == STANDARD_STREAM ? "FILE.csv" : output, names,
                                             types) + "\n";
    std::fputs(clause.c_str(), output == STANDARD_STREAM ? stderr : stdout);
    return EXIT_ALL_GOOD;
  }
  std::string text = "column,duckdb,r\n";
  for (size_t j = 0; j < names.size(); j++) {
    // A column name may hold a comma or a quote and goes through the CSV quoting; the type names
    // are fixed words that need none.
    append_text_field(names[j].data(), names[j].size(), &text);
    text += "," + types[j].duckdb + "," + types[j].r + "\n";
  }
  const std::string path = replace_extension(output, ".types.csv");
  const std::string failure = publish_text(path, text, replace);
  if (!failure.empty()) {
    console().complain(path + ": " + failure);
    return EXIT_SOME_FAILED;
  }
  return EXIT_ALL_GOOD;
}

std::string temporary_folder() {
  const char* folder = std::getenv("TMPDIR");
  // An empty TMPDIR is treated as if it were not set.
  return folder != nullptr && *folder != '\0' ? folder : "/tmp";
}

}  // namespace

bool wants_csv_files(const CommandLine& line) {
  // No operand at all also counts, and run_csv_files() then throws the usage error. A single file
  // without --id or --schema needs no joining.
  return line.operands().size() != 1 || line.has("id") || line.has("schema");
}

CsvColumnType csv_column_type(ColumnKind kind, size_t width) {
  switch (kind) {
    case ColumnKind::text:
      return {"VARCHAR", "character"};
    case ColumnKind::integer:
      // Nine digits reach at most 999999999, which fits a 32-bit integer; ten could pass its limit
      // of 2147483647, so wider fields become doubles.
      return width <= 9 ? CsvColumnType{"INTEGER", "integer"} : CsvColumnType{"DOUBLE", "numeric"};
    case ColumnKind::number:
      return {"DOUBLE", "numeric"};
    case ColumnKind::date:
      return {"DATE", "Date"};
    case ColumnKind::logical:
      return {"BOOLEAN", "logical"};
  }
  return {"VARCHAR", "character"};
}

// Equal types stay as they are, INTEGER with DOUBLE gives DOUBLE, and other pairs, such as DATE
// with BOOLEAN, fall back to text.
CsvColumnType common_column_type(const CsvColumnType& a, const CsvColumnType& b) {
  if (a.duckdb == b.duckdb) return a;
  const auto numeric = [](const CsvColumnType& t) { return t.duckdb == "INTEGER" || t.duckdb == "DOUBLE"; };
  if (numeric(a) && numeric(b)) return {"DOUBLE", "numeric"};
  return {"VARCHAR", "character"};
}

std::vector<std::string> split_csv_record(const std::string& record) {
  // Starts with one field, so an empty record gives one empty name and back() is valid from the
  // first character.
  std::vector<std::string> fields(1);
  bool quoted = false;
  for (size_t i = 0; i < record.size(); i++) {
    const char c = record[i];
    if (quoted) {
      // Must come before the test for a closing quote: two quotes in a row stand for one in the
      // text, and i++ skips the second.
      if (c == '"' && i + 1 < record.size() && record[i + 1] == '"') {
        fields.back().push_back('"');
        i++;
      } else if (c == '"') {
        quoted = false;
      } else {
        fields.back().push_back(c);
      }
    } else if (c == '"') {
      quoted = true;
    } else if (c == ',') {
      fields.emplace_back();
    } else if (c != '\n' && c != '\r') {
      fields.back().push_back(c);
    }
  }
  return fields;
}

// For one column SEX this gives read_csv('t.csv', header = true, types = {'SEX': 'VARCHAR'}).
// types needs an entry for each name.
std::string duckdb_clause(const std::string& path, const std::vector<std::string>& names,
                          const std::vector<CsvColumnType>& types) {
  const auto quoted = [](const std::string& text) {
    std::string out = "'";
    // A single quote is doubled, as SQL strings need; otherwise a path such as d'or.csv would end
    // the string early.
    for (const char c : text) out += c == '\'' ? std::string("''") : std::string(1, c);
    return out + "'";
  };
  std::string clause = "read_csv(" + quoted(path) + ", header = true, types = {";
  for (size_t j = 0; j < names.size(); j++) {
    clause += (j == 0 ? "" : ", ") + quoted(names[j]) + ": " + quoted(types[j].duckdb);
  }
  return clause + "})";
}

int run_csv_files(const CommandLine& line) {
  const std::vector<std::string>& inputs = line.operands();
  if (inputs.empty()) throw UsageError("csv needs at least one FILE");
  const std::string output = line.value("output") != nullptr ? *line.value("output") : STANDARD_STREAM;
  if (output.empty()) throw UsageError("-o needs a file name, or - for standard output");
  const bool replace = line.has("force");
  const std::string* id = line.value("id");
  if (id != nullptr && id->empty()) throw UsageError("--id needs a column name");
  const std::string* schema = line.value("schema");
  if (schema != nullptr && *schema != "duckdb" && *schema != "csv") {
    throw UsageError("--schema takes duckdb (print a DuckDB read_csv clause) or csv (write "
                     "OUT.types.csv beside OUT)");
  }
  if (schema != nullptr && *schema == "csv" && output == STANDARD_STREAM) {
    throw UsageError("--schema csv writes the types beside the CSV, so it needs -o OUT");
  }
  size_t stdin_count = 0;
  for (const std::string& input : inputs) stdin_count += input == STANDARD_STREAM;
  if (stdin_count > 1) throw UsageError("standard input can be named only once");
  // The checks for an existing file or a clash with an input apply to named files, not to standard
  // output.
  if (output != STANDARD_STREAM) {
    const std::string problem = output_problems(inputs, {output}, replace)[0];
    if (!problem.empty()) {
      console().complain(output + ": " + problem);
      return EXIT_SOME_FAILED;
    }
  }

  // Each table as a CSV of its own, in a scratch folder beside the output.
  ScratchOutput parts(output == STANDARD_STREAM ? temporary_folder() + "/dbc-csv" : output);
  if (parts.error() != 0) {
    console().complain(output + ": no scratch folder can be made beside it (" +
                       std::strerror(parts.error()) + ")");
    return EXIT_SOME_FAILED;
  }
  // parts is used just for its folder; its own file is never opened here.
  const std::string folder = folder_of(parts.file_path());
  std::vector<std::string> part_paths;
  for (size_t i = 0; i < inputs.size(); i++) {
    // Parts are numbered, so inputs with the same file name in different folders do not collide.
    part_paths.push_back(folder + "/part-" + std::to_string(i) + ".csv");
    Arguments arguments = {inputs[i], "-o", part_paths.back()};
    // Only these options shape a single part; --id and --schema are dealt with in the joining, and
    // --force applies to the final output.
    for (const char* option : {"columns", "encoding"}) {
      if (const std::string* value = line.value(option)) {
        arguments.push_back(std::string("--") + option);
        arguments.push_back(*value);
      }
    }
    const int status = run_csv(arguments);
    // run_csv() has already printed the reason, so the status is passed on without another
    // message.
    if (status != EXIT_ALL_GOOD) return status;
    if (interrupted()) return report_interrupt();
  }

  // Joined: the names once, each row after the path of its file.
  OutputStream stream(output);
  StreamWriter* writer = stream.open(false);
  if (writer == nullptr) {
    console().complain(stream.shown() + ": " + stream.problem());
    return EXIT_SOME_FAILED;
  }
  std::string first_names;
  std::string record;
  std::string text;
  for (size_t i = 0; i < inputs.size(); i++) {
    CsvRecords records(part_paths[i]);
    // A part holds at least its row of names, so an empty one counts as unreadable.
    if (!records.opened() || !records.next(&record)) {
      console().complain(shown_name(inputs[i]) + ": its CSV could not be read back");
      return EXIT_SOME_FAILED;
    }
    if (i == 0) {
      first_names = record;
      if (id != nullptr) {
        // The record is split into plain names first, because a quoted name would not compare
        // equal to the id.
        for (const std::string& name : split_csv_record(record)) {
          if (name == *id) {
            console().complain("--id names the column '" + *id + "', which the table " +
                               shown_name(inputs[0]) + " has; choose another name");
            return EXIT_SOME_FAILED;
          }
        }
        text.clear();
        append_text_field(id->data(), id->size(), &text);
        text.push_back(',');
        writer->write(text.data(), text.size());
      }
      writer->write(record.data(), record.size());
    } else if (record != first_names) {
      // The whole row of names is compared, so the same columns in another order are refused too.
      console().complain(shown_name(inputs[i]) + ": has other columns than " + shown_name(inputs[0]) +
                         "; name columns that all the files have with --columns");
      return EXIT_SOME_FAILED;
    }
    std::string prefix;
    if (id != nullptr) {
      // The path is quoted once per input, not once per row; without --id the prefix stays empty.
      append_text_field(inputs[i].data(), inputs[i].size(), &prefix);
      prefix.push_back(',');
    }
    text.clear();
    while (records.next(&record)) {
      text += prefix;
      text += record;
      if (text.size() >= BLOCK_SIZE) {
        writer->write(text.data(), text.size());
        text.clear();
        if (interrupted()) return report_interrupt();
      }
    }
    // Writes what is left below the block size, which may be nothing.
    writer->write(text.data(), text.size());
    if (records.failed()) {
      console().complain(shown_name(inputs[i]) + ": its CSV could not be read back");
      return EXIT_SOME_FAILED;
    }
  }
  // The writes above are not checked one by one; a failed one is found here, before finish() could
  // publish an incomplete file.
  if (stream.writes_failed() || !stream.finish(replace)) {
    console().complain(stream.shown() + ": " + stream.problem());
    return EXIT_SOME_FAILED;
  }
  if (schema == nullptr) return EXIT_ALL_GOOD;
  std::vector<std::string> names = split_csv_record(first_names);
  // The id goes to the front, as column_types() takes the first name for it whenever id is set.
  if (id != nullptr) names.insert(names.begin(), *id);
  return finish_schema(*schema, output, inputs, names, id, replace);
}

}  // namespace quarnelo::tool
