// Small DBF tables for tests, field by field and record by record, with the
// header's counts and sizes open to being set wrong on purpose.
#ifndef QUARNELO_NATIVE_SUPPORT_DBF_BUILDER_H
#define QUARNELO_NATIVE_SUPPORT_DBF_BUILDER_H

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace quarnelo_test {

class DbfBuilder {
 public:
  // A field descriptor; the name is cut to 11 bytes.
  DbfBuilder& field(const std::string& name, char type, uint32_t length, uint32_t decimals = 0);
  // A record: one value per field, padded with spaces to the field's length.
  // Throws std::invalid_argument when a value is too long or a value is
  // missing.
  DbfBuilder& record(const std::vector<std::string>& values, bool deleted = false);
  // A record of exactly these bytes, deletion flag included.
  DbfBuilder& raw_record(const std::vector<uint8_t>& bytes);

  // What the header says, in place of what the builder counts.
  DbfBuilder& declared_records(uint32_t records);
  DbfBuilder& header_size(uint32_t size);
  DbfBuilder& record_length(uint32_t length);
  // Whether the descriptors end with 0x0D (default yes).
  DbfBuilder& terminated(bool terminated);
  // Whether the table ends with 0x1A (default yes).
  DbfBuilder& end_byte(bool end_byte);
  DbfBuilder& version(uint8_t version);

  // Header size and record length as written.
  uint32_t header_size() const;
  uint32_t record_length() const;
  // The header alone: header_size() bytes, padded with zeros or cut.
  std::vector<uint8_t> header() const;
  // Header, records and end byte.
  std::vector<uint8_t> build() const;

 private:
  struct Field {
    std::string name;
    char type;
    uint32_t length;
    uint32_t decimals;
  };
  std::vector<Field> fields_;
  std::vector<std::vector<uint8_t>> records_;
  std::optional<uint32_t> declared_records_;
  std::optional<uint32_t> header_size_;
  std::optional<uint32_t> record_length_;
  bool terminated_ = true;
  bool end_byte_ = true;
  uint8_t version_ = 0x03;
};

}  // namespace quarnelo_test

#endif
