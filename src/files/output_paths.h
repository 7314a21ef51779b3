// Where outputs go and what forbids writing them, decided before anything is
// written, for every front-end: an output is checked by identity (device and
// inode) against every input and every other output of the call, so that
// "dup.dbf" and "./dup.dbf", links and hard links are one file.
#ifndef QUARNELO_FILES_OUTPUT_PATHS_H
#define QUARNELO_FILES_OUTPUT_PATHS_H

#include <string>
#include <vector>

namespace quarnelo {

// The name of standard input and standard output.
constexpr const char* STANDARD_STREAM = "-";

// The path with its extension (a dot and letters or digits after the last
// slash, in any case) replaced by `extension`, or `extension` added.
std::string replace_extension(const std::string& path, const std::string& extension);
// The default name of a repaired file: FILE.dbc as FILE-repaired.dbc.
std::string repaired_name(const std::string& input);
// The folder part of a path ("." when it has none) and the name after it.
std::string folder_of(const std::string& path);
std::string name_of(const std::string& path);

enum class OutputProblem {
  none,
  folder_missing,       // its folder does not exist
  folder_not_writable,
  is_folder,
  input_itself,         // it is its own input
  another_input,        // it is another input of the call (`other` says which)
  another_output,       // an earlier output of the call is the same file (`other`)
  not_regular,          // a device or a pipe: publishing would replace it
  exists,               // it exists, and replacing was not asked for
};

struct OutputCheck {
  OutputProblem problem = OutputProblem::none;
  size_t other = 0;  // the index of the input or output it clashes with
};

// For each output, what forbids writing it. Standard output ("-") is never
// forbidden. A missing output is the same file as another when both lie in
// one folder (by identity) under one name.
std::vector<OutputCheck> check_outputs(const std::vector<std::string>& inputs,
                                       const std::vector<std::string>& outputs, bool replace);

// The words of a problem, to be read after the output's name: "already
// exists; use -f to replace it" with `replace_hint` "use -f to replace it".
std::string describe(const OutputCheck& check, const std::vector<std::string>& inputs,
                     const std::vector<std::string>& outputs, size_t index,
                     const std::string& replace_hint);

}  // namespace quarnelo

#endif
