// Fields laid out as in a block of records, for the column parsers: each
// value padded with spaces to the width, between a deletion flag and a
// field of junk, so that offsets and strides are those of a real block.
#ifndef QUARNELO_NATIVE_TESTS_READ_COLUMN_HARNESS_H
#define QUARNELO_NATIVE_TESTS_READ_COLUMN_HARNESS_H

#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

#include "values/field_values.h"

namespace quarnelo_test {

class ColumnBlock {
 public:
  ColumnBlock(const std::vector<std::string>& values, uint32_t width) : width_(width) {
    stride_ = 1 + 3 + width + 2;
    bytes_.assign(values.size() * stride_ + 1, '#');
    for (size_t i = 0; i < values.size(); i++) {
      if (values[i].size() > width) throw std::invalid_argument("value wider than the field");
      uint8_t* field = bytes_.data() + i * stride_ + 4;
      for (uint32_t j = 0; j < width; j++) {
        field[j] = j < values[i].size() ? static_cast<uint8_t>(values[i][j]) : ' ';
      }
    }
  }
  quarnelo::FieldColumn column(size_t from = 0) const {
    return quarnelo::FieldColumn{bytes_.data() + 4 + from * stride_, count() - from, stride_,
                                 width_};
  }
  size_t count() const { return bytes_.size() / stride_; }

 private:
  std::vector<uint8_t> bytes_;
  size_t stride_;
  uint32_t width_;
};

// A value as one field of its exact width.
inline quarnelo::FieldColumn one_field(const std::string& value) {
  return quarnelo::FieldColumn{reinterpret_cast<const uint8_t*>(value.data()), 1, value.size(),
                               static_cast<uint32_t>(value.size())};
}

}  // namespace quarnelo_test

#endif
