/*
 * Sorts program arguments into operands and options in one pass, checking them against a table of
 * specs, and afterwards answers queries about what was given. The constructor stores each option
 * under its long name, whichever form was typed, so lookups use the long name alone. Bad usage
 * surfaces as UsageError, from the constructor or later from count, which checks numbers only when
 * asked.
 */
#include "command_line.h"

#include <cerrno>
#include <cstdlib>

namespace quarnelo::tool {

namespace {

const OptionSpec* find_long(const std::vector<OptionSpec>& specs, const std::string& name) {
  for (const OptionSpec& spec : specs) {
    if (name == spec.long_name) return &spec;
  }
  return nullptr;
}

const OptionSpec* find_short(const std::vector<OptionSpec>& specs, char name) {
  for (const OptionSpec& spec : specs) {
    // A short_name of 0 marks an option without a short form and matches nothing.
    if (spec.short_name != 0 && spec.short_name == name) return &spec;
  }
  return nullptr;
}

}  // namespace

CommandLine::CommandLine(const std::vector<std::string>& arguments,
                         const std::vector<OptionSpec>& specs) {
  bool options_ended = false;
  for (size_t i = 0; i < arguments.size(); i++) {
    const std::string& argument = arguments[i];
    if (options_ended || argument == "-" || argument.empty() || argument[0] != '-') {
      operands_.push_back(argument);
      continue;
    }
    if (argument == "--") {
      options_ended = true;
      continue;
    }
    const OptionSpec* spec = nullptr;
    std::string shown;
    std::string attached;  // a value given in the same argument
    bool has_attached = false;
    if (argument[1] == '-') {
      const size_t equals = argument.find('=');
      // For "--size=16", equals is 6, so the name is the 4 characters from index 2; without '=',
      // npos takes the rest.
      const std::string name = argument.substr(2, equals == std::string::npos ? equals : equals - 2);
      spec = find_long(specs, name);
      shown = "--" + name;
      if (equals != std::string::npos) {
        attached = argument.substr(equals + 1);
        has_attached = true;
      }
    } else {
      spec = find_short(specs, argument[1]);
      shown = argument.substr(0, 2);
      if (argument.size() > 2) {
        attached = argument.substr(2);
        // Kept apart from the text because "--name=" attaches an empty value and must not consume
        // the next argument.
        has_attached = true;
      }
    }
    if (spec == nullptr) throw UsageError("unknown option " + shown);
    if (!spec->takes_value) {
      if (has_attached) throw UsageError("option " + shown + " takes no value");
      given_[spec->long_name] = "";
      continue;
    }
    if (has_attached) {
      given_[spec->long_name] = attached;
    } else if (i + 1 < arguments.size()) {
      // Taken even when it starts with '-'; a repeated option overwrites its earlier value.
      given_[spec->long_name] = arguments[++i];
    } else {
      throw UsageError("option " + shown + " needs a value");
    }
  }
}

const std::string* CommandLine::value(const std::string& long_name) const {
  const auto found = given_.find(long_name);
  return found == given_.end() ? nullptr : &found->second;
}

uint32_t CommandLine::count(const std::string& long_name, uint32_t minimum,
                            uint32_t fallback) const {
  const std::string* text = value(long_name);
  if (text == nullptr) return fallback;
  // strtoull would accept leading blanks and signs, so anything but digits is ruled out first;
  // errno then reveals overflow.
  const bool digits = !text->empty() && text->find_first_not_of("0123456789") == std::string::npos;
  errno = 0;
  const unsigned long long number = digits ? std::strtoull(text->c_str(), nullptr, 10) : 0;
  if (!digits || errno != 0 || number < minimum || number > 1024) {
    throw UsageError("--" + long_name + " must be a whole number from " +
                     std::to_string(minimum) + " to 1024, not '" + *text + "'");
  }
  return static_cast<uint32_t>(number);
}

}  // namespace quarnelo::tool
