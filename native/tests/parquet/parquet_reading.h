// A small Parquet reader for the tests of the writer: the footer, and every
// column's values decoded from its pages (PLAIN, RLE_DICTIONARY, definition
// levels, zstd), as text so that tests compare them plainly. What it does not
// know fails the test.
#ifndef QUARNELO_TESTS_PARQUET_READING_H
#define QUARNELO_TESTS_PARQUET_READING_H

#include <gtest/gtest.h>
#include <zstd.h>

#include <cstdint>
#include <cstring>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "parquet/thrift_compact.h"

namespace quarnelo::testing {

struct ReadColumn {
  std::string name;
  int64_t type = -1;
  std::vector<std::optional<std::string>> values;  // as text; nullopt when null
};

struct ReadParquet {
  ThriftValue footer;
  std::vector<ReadColumn> columns;
  int64_t rows = 0;
};

inline ThriftValue* field(ThriftValue* s, int16_t id) { return thrift_field(s, id); }

class PageBytes {
 public:
  PageBytes(const uint8_t* data, size_t size) : data_(data), size_(size) {}
  uint64_t varint() {
    uint64_t value = 0;
    for (int shift = 0; at_ < size_; shift += 7) {
      const uint8_t b = data_[at_++];
      value |= static_cast<uint64_t>(b & 0x7F) << shift;
      if ((b & 0x80) == 0) break;
    }
    return value;
  }
  // The RLE/bit-packed hybrid, `count` values of `width` bits, up to `end`.
  std::vector<uint32_t> hybrid(size_t count, int width, size_t end) {
    std::vector<uint32_t> out;
    while (out.size() < count && at_ < end) {
      const uint64_t header = varint();
      if ((header & 1) == 0) {
        uint32_t value = 0;
        for (int b = 0; b < (width + 7) / 8; b++) value |= static_cast<uint32_t>(data_[at_++]) << (8 * b);
        for (uint64_t k = 0; k < (header >> 1); k++) out.push_back(value);
      } else {
        const size_t values = static_cast<size_t>(header >> 1) * 8;
        uint64_t bits = 0;
        int have = 0;
        for (size_t k = 0; k < values; k++) {
          while (have < width) {
            bits |= static_cast<uint64_t>(data_[at_++]) << have;
            have += 8;
          }
          out.push_back(static_cast<uint32_t>(bits & ((width == 32) ? 0xFFFFFFFFull : ((1ull << width) - 1))));
          bits >>= width;
          have -= width;
        }
      }
    }
    EXPECT_GE(out.size(), count);
    out.resize(count);
    return out;
  }
  uint32_t u32() {
    uint32_t v;
    std::memcpy(&v, data_ + at_, 4);
    at_ += 4;
    return v;
  }
  std::string take(size_t n) {
    std::string s(reinterpret_cast<const char*>(data_ + at_), n);
    at_ += n;
    return s;
  }
  size_t at() const { return at_; }
  void seek(size_t at) { at_ = at; }

