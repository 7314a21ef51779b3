// The outputs named on a command line: the default name beside the input,
// one name given with -o, or a folder given with -d; and, in the tool's
// words, what forbids writing each (files/output_paths.h decides).
#ifndef QUARNELO_DBC_OUTPUT_PLAN_H
#define QUARNELO_DBC_OUTPUT_PLAN_H

#include <string>
#include <vector>

#include "files/output_paths.h"

namespace quarnelo::tool {

// The output of each input: `output` (-o; one input only; "-" is standard
// output), in `folder` (-d), or beside the input; standard input goes to
// standard output by default. Throws UsageError for a command line that
// names no output or the same output twice.
std::vector<std::string> plan_outputs(const std::vector<std::string>& inputs,
                                      const std::string* output, const std::string* folder,
                                      const std::string& extension);

// For each output, why it may not be written (to be read after its name), or
// empty.
std::vector<std::string> output_problems(const std::vector<std::string>& inputs,
                                         const std::vector<std::string>& outputs, bool replace);

// What stops the job of an input (shown as `name`) before it starts, as the
// line the tool prints: why its output may not be written (`output_problem`,
// from output_problems()), or why the input cannot be read at all; empty
// when nothing does.
std::string refusal_before_job(const std::string& input, const std::string& name,
                               const std::string& output, const std::string& output_problem);

}  // namespace quarnelo::tool

#endif
