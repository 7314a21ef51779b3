// Fuzz target of the Parquet footer's Thrift compact reader: arbitrary bytes
// are read as a struct; whatever is read is written, and the written bytes
// read back to a struct that writes the same bytes again.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "parquet/thrift_compact.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace quarnelo;
  ThriftValue value;
  size_t used = 0;
  if (!read_thrift_struct(data, size, &value, &used)) return 0;
  if (used > size) std::abort();
  std::string first;
  write_thrift_struct(value, &first);
  ThriftValue again;
  size_t used_again = 0;
  if (!read_thrift_struct(reinterpret_cast<const uint8_t*>(first.data()), first.size(), &again,
                          &used_again) ||
      used_again != first.size()) {
    std::abort();
  }
  std::string second;
  write_thrift_struct(again, &second);
  if (second != first) std::abort();
  return 0;
}
