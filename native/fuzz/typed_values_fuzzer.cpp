// Fuzz target of the readers of typed values (col_types): the first line of
// the input is a date format, the rest a value read by every reader. A
// value that a reader takes must give what it stands for: an integer reads
// back from its decimal form, a date's days come from a valid date.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "values/civil_date.h"
#include "values/typed_values.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace quarnelo;
  const std::string input(reinterpret_cast<const char*>(data), size);
  const size_t line = input.find('\n');
  const std::string format_text = line == std::string::npos ? "%Y%m%d" : input.substr(0, line);
  const std::string value = line == std::string::npos ? input : input.substr(line + 1);
  int32_t integer = 0;
  if (read_integer_text(value.data(), value.size(), &integer)) {
    const std::string again = std::to_string(integer);
    int32_t twice = 0;
    if (!read_integer_text(again.data(), again.size(), &twice) || twice != integer) std::abort();
  }
  double number = 0;
  read_double_text(value.data(), value.size(), &number);
  int32_t flag = -1;
  if (read_logical_text(value.data(), value.size(), &flag) && flag != 0 && flag != 1) std::abort();
  DateFormat format;
  std::string problem;
  if (format.parse(format_text, &problem)) {
    int64_t days = 0;
    // Four-digit years at most: the days lie between year 0 and 9999.
    if (format.read(value.data(), value.size(), &days) &&
        (days < days_from_civil(0, 1, 1) || days > days_from_civil(9999, 12, 31))) {
      std::abort();
    }
  } else if (problem.empty()) {
    std::abort();
  }
  return 0;
}
