// dbc csv: a table as CSV, for DuckDB, Polars or any CSV reader, through
// the reader core, with the values R's read_dbc() gives.
#include <unistd.h>

#include <memory>

#include "command_line.h"
#include "commands.h"
#include "console.h"
#include "csv_schema.h"
#include "csv_writer.h"
#include "files/output_paths.h"
#include "exit_status.h"
#include "job_watch.h"
#include "table/table_source.h"
#include "values/field_names.h"
#include "file_sizes.h"
#include "help_request.h"
#include "interrupt.h"
#include "output_plan.h"
#include "sinks/output_stream.h"
#include "values/column_kind.h"
#include "read/record_assembler.h"
#include "read/table_inspect.h"
#include "read/table_survey.h"

namespace quarnelo::tool {

namespace {

const char* const HELP =
    "Usage: dbc csv FILE... [--columns A,B,...] [--encoding E] [--id NAME]\n"
    "               [--schema duckdb|csv] [-o OUT] [-f]\n"
    "\n"
    "Writes the table of a .dbc file (or plain .dbf table) as CSV, on standard\n"
    "output unless -o names a file, with the values that R's read_dbc() gives:\n"
    "text trimmed of spaces, integers (a column turns into doubles from a value\n"
    "beyond R's integers on), doubles in the shortest form that reads back as\n"
    "the same number (NaN, Inf, -Inf), dates as YYYY-MM-DD, logicals as TRUE and\n"
    "FALSE, and missing values (empty text too) as empty fields. The first row\n"
    "holds the column names. Fields holding a comma, a quote or a line break are\n"
    "quoted, their quotes doubled (RFC 4180); lines end with LF; text is UTF-8.\n"
    "A FILE of - is standard input.\n"
    "\n"
    "  --columns A,B,...  only these columns, in this order\n"
    "  --encoding E       how the table's text is encoded: auto (the default:\n"
    "                     UTF-8 when all of the table's text is valid UTF-8,\n"
    "                     else code page 850), utf-8, cp850, latin1, or none\n"
    "                     (the bytes as they are, which may not be UTF-8)\n"
    "  --id NAME          a first column NAME that holds the path of each row's\n"
    "                     file\n"
    "  --schema duckdb    print a DuckDB read_csv(..., types = {...}) clause that\n"
    "                     reads the CSV with the types of its columns (on standard\n"
    "                     error when the CSV goes to standard output)\n"
    "  --schema csv       write the types beside OUT, as OUT.types.csv (columns\n"
    "                     column, duckdb, r): read.csv(OUT, colClasses = ...$r)\n"
    "                     keeps codes such as \"001\" as text\n"
    "  -o, --output OUT   write to the file OUT; - is standard output\n"
    "  -f, --force        replace OUT when it exists\n"
    "  -h, --help         show this help\n"
    "\n"
    "With --encoding auto the table is decoded twice, first to learn its text's\n"
    "encoding, so FILE must be a file; standard input needs the encoding named.\n"
    "Several FILEs are written one after another, the row of names once; they must\n"
    "give the same columns (name those they share with --columns). OUT is written\n"
    "beside its name and put in place only once complete. A file\n"
    "damaged by a download in text mode is repaired when its CRC-32 confirms the\n"
    "repair, with a warning.\n"
    "\n"
    "Exit status: 0 when every table was written, 1 when one could not be\n"
    "(the reason is on standard error; on standard output, the rows before the\n"
    "failure may have been written), 2 for bad usage, 130 when interrupted.\n";

// The long names are the keys that run_csv() looks up; 0 marks an option without a short form.
// Help is not listed, so it must be handled before CommandLine sees the arguments.
const std::vector<Option> OPTIONS = {
    {"columns", 0, true}, {"encoding", 0, true}, {"output", 'o', true}, {"force", 'f', false},
    {"id", 0, true},      {"schema", 0, true}};

// The text encoding asked for; `automatic` for auto.
struct EncodingChoice {
  // When this is set, encoding is just the starting value: a survey of the text replaces it, and
  // it stays in use where encoding_matters() finds that the choice changes nothing.
  bool automatic = false;
  TextEncoding encoding = TextEncoding::utf8;
};

// Compares names without case, hyphens or underscores, so "ISO-8859-1" becomes "iso88591" and
// means latin1, and "UTF_8" becomes "utf8". No name at all means auto, but an empty one is an
// error.
EncodingChoice choose_encoding(const std::string* name) {
  if (name == nullptr) return {true, TextEncoding::utf8};
  std::string plain;
  for (const char c : *name) {
    // Only A to Z are lowered, by arithmetic, so the result does not depend on the locale.
    if (c != '-' && c != '_') plain.push_back(static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c));
  }
  if (plain == "auto") return {true, TextEncoding::utf8};
  if (plain == "utf8") return {false, TextEncoding::utf8};
  if (plain == "cp850" || plain == "ibm850") return {false, TextEncoding::cp850};
  if (plain == "latin1" || plain == "iso88591") return {false, TextEncoding::latin1};
  if (plain == "none") return {false, TextEncoding::bytes};
  throw UsageError("unknown encoding '" + *name + "': use auto, utf-8, cp850, latin1 or none");
}

// Splits at commas and keeps the first of repeated names: "SEX,AGE,SEX" gives SEX and AGE. Spaces
// are kept as part of a name.
std::vector<std::string> split_columns(const std::string& list) {
  std::vector<std::string> names;
  size_t start = 0;
  for (;;) {
    const size_t comma = list.find(',', start);
    const std::string name = list.substr(start, comma == std::string::npos ? comma : comma - start);
    // Catches "", "A,,B" and "A,". In the last, start equals the length of the list, which
    // substr() allows and answers with an empty string.
    if (name.empty()) throw UsageError("--columns holds an empty name");
    bool seen = false;
    for (const std::string& earlier : names) seen = seen || earlier == name;
    if (!seen) names.push_back(name);
    if (comma == std::string::npos) return names;
    start = comma + 1;
  }
}

// A value in a message: bytes above 127 in hexadecimal, as <e9>.
std::string printable(const std::string& value) {
  std::string text;
  for (const char c : value) {
    // A plain char may be negative for bytes from 0x80 on, which would break the comparisons and
    // the hexadecimal form.
    const unsigned char byte = static_cast<unsigned char>(c);
    // Control characters below 0x20 are written in hexadecimal too, so a line break in a value
    // shows as <0a> and does not split the message.
    if (byte < 0x80 && byte >= 0x20) {
      text.push_back(c);
    } else {
      char hex[8];
      std::snprintf(hex, sizeof hex, "<%02x>", byte);
      text += hex;
    }
  }
  return text;
}

// Whether the encoding could change what is written: it cannot when the
// names are ASCII and no text column is written.
bool encoding_matters(const std::string& path, const InputKind& kind,
                      const std::vector<std::string>& columns) {
  // Reads just the header. In doubt the answer is true: a file that cannot be opened or a header
  // that cannot be read leads to the survey, whose job then reports the failure or repairs the
  // table.
  InputFile file(path, false);
  if (file.source() == nullptr) return true;
  const TableInspection inspection = inspect_table(file.source(), input_format(kind));
  if (inspection.problem != HeaderProblem::none || inspection.system_error != 0) return true;
  const DbfHeader& header = inspection.header;
  if (!names_are_ascii(header)) return true;
  // The names are known to be ASCII here, so decoding them as UTF-8 gives the same names as the
  // other encodings would.
  const std::vector<std::string> names = decode_names(header, TextEncoding::utf8);
  for (size_t i = 0; i < header.fields.size(); i++) {
    if (column_kind(header.fields[i]) != ColumnKind::text) continue;
    // Without --columns the whole table is written, so one text column is enough to settle the
    // answer.
    if (columns.empty()) return true;
    for (const std::string& wanted : columns) {
      // With --columns naming only a date column no text column matches, and the table is read
      // once instead of twice. A wanted name that the table lacks is not reported here; the writer
      // stops on it later.
      if (wanted == names[i]) return true;
    }
  }
  return false;
}

// The survey of a table's text, read again from the start for a second
// reading.
class SurveyTarget final : public JobSink {
 public:
  // The flag for a second reading can be ignored, because a new survey replaces the old one and
  // nothing learned from the abandoned reading remains.
  TableSink* start(bool) override {
    survey_ = std::make_unique<SurveySink>(true, std::vector<uint32_t>());
    assembler_ = std::make_unique<RecordAssembler>(survey_.get());
    return assembler_.get();
  }
  // Nothing is written during a survey, so there is no output to take back.
  bool can_start_over() const override { return true; }
  // survey_ is null until start() has run, so this may be asked only after a job that succeeded.
  bool text_is_utf8() const { return survey_->survey().text_is_utf8; }

