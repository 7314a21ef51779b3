/*
 * Turns the inputs of a command line into output paths and checks those paths against the file
 * system. plan_outputs() works out one path for each input and throws UsageError when the command
 * line itself is at fault. output_problems() then takes the inputs and the planned paths, which
 * must be in the same order, and gives one message for each path, empty where writing may go
 * ahead. Nothing is created or changed by either.
 */
#include "output_paths.h"

#include <unistd.h>

#include <set>

#include "command_line.h"
#include "files/file_identity.h"
#include "input_file.h"

namespace quarnelo::tool {

namespace {

// Compares ASCII ranges directly, so the answer does not depend on the locale; a byte of an
// accented letter is neither.
bool is_letter_or_digit(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
}

}  // namespace

// Scans back over letters and digits to find what follows the last dot. For "a.dbc" and ".dbf",
// start stops at 2, just after the dot, and the result is "a" + ".dbf". In "a.tar.gz" only "gz" is
// replaced; "a.b-c" stops at the hyphen and gets the extension added.
std::string replace_extension(const std::string& path, const std::string& extension) {
  size_t end = path.size();
  size_t start = end;
  while (start > 0 && is_letter_or_digit(path[start - 1])) start--;
  // A dot that ends the letters, with a name before it ("a.dbc", not
  // ".dbc" alone nor "a/.dbc").
  if (start < end && start >= 2 && path[start - 1] == '.' && path[start - 2] != '/') {
    return path.substr(0, start - 1) + extension;
  }
  return path + extension;
}

std::string folder_of(const std::string& path) {
  const size_t slash = path.find_last_of('/');
  if (slash == std::string::npos) return ".";
  // For "/a.dbf" the slash is the whole folder; cutting before it would leave an empty path.
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

std::string name_of(const std::string& path) {
  const size_t slash = path.find_last_of('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::vector<std::string> plan_outputs(const std::vector<std::string>& inputs,
                                      const std::string* output, const std::string* folder,
                                      const std::string& extension) {
  if (output != nullptr && folder != nullptr) throw UsageError("-o and -d cannot be given together");
  std::vector<std::string> outputs;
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
  // Holds the paths planned so far, to catch clashes: "x/a.dbc" and "y/a.dbc" with -d out would
  // both give "out/a.dbf".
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
      // back() needs a string that is not empty, which the check of -d above ensures.
      if (base.back() != '/') base += '/';
      path = base + replace_extension(name_of(input), extension);
    } else {
      path = replace_extension(input, extension);
    }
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
  std::vector<FileIdentity> input_ids;
  for (const std::string& input : inputs) {
    // Standard input gets a placeholder, so that input_ids keeps the indexes of inputs and no file
    // named "-" is looked up.
    input_ids.push_back(input == STANDARD_STREAM ? FileIdentity{FileKind::missing, 0, 0, 0}
                                                 : identify_file(input.c_str()));
  }
  std::vector<std::string> problems(outputs.size());
  for (size_t i = 0; i < outputs.size(); i++) {
    const std::string& output = outputs[i];
    if (output == STANDARD_STREAM) continue;
    const std::string folder = folder_of(output);
    if (identify_file(folder.c_str()).kind != FileKind::folder) {
      problems[i] = "cannot be written: its folder '" + folder + "' does not exist";
      continue;
    }
    // The folder matters even when the file exists, since a rename changes the folder's entries.
    if (access(folder.c_str(), W_OK) != 0) {
      problems[i] = "cannot be written: its folder '" + folder + "' is not writable";
      continue;
    }
    const FileIdentity identity = identify_file(output.c_str());
    if (identity.kind == FileKind::folder) {
      problems[i] = "is a folder";
      continue;
    }
    // Comes before the test of replace, so that -f cannot allow an input to be overwritten.
    for (size_t j = 0; j < inputs.size(); j++) {
      if (!same_file(identity, input_ids[j])) continue;
      problems[i] = j == i ? "is the input file itself and is never written over"
                           : "is another input ('" + inputs[j] + "') and is never written over";
      break;
    }
    // The break above leaves only the inner loop; without this line, "already exists" could
    // replace the message about the input.
    if (!problems[i].empty()) continue;
    // Publishing renames over the name: a device or a pipe there would be
    // replaced by a file, not written to.
    if (identity.kind != FileKind::missing && identity.kind != FileKind::regular) {
      problems[i] = "is not a regular file and is never replaced; use -o - to write standard output";
      continue;
    }
    if (identity.kind != FileKind::missing && !replace) {
      problems[i] = "already exists; use -f to replace it";
    }
  }
  return problems;
}

}  // namespace quarnelo::tool
