/*
 * Sorts a subcommand's arguments into options and operands in one pass from left to right, done
 * wholly in the constructor. An option is found in the caller's table by its long or short name
 * but stored under the long one, so value() and count() need just that name, and a repeated option
 * overwrites its earlier value. Ranges of numbers are checked later, when count() is called.
 */
#include "command_line.h"

#include <cerrno>
#include <cstdlib>

namespace quarnelo::tool {

namespace {

const Option* find_long(const std::vector<Option>& options, const std::string& name) {
  for (const Option& option : options) {
    if (name == option.long_name) return &option;
  }
  return nullptr;
}

const Option* find_short(const std::vector<Option>& options, char name) {
  for (const Option& option : options) {
    // An option without a short name holds 0, which must not match a NUL character after the dash.
    if (option.short_name != 0 && option.short_name == name) return &option;
  }
  return nullptr;
}

}  // namespace

CommandLine::CommandLine(const std::vector<std::string>& arguments,
                         const std::vector<Option>& options) {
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
    const Option* option = nullptr;
    std::string shown;
    std::string attached;  // a value given in the same argument
    bool has_attached = false;
    if (argument[1] == '-') {
      const size_t equals = argument.find('=');
      // For "--jobs=4" equals is 6, so the name is the 4 characters from position 2; without "="
      // npos takes the rest.
      const std::string name = argument.substr(2, equals == std::string::npos ? equals : equals - 2);
      option = find_long(options, name);
      shown = "--" + name;
      if (equals != std::string::npos) {
        attached = argument.substr(equals + 1);
        has_attached = true;
      }
    } else {
      option = find_short(options, argument[1]);
      shown = argument.substr(0, 2);
      if (argument.size() > 2) {
        attached = argument.substr(2);
        has_attached = true;
      }
    }
    if (option == nullptr) throw UsageError("unknown option " + shown);
    if (!option->takes_value) {
      // Flags cannot be joined: with -f a flag, "-fj" reads as -f with the value "j" and is
      // refused.
      if (has_attached) throw UsageError("option " + shown + " takes no value");
      given_[option->long_name] = "";
      continue;
    }
    if (has_attached) {
      given_[option->long_name] = attached;
    } else if (i + 1 < arguments.size()) {
      // The next argument is taken whatever it looks like, so "-o -" works; ++i keeps it from
      // being read again.
      given_[option->long_name] = arguments[++i];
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
  // strtoull() alone would accept a sign or leading spaces, so the digits are checked first; errno
  // then shows an overflow.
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
