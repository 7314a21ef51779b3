/*
 * Splits output paths into folder, name and extension, and decides before any writing which
 * outputs of a call must be refused. check_outputs examines each named output and its folder once,
 * then compares those identities with the inputs and with the earlier outputs, keeping the first
 * problem found. Its results stand at the same index as the outputs, and describe puts one of them
 * into words, so it needs the same two lists the check was made with. Paths are split at '/'
 * alone.
 */
#include "output_paths.h"

#include <unistd.h>

#include "file_identity.h"

namespace quarnelo {

namespace {

// Plain ASCII ranges: the bytes of accented letters do not count, whatever the locale.
bool is_letter_or_digit(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
}

// What names an output: the file itself when it exists, else its folder
// and its name in it.
struct OutputPlace {
  FileIdentity file;
  FileIdentity folder;
  std::string name;
};

// Existing files are compared by identity, so their names play no part; missing ones by folder
// identity and exact name. A missing and an existing file never match.
bool same_place(const OutputPlace& a, const OutputPlace& b) {
  if (same_file(a.file, b.file)) return true;
  return a.file.kind == FileKind::missing && b.file.kind == FileKind::missing &&
         same_file(a.folder, b.folder) && a.name == b.name;
}

}  // namespace

// Relies on replace_extension with "" returning a prefix of the input, so that the extension can
// be taken back by length: "a/x.DBC" gives the stem "a/x" and the rest ".DBC", hence
// "a/x-repaired.DBC". Without an extension the rest is empty.
std::string repaired_name(const std::string& input) {
  const std::string stem = replace_extension(input, "");
  return stem + "-repaired" + input.substr(stem.size());
}

std::string replace_extension(const std::string& path, const std::string& extension) {
  size_t end = path.size();
  // Walks back over the trailing letters and digits: in "x/a.dbc" it stops at 4, just after the
  // dot at 3, and the first 3 characters are kept.
  size_t start = end;
  while (start > 0 && is_letter_or_digit(path[start - 1])) start--;
  // A dot that ends the letters, with a name before it ("a.dbc", not
  // ".dbc" alone nor "a/.dbc").
  if (start < end && start >= 2 && path[start - 1] == '.' && path[start - 2] != '/') {
    return path.substr(0, start - 1) + extension;
  }
  // Names such as "a." or "a.b-c" come here too: no dot stands directly before a final run of
  // letters or digits.
  return path + extension;
}

std::string folder_of(const std::string& path) {
  const size_t slash = path.find_last_of('/');
  if (slash == std::string::npos) return ".";
  // For "/x" the cut below would leave an empty string instead of the root.
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

std::string name_of(const std::string& path) {
  const size_t slash = path.find_last_of('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::vector<OutputCheck> check_outputs(const std::vector<std::string>& inputs,
                                       const std::vector<std::string>& outputs, bool replace) {
  std::vector<FileIdentity> input_ids;
  for (const std::string& input : inputs) {
    // Standard input gets the kind missing, which same_file never matches; the entry is still
    // pushed so that input_ids keeps the indexes of inputs.
    input_ids.push_back(input == STANDARD_STREAM ? FileIdentity{FileKind::missing, 0, 0, 0}
                                                 : identify_file(input.c_str()));
  }
  std::vector<OutputPlace> places(outputs.size());
  std::vector<OutputCheck> checks(outputs.size());
  for (size_t i = 0; i < outputs.size(); i++) {
    const std::string& output = outputs[i];
    OutputCheck& check = checks[i];
    if (output == STANDARD_STREAM) continue;
    const std::string folder = folder_of(output);
    OutputPlace& place = places[i];
    // The place is filled before any check can end the round, so later outputs are compared with
    // this one even when it is refused.
    place.folder = identify_file(folder.c_str());
    place.file = identify_file(output.c_str());
    place.name = name_of(output);
    // Covers a parent that is not a folder or could not be examined, as well as a missing one.
    if (place.folder.kind != FileKind::folder) {
      check.problem = OutputProblem::folder_missing;
      continue;
    }
    // The folder's permission is what counts, because publishing makes or replaces a name in it
    // rather than writing into an existing file.
    if (access(folder.c_str(), W_OK) != 0) {
      check.problem = OutputProblem::folder_not_writable;
      continue;
    }
    if (place.file.kind == FileKind::folder) {
      check.problem = OutputProblem::is_folder;
      continue;
    }
    // Comes before the test of `replace`, so asking for replacement never permits writing over an
    // input.
    for (size_t j = 0; j < inputs.size(); j++) {
      if (!same_file(place.file, input_ids[j])) continue;
      // Inputs and outputs are paired by index: output 1 matching input 1 is its own input,
      // matching input 0 it is another's.
      check.problem = j == i ? OutputProblem::input_itself : OutputProblem::another_input;
      check.other = j;
      break;
    }
    if (check.problem != OutputProblem::none) continue;
    // Looks only at earlier outputs, so of two equal ones the first passes and the second is
    // reported.
    for (size_t j = 0; j < i; j++) {
      if (outputs[j] == STANDARD_STREAM || !same_place(place, places[j])) continue;
      check.problem = OutputProblem::another_output;
      check.other = j;
      break;
    }
    if (check.problem != OutputProblem::none) continue;
    // Publishing renames over the name: a device or a pipe there would be
    // replaced by a file, not written to.
    if (place.file.kind != FileKind::missing && place.file.kind != FileKind::regular) {
      check.problem = OutputProblem::not_regular;
    } else if (place.file.kind != FileKind::missing && !replace) {
      check.problem = OutputProblem::exists;
    }
  }
  return checks;
}

// `check.other` indexes inputs or outputs depending on the problem, and is read only in the two
// cases that set it.
std::string describe(const OutputCheck& check, const std::vector<std::string>& inputs,
                     const std::vector<std::string>& outputs, size_t index,
                     const std::string& replace_hint) {
  const std::string& output = outputs[index];
  switch (check.problem) {
    case OutputProblem::none:
      return "";
    case OutputProblem::folder_missing:
      return "cannot be written: its folder '" + folder_of(output) + "' does not exist";
    case OutputProblem::folder_not_writable:
      return "cannot be written: its folder '" + folder_of(output) + "' is not writable";
    case OutputProblem::is_folder:
      return "is a folder";
    case OutputProblem::input_itself:
      return "is the input file itself and is never written over";
    case OutputProblem::another_input:
      return "is another input of this call ('" + inputs[check.other] +
             "') and is never written over";
    case OutputProblem::another_output:
      return "is the same file as another output of this call ('" + outputs[check.other] +
             "'); each output must be a file of its own";
    case OutputProblem::not_regular:
      return "is not a regular file and is never replaced (it is a pipe or a device)";
    case OutputProblem::exists:
      return "already exists; " + replace_hint;
  }
  return "";
}

}  // namespace quarnelo
