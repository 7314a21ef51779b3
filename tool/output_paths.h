// Where outputs go: the default name beside the input, one name given with
// -o, or a folder given with -d; and what forbids writing an output, told
// before anything is written.
#ifndef QUARNELO_DBC_OUTPUT_PATHS_H
#define QUARNELO_DBC_OUTPUT_PATHS_H

#include <string>
#include <vector>

namespace quarnelo::tool {

// The path with its extension (a dot and letters or digits after the last
// slash, in any case) replaced by `extension`, or `extension` added.
std::string replace_extension(const std::string& path, const std::string& extension);
// The folder part of a path ("." when it has none) and the name after it.
std::string folder_of(const std::string& path);
std::string name_of(const std::string& path);

// The output of each input: `output` (-o; one input only; "-" is standard
// output), in `folder` (-d), or beside the input; standard input goes to
// standard output by default. Throws UsageError for a command line that
// names no output or the same output twice.
std::vector<std::string> plan_outputs(const std::vector<std::string>& inputs,
                                      const std::string* output, const std::string* folder,
                                      const std::string& extension);

// For each output, why it may not be written (to be read after its name, as
// in "OUT already exists; ..."), or empty: it is one of the inputs (by
// identity, whatever its spelling or links), a folder, in a folder that does
// not exist or cannot be written, not a regular file (a device, a pipe), or
// it exists and `replace` is false.
std::vector<std::string> output_problems(const std::vector<std::string>& inputs,
                                         const std::vector<std::string>& outputs, bool replace);

}  // namespace quarnelo::tool

#endif