 private:
  // Declared before assembler_, which holds a pointer to it, so that the assembler is destroyed
  // first.
  std::unique_ptr<SurveySink> survey_;
  std::unique_ptr<RecordAssembler> assembler_;
};

// What went wrong in the CSV's reading, or empty.
std::string csv_failure(const CsvWriter* writer, const JobOutcome& outcome, OutputStream* stream,
                        const std::string& name, const std::string& first) {
  // After a repair that failed, the writer is that of the second reading,
  // and the first one's failure is what counts.
  if (outcome.repair == Repair::failed) writer = nullptr;
  // The writer's stops are looked at before the outcome, because CsvSink::failure() reports them
  // without a message of their own; the words for the user are made here.
  if (writer != nullptr && writer->stop() == CsvStop::unknown_column) {
    // The first names are enough to see a misspelling.
    const std::vector<std::string>& names = writer->known_names();
    std::string known;
    // A table of 23 columns shows its first 20 names and then ", ...".
    for (size_t i = 0; i < names.size() && i < 20; i++) known += (i == 0 ? "" : ", ") + names[i];
    if (names.size() > 20) known += ", ...";
    return name + ": has no column '" + writer->detail() + "' (its columns: " + known + ")";
  }
  if (writer != nullptr && writer->stop() == CsvStop::id_taken) {
    return "--id names the column '" + writer->detail() + "', which the table " + name +
           " has; choose another name";
  }
  if (writer != nullptr && writer->stop() == CsvStop::other_columns) {
    return name + ": has other columns than " + first + "; name columns that all the files have "
           "with --columns";
  }
  if (writer != nullptr && writer->stop() == CsvStop::not_utf8) {
    return name + ": the text '" + printable(writer->detail()) +
           "' is not valid UTF-8; try --encoding auto, cp850 or none";
  }
  // What remains is success or a failure that the writer's stops do not explain, such as a failed
  // read or write.
  if (outcome.succeeded()) return "";
  return failure_line(outcome, name, stream->shown());
}

// The job's sink of one table into the CSV, which several tables share:
// the output is opened by the first (and emptied again only for a table
// written alone) and published by the command once every table is in.
class CsvSink final : public JobSink {
 public:
  // out points to the command's own pointer, so the writer opened for the first table is found by
  // the sinks of the later ones. The stream, that pointer and the request must outlive the sink.
  CsvSink(OutputStream* stream, StreamWriter** out, const CsvRequest& request, bool alone)
      : stream_(stream), out_(out), request_(request), alone_(alone) {}

