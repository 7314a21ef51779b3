#include "csv_values.h"

#include <charconv>
#include <cmath>

#include "date_text.h"

namespace quarnelo::tool {

void append_text_field(const char* data, size_t size, std::string* out) {
  bool quoted = false;
  for (size_t i = 0; i < size && !quoted; i++) {
    const char c = data[i];
    quoted = c == ',' || c == '"' || c == '\n' || c == '\r';
  }
  if (!quoted) {
    out->append(data, size);
    return;
  }
  out->push_back('"');
  for (size_t i = 0; i < size; i++) {
    if (data[i] == '"') out->push_back('"');
    out->push_back(data[i]);
  }
  out->push_back('"');
}

void append_double_field(double value, std::string* out) {
  if (is_r_missing(value)) return;
  if (std::isnan(value)) {
    out->append("NaN");
  } else if (std::isinf(value)) {
    out->append(value > 0 ? "Inf" : "-Inf");
  } else {
    char text[32];
    const std::to_chars_result result = std::to_chars(text, text + sizeof text, value);
    out->append(text, result.ptr);
  }
}

void append_int_field(int32_t value, std::string* out) {
  if (value == R_MISSING_INT) return;
  char text[16];
  const std::to_chars_result result = std::to_chars(text, text + sizeof text, value);
  out->append(text, result.ptr);
}

void append_logical_field(int32_t value, std::string* out) {
  if (value == R_MISSING_INT) return;
  out->append(value != 0 ? "TRUE" : "FALSE");
}

void append_date_field(double days, std::string* out) {
  if (is_r_missing(days)) return;
  append_date(static_cast<int64_t>(days), out);
}

}  // namespace quarnelo::tool
