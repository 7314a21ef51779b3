// A small JSON reader for the tests of `dbc info --json`: parses a whole
// document into values, or fails.
#ifndef QUARNELO_NATIVE_TESTS_DBC_TOOL_JSON_READER_H
#define QUARNELO_NATIVE_TESTS_DBC_TOOL_JSON_READER_H

#include <map>
#include <memory>
#include <string>
#include <vector>

namespace quarnelo_test {

struct JsonValue {
  enum class Kind { null, boolean, number, string, array, object } kind = Kind::null;
  bool boolean = false;
  double number = 0;
  std::string string;
  std::vector<JsonValue> array;
  std::map<std::string, JsonValue> object;

  // The member `key` of an object; throws std::out_of_range when absent.
  const JsonValue& operator[](const std::string& key) const { return object.at(key); }
};

// Parses `text`, a whole document (white space around it allowed). Throws
// std::runtime_error when it is not valid JSON.
JsonValue parse_json(const std::string& text);

}  // namespace quarnelo_test

#endif