  TableSink* start(bool again) override {
    // A later table finds *out_ set and goes on writing after the rows already there. A second
    // reading opens the stream anew, which drops the rows of the first.
    if (again || *out_ == nullptr) {
      *out_ = stream_->open(again);
      // A null sink tells the job that the output could not be opened; failure() and the stream
      // hold the reason.
      if (*out_ == nullptr) return nullptr;
    }
    writer_ = std::make_unique<CsvWriter>(request_, *out_);
    assembler_ = std::make_unique<RecordAssembler>(writer_.get());
    return assembler_.get();
  }
  // Starting over with several tables would throw away the rows of the earlier ones.
  bool can_start_over() const override { return alone_ && stream_->can_start_over(); }
  // Writing CSV costs about as much as decoding: the two run at once.
  bool decodes_apart() const override { return true; }
  // The writer's own stops (an unknown column, text that is not UTF-8, ...)
  // are told by csv_failure(), not taken for a failure of the output.
  SinkFailure failure() const override {
    SinkFailure failure;
    // writer_ is null when start() never got as far as making one. A write_failed stop is left to
    // the next branch, since the stream knows the system error behind it.
    if (writer_ != nullptr && writer_->stop() != CsvStop::none &&
        writer_->stop() != CsvStop::write_failed) {
      failure.kind = OutcomeKind::invalid_text;
    } else if (stream_->writes_failed()) {
      failure.kind = OutcomeKind::disk_failure;
      failure.message = stream_->problem();
      failure.system_error = stream_->error();
    }
    return failure;
  }
  const CsvWriter* writer() const { return writer_.get(); }

 private:
  OutputStream* stream_;
  StreamWriter** out_;
  // Held by reference: run_csv() sets the encoding, id and expected names for a table before it
  // makes that table's sink.
  const CsvRequest& request_;
  bool alone_;
  std::unique_ptr<CsvWriter> writer_;
  std::unique_ptr<RecordAssembler> assembler_;
};

// Publishes `text` as the file `path`, through a scratch folder; empty, or
// what went wrong, after the path.
std::string publish_text(const std::string& path, const std::string& text, bool replace) {
  OutputStream stream(path);
  StreamWriter* writer = stream.open(false);
  if (writer != nullptr) writer->write(text.data(), text.size());
  if (writer != nullptr && stream.finish(replace)) return "";
  // When open() fails there is no writer, and the stream's own problem is the message.
  return path + ": " + stream.problem() + (stream.exists() ? "; use -f to replace it" : "");
}

}  // namespace

