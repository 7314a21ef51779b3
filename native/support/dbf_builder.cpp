/*
 * Assembles a DBF table in memory from fields and records gathered by chained calls. Fields come
 * first, since a record is checked and padded against the fields known at that moment. Sizes and
 * counts are worked out when the header is made, unless a caller has set them, which lets a header
 * disagree with its contents. Building changes no state and can be repeated.
 */
#include "dbf_builder.h"

#include <cstring>
#include <stdexcept>

namespace quarnelo_test {

namespace {

// Lowest byte first: 740 in 2 bytes becomes E4 02. Higher bytes that do not fit are dropped, and
// out must already reach at + bytes.
void put_le(std::vector<uint8_t>& out, size_t at, uint32_t value, int bytes) {
  for (int i = 0; i < bytes; i++) out[at + i] = static_cast<uint8_t>(value >> (8 * i));
}

}  // namespace

DbfBuilder& DbfBuilder::field(const std::string& name, char type, uint32_t length,
                              uint32_t decimals) {
  // The name is cut to 11 bytes because the type sits at byte 11 of the descriptor.
  fields_.push_back(Field{name.substr(0, 11), type, length, decimals});
  return *this;
}

DbfBuilder& DbfBuilder::record(const std::vector<std::string>& values, bool deleted) {
  if (values.size() != fields_.size()) throw std::invalid_argument("one value per field");
  std::vector<uint8_t> bytes(1, deleted ? '*' : ' ');
  for (size_t i = 0; i < values.size(); i++) {
    // Checked before the padding below, whose unsigned subtraction would otherwise wrap.
    if (values[i].size() > fields_[i].length) throw std::invalid_argument("value too long");
    bytes.insert(bytes.end(), values[i].begin(), values[i].end());
    bytes.insert(bytes.end(), fields_[i].length - values[i].size(), ' ');
  }
  records_.push_back(bytes);
  return *this;
}

// Stored as given, with no check of length or deletion flag, so a test can add a malformed record.
DbfBuilder& DbfBuilder::raw_record(const std::vector<uint8_t>& bytes) {
  records_.push_back(bytes);
  return *this;
}

DbfBuilder& DbfBuilder::declared_records(uint32_t records) {
  declared_records_ = records;
  return *this;
}
DbfBuilder& DbfBuilder::header_size(uint32_t size) {
  header_size_ = size;
  return *this;
}
DbfBuilder& DbfBuilder::record_length(uint32_t length) {
  record_length_ = length;
  return *this;
}
DbfBuilder& DbfBuilder::terminated(bool terminated) {
  terminated_ = terminated;
  return *this;
}
DbfBuilder& DbfBuilder::end_byte(bool end_byte) {
  end_byte_ = end_byte;
  return *this;
}
DbfBuilder& DbfBuilder::version(uint8_t version) {
  version_ = version;
  return *this;
}

uint32_t DbfBuilder::header_size() const {
  if (header_size_) return *header_size_;
  // 113 fields with the terminator give 32 + 32 * 113 + 1 = 3649 bytes.
  return static_cast<uint32_t>(32 + 32 * fields_.size() + (terminated_ ? 1 : 0));
}

uint32_t DbfBuilder::record_length() const {
  if (record_length_) return *record_length_;
  // Starts at 1 for the deletion flag.
  uint32_t length = 1;
  for (const Field& f : fields_) length += f.length;
  return length;
}

std::vector<uint8_t> DbfBuilder::header() const {
  std::vector<uint8_t> out(32, 0);
  out[0] = version_;
  out[1] = 124;  // 2024-06-30
  out[2] = 6;
  out[3] = 30;
  // A declared count wins over the stored records, so a caller can announce rows that it appends
  // itself.
  put_le(out, 4, declared_records_ ? *declared_records_ : static_cast<uint32_t>(records_.size()), 4);
  put_le(out, 8, header_size(), 2);
  put_le(out, 10, record_length(), 2);
  for (const Field& f : fields_) {
    uint8_t descriptor[32] = {};
    std::memcpy(descriptor, f.name.data(), f.name.size());
    descriptor[11] = static_cast<uint8_t>(f.type);
    descriptor[16] = static_cast<uint8_t>(f.length);
    descriptor[17] = static_cast<uint8_t>(f.decimals);
    out.insert(out.end(), descriptor, descriptor + 32);
  }
  if (terminated_) out.push_back(0x0D);
  // Does nothing for the computed size; a size set by the caller cuts the header short or extends
  // it with zeros.
  out.resize(header_size(), 0);
  return out;
}

std::vector<uint8_t> DbfBuilder::build() const {
  std::vector<uint8_t> out = header();
  for (const std::vector<uint8_t>& r : records_) out.insert(out.end(), r.begin(), r.end());
  if (end_byte_) out.push_back(0x1A);
  return out;
}

}  // namespace quarnelo_test