 private:
  const uint8_t* data_;
  size_t size_;
  size_t at_ = 0;
};

// A PLAIN value of `type` as text: integers and dates in decimal, doubles
// with %.17g, booleans 0/1, byte arrays as they are.
inline std::string plain_value(PageBytes* in, int64_t type, size_t index, const std::string& page) {
  switch (type) {
    case 0: return std::to_string((static_cast<uint8_t>(page[in->at() + index / 8]) >> (index % 8)) & 1);
    case 1: {
      const std::string b = in->take(4);
      int32_t v;
      std::memcpy(&v, b.data(), 4);
      return std::to_string(v);
    }
    case 2: {
      const std::string b = in->take(8);
      int64_t v;
      std::memcpy(&v, b.data(), 8);
      return std::to_string(v);
    }
    case 5: {
      const std::string b = in->take(8);
      double v;
      std::memcpy(&v, b.data(), 8);
      char text[40];
      std::snprintf(text, sizeof text, "%.17g", v);
      return text;
    }
    default: return in->take(in->u32());
  }
}

inline ReadParquet read_parquet(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  const std::string bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  ReadParquet result;
  EXPECT_GE(bytes.size(), 12u);
  if (bytes.size() < 12) return result;
  EXPECT_EQ(bytes.substr(0, 4), "PAR1");
  EXPECT_EQ(bytes.substr(bytes.size() - 4), "PAR1");
  uint32_t footer_size;
  std::memcpy(&footer_size, bytes.data() + bytes.size() - 8, 4);
  const auto* base = reinterpret_cast<const uint8_t*>(bytes.data());
  size_t used = 0;
  EXPECT_TRUE(read_thrift_struct(base + bytes.size() - 8 - footer_size, footer_size, &result.footer, &used));
  EXPECT_EQ(used, footer_size);
  result.rows = field(&result.footer, 3)->integer;
  ThriftValue* schema = field(&result.footer, 2);
  for (size_t i = 1; i < schema->elements.size(); i++) {
    ReadColumn column;
    column.name = field(&schema->elements[i], 4)->bytes;
    column.type = field(&schema->elements[i], 1)->integer;
    result.columns.push_back(column);
  }
  for (ThriftValue& group : field(&result.footer, 4)->elements) {
    std::vector<ThriftValue>& chunks = field(&group, 1)->elements;
    for (size_t c = 0; c < chunks.size(); c++) {
      ThriftValue* meta = field(&chunks[c], 3);
      ReadColumn& column = result.columns[c];
      const int64_t type = column.type;
      const int64_t codec = field(meta, 4)->integer;
      size_t at = static_cast<size_t>(field(meta, 9)->integer);
      if (ThriftValue* dict = field(meta, 11)) at = static_cast<size_t>(dict->integer);
      const size_t end = at + static_cast<size_t>(field(meta, 7)->integer);
      std::vector<std::string> dictionary;
      int64_t values_left = field(meta, 5)->integer;
      while (at < end) {
        ThriftValue header;
        EXPECT_TRUE(read_thrift_struct(base + at, end - at, &header, &used));
        at += used;
        const size_t compressed = static_cast<size_t>(field(&header, 3)->integer);
        std::string page(static_cast<size_t>(field(&header, 2)->integer), '\0');
        if (codec == 6) {
          EXPECT_EQ(ZSTD_decompress(&page[0], page.size(), base + at, compressed), page.size());
        } else {
          page.assign(bytes.data() + at, compressed);
        }
        at += compressed;
        PageBytes in(reinterpret_cast<const uint8_t*>(page.data()), page.size());
        if (field(&header, 1)->integer == 2) {
          const int64_t n = field(field(&header, 7), 1)->integer;
          for (int64_t k = 0; k < n; k++) dictionary.push_back(plain_value(&in, type, 0, page));
          continue;
        }
        ThriftValue* data = field(&header, 5);
        const size_t n = static_cast<size_t>(field(data, 1)->integer);
        values_left -= static_cast<int64_t>(n);
        const uint32_t levels_size = in.u32();
        const std::vector<uint32_t> levels = in.hybrid(n, 1, in.at() + levels_size);
        in.seek(4 + levels_size);
        size_t present = 0;
        for (uint32_t l : levels) present += l;
        std::vector<std::string> values;
        if (field(data, 2)->integer == 8) {
          const int width = static_cast<uint8_t>(page[in.at()]);
          in.seek(in.at() + 1);
          for (uint32_t index : in.hybrid(present, width, page.size())) {
            EXPECT_LT(index, dictionary.size());
            values.push_back(index < dictionary.size() ? dictionary[index] : "");
          }
        } else {
          EXPECT_EQ(field(data, 2)->integer, 0);
          for (size_t k = 0; k < present; k++) values.push_back(plain_value(&in, type, k, page));
        }
        size_t next = 0;
        for (uint32_t l : levels) {
          if (l) column.values.push_back(values[next++]);
          else column.values.push_back(std::nullopt);
        }
      }
      EXPECT_EQ(values_left, 0);
    }
  }
  return result;
}

// The key-value metadata of a file read back, as key=value lines.
inline std::vector<std::string> metadata_of(ReadParquet* file) {
  std::vector<std::string> pairs;
  if (ThriftValue* kv = field(&file->footer, 5)) {
    for (ThriftValue& pair : kv->elements) pairs.push_back(field(&pair, 1)->bytes + "=" + field(&pair, 2)->bytes);
  }
  return pairs;
}

}  // namespace quarnelo::testing

#endif
