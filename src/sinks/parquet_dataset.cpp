#include "parquet_dataset.h"

#include <sys/stat.h>
#include <sys/types.h>

#include <cerrno>
#include <cstring>
#include <algorithm>
#include <map>
#include <set>

#include "column_partitions.h"
#include "files/output_paths.h"
#include "files/publish.h"
#include "files/scratch.h"
#include "files/source_name.h"
#include "parquet/parquet_footer.h"
#include "read/table_inspect.h"
#include "table/table_source.h"
#include "values/column_union.h"
#include "values/field_names.h"

#ifdef _WIN32
#include <direct.h>
#endif

namespace quarnelo {

namespace {

const char* const KEYS[] = {"type", "uf", "year", "month", "part"};

std::string lower(std::string text) {
  for (char& c : text) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return text;
}

ParquetType type_of(ColumnKind kind, uint32_t width) {
  return kind == ColumnKind::integer ? parquet_type_of(kind, width) : parquet_type_of(kind, 0);
}

// The key's value in a path, or empty when the name does not hold it.
std::string key_value(const SourceName& name, const std::string& key) {
  if (key == "type") return name.type;
  if (key == "uf") return name.uf;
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
  if (made == 0 || errno == EEXIST) return 0;
  return errno;
}

// Makes `folder` and the folders above it; 0 or an errno.
int make_folders(const std::string& folder) {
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

std::string schema_text(const DatasetPlan& plan, const DatasetRequest& request) {
  std::string text;
  for (size_t j = 0; j < plan.columns.names.size(); j++) {
    text += plan.columns.names[j] + ":" + describe(plan.columns.types[j]) + ";";
  }
  const ColumnRequest& asked = request.columns;
  text += asked.automatic ? "auto" : std::to_string(static_cast<int>(asked.encoding));
  text += asked.text ? ";text" : "";
  if (!plan.column_key.empty()) text += ";partition=" + plan.column_key;
  return text;
}

// The identity and schema that a file of the dataset holds in its footer.
struct OutputMark {
  std::string source;
  SourceIdentity identity;
  std::string crc;
  std::string schema;
};

// Whether a footer holds this mark (its source unchanged, the same schema).
bool holds_mark(std::map<std::string, std::string>& held, const OutputMark& mark) {
  return held["quarnelo.source"] == mark.source &&
         held["quarnelo.source_size"] == mark.identity.size &&
         held["quarnelo.source_mtime"] == mark.identity.mtime &&
         held["quarnelo.source_check"] == mark.crc && held["quarnelo.dataset_schema"] == mark.schema;
}

ParquetRequest dataset_request(const DatasetPlan& plan, const DatasetRequest& request, size_t i,
                               const OutputMark& mark) {
  const ColumnPlan& columns = plan.columns;
  ParquetRequest parquet;
  for (size_t j = 0; j < columns.names.size(); j++) {
    if (!plan.column_key.empty() && j == plan.column_key_index) continue;
    const int field = columns.readable[i] ? columns.fields[i][j] : -1;
    parquet.columns.push_back(
        ParquetColumn{columns.names[j], columns.names[j], ColumnSource(columns.types[j], field)});
  }
  ColumnSource named(ParquetType::text, -1);
  named.has_constant = true;
  named.constant = mark.source;
  parquet.columns.push_back(ParquetColumn{SOURCE_COLUMN, SOURCE_COLUMN, named});
  const ColumnRequest& asked = request.columns;
  parquet.automatic = asked.automatic;
  parquet.encoding = asked.encoding;
  parquet.require_utf8 = asked.require_utf8;
  parquet.row_group_rows = request.row_group_rows;
  parquet.source_name = mark.source;
  parquet.metadata = {{"quarnelo.source_size", mark.identity.size},
                      {"quarnelo.source_mtime", mark.identity.mtime},
                      {"quarnelo.source_check", mark.crc},
                      {"quarnelo.dataset_schema", mark.schema}};
  return parquet;
}

DatasetFileResult folder_failure(int error) {
  DatasetFileResult file;
  file.result.outcome.kind = OutcomeKind::disk_failure;
  file.result.outcome.system_error = error;
  file.result.outcome.message = std::string("could not be written (its folder cannot be made: ") +
                                std::strerror(error) + ")";
  return file;
}

// Removes a scratch folder when it goes.
struct ScratchFolder {
  std::string path;
  ~ScratchFolder() {
    if (!path.empty()) remove_scratch_folder(path);
  }
};

// A source split by the partition column: one reading into a plain table per
// value (sinks/column_partitions.h), then each written as its partition's
// file.
DatasetFileResult write_partitioned_file(const DatasetPlan& plan, const DatasetRequest& request,
                                         size_t i, const OutputMark& mark, JobWatch* watch) {
  DatasetFileResult file;
  const std::string& input = request.columns.inputs[i];
  const std::string base = folder_of(plan.outputs[i]);
  const std::string name = name_of(plan.outputs[i]);
  const std::string& key = plan.column_key;
  const ColumnPlan& columns = plan.columns;

  // This source's files of an earlier run: unchanged and all there, they stay.
  std::set<std::string> earlier;
  bool unchanged = input != STANDARD_STREAM;
  std::string count;
  for (const std::string& entry : folder_entries(base)) {
    if (entry.compare(0, key.size() + 1, key + "=") != 0) continue;
    const std::string path = base + "/" + entry + "/" + name;
    const KeyValues footer = read_parquet_key_values(path);
    std::map<std::string, std::string> held(footer.begin(), footer.end());
    if (held["quarnelo.source"] != mark.source) continue;
    earlier.insert(path);
    unchanged = unchanged && holds_mark(held, mark);
    count = held["quarnelo.partitions"];
  }
  if (unchanged && !earlier.empty() && count == std::to_string(earlier.size())) {
    file.skipped = true;
    file.result.types = columns.types;
    file.result.types.push_back(ParquetType::text);
    return file;
  }

  int error = make_folders(base);
  ScratchFolder scratch;
  if (error == 0) error = make_scratch_folder(base, &scratch.path);
  if (error != 0) return folder_failure(error);
  const int field = columns.readable[i] ? columns.fields[i][plan.column_key_index] : -1;
  PartitionSplit split(scratch.path, field);
  JobOptions options;
  options.verify = request.verify;
  file.result.outcome = run_table_job(input, options, &split, watch);
  if (!file.result.outcome.succeeded()) return file;

  ParquetRequest parquet = dataset_request(plan, request, i, mark);
  // "auto" is settled over the whole table, so that every partition and the
  // folder names read its text alike.
  if (parquet.automatic) {
    parquet.automatic = false;
    parquet.encoding = split.text_is_utf8() ? TextEncoding::utf8 : TextEncoding::cp850;
  }
  parquet.metadata.emplace_back("quarnelo.partitions", std::to_string(split.parts().size()));
  const TextEncoding encoding = parquet.encoding;
  JobOptions part_options;
  part_options.format = TableFormat::dbf;
  part_options.verify = false;
  part_options.repair = false;
  std::vector<ParquetType> types = columns.types;
  // Every partition is written in the scratch folder first, and all are put
  // in place only once all are written: a failure or an interrupt leaves the
  // source's earlier partitions as they were.
  std::vector<std::pair<std::string, std::string>> finished;  // scratch file, target
  for (size_t p = 0; p < split.parts().size(); p++) {
    const PartitionSplit::Part& part = split.parts()[p];
    std::string value;
    append_utf8(TextValue{reinterpret_cast<const uint8_t*>(part.value.data()),
                          static_cast<uint32_t>(part.value.size())},
                encoding, &value);
    const std::string target = base + "/" + hive_folder(key, value, part.missing) + "/" + name;
    const std::string made = scratch.path + "/part-" + std::to_string(p) + ".parquet";
    ParquetResult result = write_parquet_table(part.path, made, false, parquet, part_options, watch);
    std::remove(part.path.c_str());
    if (!result.outcome.succeeded()) {
      for (const auto& done : finished) std::remove(done.first.c_str());
      file.result = result;
      return file;
    }
    // Types widen alike in every partition; the widest is kept.
    size_t k = 0;
    for (size_t j = 0; j < types.size(); j++) {
      if (j == plan.column_key_index) continue;
      const ParquetType got = result.types[k++];
      if (got != columns.types[j] && (types[j] == columns.types[j] || got == ParquetType::float64)) {
        types[j] = got;
      }
    }
    file.result.records += result.records;
    finished.emplace_back(made, target);
  }
  // A partition of another source refuses the whole source before any is put
  // in place (publishing checks again, for one that appears meanwhile).
  for (const auto& done : finished) {
    struct stat status;
    if (!request.replace && earlier.count(done.second) == 0 && stat(done.second.c_str(), &status) == 0) {
      for (const auto& made : finished) std::remove(made.first.c_str());
      file.result.outcome.kind = OutcomeKind::output_exists;
      file.result.outcome.message = "has a partition that already exists: " + done.second;
      return file;
    }
  }
  std::set<std::string> written;
  for (const auto& done : finished) {
    const std::string& target = done.second;
    error = make_folders(folder_of(target));
    if (error != 0) return folder_failure(error);
    const bool ours = earlier.count(target) > 0;
    const PublishResult published = publish_file(done.first.c_str(), target.c_str(),
                                                 request.replace || ours, &error);
    if (published != PublishResult::published) {
      file.result.outcome.kind =
          published == PublishResult::exists ? OutcomeKind::output_exists : OutcomeKind::disk_failure;
      file.result.outcome.system_error = error;
      file.result.outcome.message =
          published == PublishResult::exists
              ? "has a partition that already exists: " + target
              : "cannot be put in place (" + target + ": " + std::strerror(error) + ")";
      return file;
    }
    written.insert(target);
  }
  for (const std::string& path : earlier) {
    if (written.count(path) == 0) std::remove(path.c_str());
  }
  file.result.types = types;
  file.result.types.push_back(ParquetType::text);
  file.result.encoding = encoding;
  return file;
}

}  // namespace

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
  plan.fields.assign(files, {});
  for (const size_t j : chosen) {
    const UnitedColumn& column = united[j];
    uint32_t width = 0;
    for (size_t f = 0; f < files; f++) {
      const int field = column.fields[f];
      plan.fields[f].push_back(field);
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
        const std::vector<std::string>& names = plan.columns.names;
        const size_t j = static_cast<size_t>(std::find(names.begin(), names.end(), key) - names.begin());
        if (j == names.size()) {
          plan.problem = "cannot partition by '" + key +
                         "': the keys are type, uf, year, month and part, or a column of the tables";
          return plan;
        }
        if (!plan.column_key.empty() && plan.column_key != key) {
          plan.problem = "cannot partition by both " + plan.column_key + " and " + key +
                         ": partition by one column of the tables at most";
          return plan;
        }
        plan.column_key = key;
        plan.column_key_index = j;
        continue;
      }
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
    if (!plan.column_key.empty() && lower(name) == lower(plan.column_key) && name != plan.column_key) {
      plan.problem = "the columns " + name + " and " + plan.column_key +
                     " differ only in case; engines take them as one";
      return plan;
    }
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
  std::set<std::string> taken;
  for (size_t f = 0; f < inputs.size(); f++) {
    std::string folder = request.folder;
    for (const std::string& key : plan.keys) {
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

DatasetFileResult write_dataset_file(const DatasetPlan& plan, const DatasetRequest& request,
                                     size_t i, JobWatch* watch) {
  const std::string& input = request.columns.inputs[i];
  const std::string& output = plan.outputs[i];
  const ColumnPlan& columns = plan.columns;
  OutputMark mark;
  mark.identity = identify_source(input);
  mark.crc = columns.stored_crcs[i] != 0 ? std::to_string(columns.stored_crcs[i]) : "";
  mark.schema = schema_text(plan, request);
  mark.source = input == STANDARD_STREAM ? "standard-input" : name_of(input);
  if (!plan.column_key.empty()) return write_partitioned_file(plan, request, i, mark, watch);

  // Unchanged since it was written: same source, same schema.
  DatasetFileResult file;
  bool ours = false;
  const KeyValues footer = read_parquet_key_values(output);
  if (!footer.empty() && input != STANDARD_STREAM) {
    std::map<std::string, std::string> held(footer.begin(), footer.end());
    ours = held["quarnelo.source"] == mark.source;
    if (ours && holds_mark(held, mark)) {
      file.skipped = true;
      file.result.types = columns.types;
      file.result.types.push_back(ParquetType::text);
      return file;
    }
  }
  const int error = make_folders(folder_of(output));
  if (error != 0) return folder_failure(error);
  JobOptions options;
  options.verify = request.verify;
  file.result = write_parquet_table(input, output, request.replace || ours,
                                    dataset_request(plan, request, i, mark), options, watch);
  return file;
}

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
