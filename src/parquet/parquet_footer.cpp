/*
 * Finds a Parquet footer from the end of the file and takes the key-value pairs out of it.
 * read_parquet_key_values() reads the last 8 bytes, has parquet_footer_length() judge them, then
 * loads just the footer and passes it to parquet_key_values(). A failure on the way gives an empty
 * list, the same as a file without pairs.
 */
#include "parquet_footer.h"

#include <cstdio>
#include <cstring>
#include <memory>

#include "thrift_compact.h"

namespace quarnelo {

uint32_t parquet_footer_length(const uint8_t* end, uint64_t file_size) {
  // 12 bytes are the leading magic, the length and the closing magic; the test also keeps the
  // subtraction below from wrapping.
  if (file_size < 12 || std::memcmp(end + 4, "PAR1", 4) != 0) return 0;
  const uint32_t length = static_cast<uint32_t>(end[0]) | static_cast<uint32_t>(end[1]) << 8 |
                          static_cast<uint32_t>(end[2]) << 16 | static_cast<uint32_t>(end[3]) << 24;
  // In a file of 100 bytes a footer can take at most 88.
  if (length == 0 || length > file_size - 12 || length > MAX_FOOTER_BYTES) return 0;
  return length;
}

bool parquet_key_values(const uint8_t* footer, size_t size, KeyValues* pairs) {
  pairs->clear();
  ThriftValue meta;
  size_t used = 0;
  if (!read_thrift_struct(footer, size, &meta, &used)) return false;
  const ThriftValue* list = thrift_field(&meta, 5);
  // The field is optional, so a footer without it is valid and has no pairs.
  if (list == nullptr) return true;
  if (list->type != THRIFT_LIST || list->element_type != THRIFT_STRUCT) return false;
  for (const ThriftValue& element : list->elements) {
    std::string key;
    std::string value;
    bool has_key = false;
    bool binaries = true;
    for (const ThriftField& field : element.fields) {
      if (field.id != 1 && field.id != 2) continue;
      // Field 1 is the key and field 2 the value; either one with another type drops this pair but
      // not the rest.
      binaries = binaries && field.value.type == THRIFT_BINARY;
      if (field.id == 1) {
        key = field.value.bytes;
        has_key = true;
      } else {
        value = field.value.bytes;
      }
    }
    if (has_key && binaries) pairs->emplace_back(std::move(key), std::move(value));
  }
  return true;
}

KeyValues read_parquet_key_values(const std::string& path) {
  KeyValues pairs;
  std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(std::fopen(path.c_str(), "rb"), std::fclose);
  if (!file || std::fseek(file.get(), 0, SEEK_END) != 0) return pairs;
  const long size = std::ftell(file.get());
  uint8_t end[8];
  if (size < 12 || std::fseek(file.get(), size - 8, SEEK_SET) != 0 ||
      std::fread(end, 1, 8, file.get()) != 8) {
    return pairs;
  }
  const uint32_t length = parquet_footer_length(end, static_cast<uint64_t>(size));
  if (length == 0) return pairs;
  std::vector<uint8_t> footer(length);
  // A file of 1000 bytes with a footer of 200 has it at 792, just before the 8 closing bytes.
  if (std::fseek(file.get(), size - 8 - static_cast<long>(length), SEEK_SET) != 0 ||
      std::fread(footer.data(), 1, length, file.get()) != length ||
      !parquet_key_values(footer.data(), footer.size(), &pairs)) {
    pairs.clear();
  }
  return pairs;
}

}  // namespace quarnelo
