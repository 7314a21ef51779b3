// Thrift's compact protocol as the Parquet footer uses it: what is read is
// written back byte for byte, and bytes that are not a struct are refused.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "parquet/thrift_compact.h"

namespace quarnelo {
namespace {

std::string bytes(std::initializer_list<int> values) {
  std::string out;
  for (int v : values) out.push_back(static_cast<char>(v));
  return out;
}

ThriftValue read(const std::string& encoded, size_t* used = nullptr) {
  ThriftValue value;
  size_t taken = 0;
  EXPECT_TRUE(read_thrift_struct(reinterpret_cast<const uint8_t*>(encoded.data()),
                                 encoded.size(), &value, &taken));
  if (used != nullptr) *used = taken;
  return value;
}

TEST(ThriftCompact, ReadsEveryKindOfFieldAndWritesItBackAsItWas) {
  const std::string encoded = bytes({
      0x15, 0x04,                    // 1: i32 2 (zigzag 4)
      0x16, 0x81, 0x01,              // 2: i64 -65 (zigzag 129)
      0x11,                          // 3: true
      0x12,                          // 4: false
      0x18, 0x03, 'a', 'b', 'c',     // 5: binary "abc"
      0x19, 0x25, 0x02, 0x04,        // 6: list of 2 i32: 1, 2
      0x1C, 0x15, 0x0E, 0x00,        // 7: struct { 1: i32 7 }
      0x17, 1, 2, 3, 4, 5, 6, 7, 8,  // 8: double, 8 raw bytes
      0x03, 0x50, 0x7F,              // 40: byte 127, with an explicit id
      0x13, 0x80,                    // 41: byte -128
      0x00});
  size_t used = 0;
  const ThriftValue value = read(encoded + "trailing", &used);
  EXPECT_EQ(used, encoded.size());
  ASSERT_EQ(value.fields.size(), 10u);
  EXPECT_EQ(value.fields[0].value.integer, 2);
  EXPECT_EQ(value.fields[1].value.integer, -65);
  EXPECT_EQ(value.fields[2].value.integer, 1);
  EXPECT_EQ(value.fields[3].value.integer, 0);
  EXPECT_EQ(value.fields[4].value.bytes, "abc");
  ASSERT_EQ(value.fields[5].value.elements.size(), 2u);
  EXPECT_EQ(value.fields[5].value.elements[1].integer, 2);
  EXPECT_EQ(value.fields[6].value.fields[0].value.integer, 7);
  EXPECT_EQ(value.fields[8].id, 40);
  EXPECT_EQ(value.fields[8].value.integer, 127);
  EXPECT_EQ(value.fields[9].value.integer, -128);
  std::string written;
  write_thrift_struct(value, &written);
  EXPECT_EQ(written, encoded);
}

TEST(ThriftCompact, WritesLongListsBigIntegersAndChangedValues) {
  ThriftValue value;
  value.type = THRIFT_STRUCT;
  ThriftValue list;
  list.type = THRIFT_LIST;
  list.element_type = THRIFT_I64;
  for (int64_t i = 0; i < 40; i++) {
    ThriftValue element;
    element.type = THRIFT_I64;
    element.integer = (i % 2 ? -1 : 1) * (int64_t{1} << i);
    list.elements.push_back(element);
  }
  value.fields.push_back(ThriftField{3, list});
  ThriftValue far;
  far.type = THRIFT_I64;
  far.integer = INT64_MIN;
  value.fields.push_back(ThriftField{300, far});  // a gap of more than 15
  std::string written;
  write_thrift_struct(value, &written);
  const ThriftValue back = read(written);
  ASSERT_EQ(back.fields.size(), 2u);
  ASSERT_EQ(back.fields[0].value.elements.size(), 40u);
  EXPECT_EQ(back.fields[0].value.elements[39].integer, -(int64_t{1} << 39));
  EXPECT_EQ(back.fields[1].id, 300);
  EXPECT_EQ(back.fields[1].value.integer, INT64_MIN);
}

TEST(ThriftCompact, RefusesBytesThatAreNoStruct) {
  const std::vector<std::string> cases = {
      "",                                  // nothing
      bytes({0x15}),                       // a field without its value
      bytes({0x18, 0x05, 'a'}),            // a binary longer than the bytes
      bytes({0x19, 0xF5, 0xFF, 0xFF, 0x7F}),  // a list longer than the bytes
      bytes({0x1D, 0x00}),                 // type 13 does not exist
      bytes({0x15, 0x02}),                 // no stop
      std::string(200, '\x1C'),            // structs nested too deep
  };
  for (const std::string& c : cases) {
    ThriftValue value;
    size_t used = 0;
    EXPECT_FALSE(read_thrift_struct(reinterpret_cast<const uint8_t*>(c.data()), c.size(), &value,
                                    &used))
        << c.size();
  }
}

}  // namespace
}  // namespace quarnelo
