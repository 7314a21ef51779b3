/*
 * Plans the output path of each input and puts into words why an output or a whole job is refused.
 * The paths from plan_outputs() go to output_problems(), where check_outputs() makes the decisions
 * and only the wording is added. Each message then goes, with its input, to refusal_before_job(),
 * which gives the one line to print. All lists run in the order of the inputs.
 */
#include "output_plan.h"

#include <set>

#include "command_line.h"
#include "files/file_identity.h"
#include "table/table_source.h"

namespace quarnelo::tool {

std::vector<std::string> plan_outputs(const std::vector<std::string>& inputs,
                                      const std::string* output, const std::string* folder,
                                      const std::string& extension) {
  if (output != nullptr && folder != nullptr) throw UsageError("-o and -d cannot be given together");
  std::vector<std::string> outputs;
  // An -o name is taken as given, with no extension added and no look at the disk;
  // output_problems() does that later.
  if (output != nullptr) {
    if (inputs.size() != 1) {
      throw UsageError("-o names the output of one input; use -d for a folder of outputs");
    }
    if (output->empty()) throw UsageError("-o needs a file name, or - for standard output");
    outputs.push_back(*output);
    return outputs;
  }
  if (folder != nullptr) {
    if (folder->empty()) throw UsageError("-d needs a folder");
    if (identify_file(folder->c_str()).kind != FileKind::folder) {
      throw UsageError("-d: '" + *folder + "' is not a folder");
    }
  }
  std::set<std::string> seen;
  for (const std::string& input : inputs) {
    std::string path;
    if (input == STANDARD_STREAM) {
      if (folder != nullptr) {
        throw UsageError("standard input has no name for its output in -d; use -o");
      }
      path = STANDARD_STREAM;
    } else if (folder != nullptr) {
      std::string base = *folder;
      if (base.back() != '/') base += '/';
      path = base + replace_extension(name_of(input), extension);
    } else {
      path = replace_extension(input, extension);
    }
    // insert() reports false for a path already planned: "a.dbc" and "a.DBC" with ".dbf" both give
    // "a.dbf", and the second stops the command before any job writes.
    if (!seen.insert(path).second) {
      throw UsageError(path == STANDARD_STREAM
                           ? "standard input can be named only once"
                           : "two inputs would both be written to '" + path + "'");
    }
    outputs.push_back(path);
  }
  return outputs;
}

std::vector<std::string> output_problems(const std::vector<std::string>& inputs,
                                         const std::vector<std::string>& outputs, bool replace) {
  const std::vector<OutputCheck> checks = check_outputs(inputs, outputs, replace);
  std::vector<std::string> problems(outputs.size());
  for (size_t i = 0; i < outputs.size(); i++) {
    // Passes the whole lists and the index, as a message may have to name another path than output
    // i.
    problems[i] = describe(checks[i], inputs, outputs, i, "use -f to replace it");
    if (checks[i].problem == OutputProblem::not_regular) {
      problems[i] += "; use -o - to write standard output";
    }
  }
  return problems;
}

// The output's problem wins: the input is examined only when the output has none. The input is
// opened by its path, while name serves only for the message.
std::string refusal_before_job(const std::string& input, const std::string& name,
                               const std::string& output, const std::string& output_problem) {
  if (!output_problem.empty()) return output + ": " + output_problem;
  const InputKind kind = examine_input(input);
  if (!kind.problem.empty()) return name + ": " + kind.problem;
  return "";
}

}  // namespace quarnelo::tool