// Works in stages. The options are checked first and throw UsageError; then the inputs and outputs
// are examined, which ends with a message and a failure status. After that each table is surveyed
// if its encoding is in question and written through a CsvSink into one shared stream. Once the
// last table is in, the stream is published, and the schema follows from the names and types
// gathered on the way.
int run_csv(const Arguments& arguments) {
  if (asks_for_help(arguments)) return show_help(HELP);
  const CommandLine line(arguments, OPTIONS);
  const std::vector<std::string>& inputs = line.operands();
  if (inputs.empty()) throw UsageError("csv needs at least one FILE (see dbc csv --help)");
  const EncodingChoice choice = choose_encoding(line.value("encoding"));
  CsvRequest request;
  // Invalid text is an error only when utf-8 was asked for by name; under auto the same text leads
  // to code page 850.
  request.require_utf8 = !choice.automatic && choice.encoding == TextEncoding::utf8;
  if (const std::string* columns = line.value("columns")) request.columns = split_columns(*columns);
  // No -o means standard output, but an empty name is refused below instead of being taken for a
  // missing one.
  const std::string output = line.value("output") != nullptr ? *line.value("output") : STANDARD_STREAM;
  if (output.empty()) throw UsageError("-o needs a file name, or - for standard output");
  const bool replace = line.has("force");
  if (const std::string* id = line.value("id")) {
    if (id->empty()) throw UsageError("--id needs a column name");
    request.id_name = *id;
  }
  const std::string* schema = line.value("schema");
  if (schema != nullptr && *schema != "duckdb" && *schema != "csv") {
    throw UsageError("--schema takes duckdb (print a DuckDB read_csv clause) or csv (write "
                     "OUT.types.csv beside OUT)");
  }
  if (schema != nullptr && *schema == "csv" && output == STANDARD_STREAM) {
    throw UsageError("--schema csv writes the types beside the CSV, so it needs -o OUT");
  }
  size_t from_stdin = 0;
  // The comparison adds 1 for each -, and a second one would find the stream already used up.
  for (const std::string& input : inputs) from_stdin += input == STANDARD_STREAM;
  if (from_stdin > 1) throw UsageError("standard input can be named only once");
  const std::vector<std::string> names = shown_names(inputs);

  // Examining the inputs before the loop that writes means that a problem found with the last one
  // stops the command before the first row goes out.
  for (size_t i = 0; i < inputs.size(); i++) {
    const InputKind kind = examine_input(inputs[i]);
    if (!kind.problem.empty()) {
      console().complain(names[i] + ": " + kind.problem);
      return EXIT_SOME_FAILED;
    }
  }
  // The file of types too is checked before anything is written.
  std::vector<std::string> outputs = {output};
  // The types become outputs[1], so that an existing types file is found before the tables are
  // decoded.
  if (schema != nullptr && *schema == "csv") outputs.push_back(replace_extension(output, ".types.csv"));
  const std::vector<std::string> problems = output_problems(inputs, outputs, replace);
  for (size_t k = 0; k < outputs.size(); k++) {
    if (!problems[k].empty()) {
      console().complain(outputs[k] + ": " + problems[k]);
      return EXIT_SOME_FAILED;
    }
  }
  // A progress line would run into the rows when the CSV itself is shown on a terminal.
  const bool show_progress = output != STANDARD_STREAM || !isatty(STDOUT_FILENO);

  // One stream takes the rows of the whole command, and out stays null until the first sink opens
  // it.
  OutputStream stream(output);
  StreamWriter* out = nullptr;
  std::vector<std::string> column_names;
  std::vector<CsvColumnType> types;
  for (size_t i = 0; i < inputs.size(); i++) {
    const std::string& input = inputs[i];
    const std::string& name = names[i];
    const InputKind kind = examine_input(input);
    const uint64_t size = file_size(input);
    request.encoding = choice.encoding;
    // The id column gets the path as it was given, whereas messages use the name from
    // shown_names().
    request.id_value = input;
    request.write_names = i == 0;

    // Auto: the whole table's text settles the encoding, in a reading of its
    // own, which also settles whether text-mode damage must be undone.
    bool settled = false;
    // Has a meaning only together with settled, which says that a survey was made.
    bool repaired = false;
    if (choice.automatic && encoding_matters(input, kind, request.columns)) {
      if (!kind.regular) {
        throw UsageError(name + " can be read only once, and --encoding auto reads it twice: "
                         "name the encoding (utf-8, cp850, latin1 or none)");
      }
      // The survey decodes the table without writing anything. Its job options are the defaults.
      SurveyTarget survey;
      JobOutcome surveyed;
      {
        // The inner block ends the meter and the watch before a message below can be printed.
        ProgressMeter meter("surveying", size, 1, 1, show_progress);
        ToolWatch watch(&meter, 0);
        surveyed = run_table_job(input, JobOptions{}, &survey, &watch);
      }
      // An interruption is looked for first, so that it gives its own exit status and is not told
      // as a failure of the table.
      if (interrupted() || surveyed.kind == OutcomeKind::interrupted) return report_interrupt();
      if (!surveyed.succeeded()) {
        console().complain(failure_line(surveyed, name, name));
        return EXIT_SOME_FAILED;
      }
      // Plain ASCII counts as valid UTF-8. An "é" in code page 850 is the byte 0x82, which cannot
      // begin a UTF-8 character, so a table with such a text gets cp850.
      request.encoding = survey.text_is_utf8() ? TextEncoding::utf8 : TextEncoding::cp850;
      settled = true;
      repaired = surveyed.repaired();
    }

    // Made anew for each table, after the request has been filled in; only a single input may
    // empty the stream and begin again.
    CsvSink sink(&stream, &out, request, inputs.size() == 1);
    JobOutcome outcome;
    {
      ProgressMeter meter("writing CSV", size, 1, 1, show_progress);
      ToolWatch watch(&meter, 0);
      JobOptions options;
      // After a survey of an intact file both options are false; after one that had to repair the
      // file, the first is true and the damage is undone from the start. Without a survey repair
      // is true and this job finds out for itself. Since a sink shared by several tables cannot
      // start over, the survey's answer spares it that.
      options.text_mode_repaired = settled && repaired;
      options.repair = !settled;
      outcome = run_table_job(input, options, &sink, &watch);
    }
    if (interrupted() || outcome.kind == OutcomeKind::interrupted) return report_interrupt();
    // The writer may be null here if the job failed before starting the sink, which csv_failure()
    // allows for.
    const std::string failure = csv_failure(sink.writer(), outcome, &stream, name, names[0]);
    if (!failure.empty()) {
      console().complain(failure);
      return EXIT_SOME_FAILED;
    }
    // Warnings wait until the table is known to be written, so a table that fails is told by its
    // failure alone.
    for (const JobWarning& warning : outcome.warnings) console().warn(warning_line(warning, name));
    // The columns as written: the names the next tables must give, and the
    // types that lose nothing of any table's.
    const std::vector<WrittenColumn> written = sink.writer()->written_columns();
    if (i == 0) {
      for (const WrittenColumn& column : written) {
        column_names.push_back(column.name);
        types.push_back(csv_column_type(column));
      }
      // From the second table on, the writer compares its columns with these names and stops with
      // other_columns when they differ.
      request.expected_names = column_names;
    } else {
      for (size_t j = 0; j < written.size(); j++) {
        // The index is valid for both lists, and means the same column in both, because a table
        // with other names has already ended the command.
        types[j] = common_column_type(types[j], csv_column_type(written[j]));
      }
    }
  }
  // The file gets its name here, after the last table; the failures in the loop return before
  // this.
  if (!stream.finish(replace)) {
    console().complain(stream.shown() + ": " + stream.problem() +
                       (stream.exists() ? "; use -f to replace it" : ""));
    return EXIT_SOME_FAILED;
  }
  if (schema == nullptr) return EXIT_ALL_GOOD;
  // The id column is added only now, because the expected names and the written columns above
  // cover just the table's own.
  if (!request.id_name.empty()) {
    column_names.insert(column_names.begin(), request.id_name);
    types.insert(types.begin(), CsvColumnType{"VARCHAR", "character"});
  }
  if (*schema == "duckdb") {
    // Standard output has no path to put in the clause, so a name to be replaced by the user
    // stands in.
    const std::string clause =
        duckdb_clause(output == STANDARD_STREAM ? "FILE.csv" : output, column_names, types) + "\n";
    // On standard error the clause stays out of a CSV that goes to standard output.
    std::fputs(clause.c_str(), output == STANDARD_STREAM ? stderr : stdout);
    return EXIT_ALL_GOOD;
  }
  // The CSV is already in place at this point, so a failure here leaves it there and still gives a
  // failure status.
  const std::string failure = publish_text(replace_extension(output, ".types.csv"),
                                           types_table(column_names, types), replace);
  if (failure.empty()) return EXIT_ALL_GOOD;
  console().complain(failure);
  return EXIT_SOME_FAILED;
}

}  // namespace quarnelo::tool
