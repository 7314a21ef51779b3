// The arguments of a subcommand: options (short "-o OUT", "-j4"; long
// "--output OUT", "--output=OUT") and operands, in any order. "-" alone is an
// operand (standard input or output); "--" ends the options.
#ifndef QUARNELO_DBC_COMMAND_LINE_H
#define QUARNELO_DBC_COMMAND_LINE_H

#include <cstdint>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

namespace quarnelo::tool {

// A command line that cannot be followed; the message says why.
struct UsageError : std::runtime_error {
  explicit UsageError(const std::string& message) : std::runtime_error(message) {}
};

struct Option {
  const char* long_name;  // without "--"
  char short_name;        // 0 for none
  bool takes_value;
};

class CommandLine {
 public:
  // Throws UsageError for an unknown option or a missing value.
  CommandLine(const std::vector<std::string>& arguments, const std::vector<Option>& options);

  bool has(const std::string& long_name) const { return given_.count(long_name) != 0; }
  // The value of an option (the last one given), or nullptr.
  const std::string* value(const std::string& long_name) const;
  // A whole number of at least `minimum`, or `fallback` when not given.
  // Throws UsageError for anything else.
  uint32_t count(const std::string& long_name, uint32_t minimum, uint32_t fallback) const;
  const std::vector<std::string>& operands() const { return operands_; }

 private:
  std::map<std::string, std::string> given_;
  std::vector<std::string> operands_;
};

}  // namespace quarnelo::tool

#endif
