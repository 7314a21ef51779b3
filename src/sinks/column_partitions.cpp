/*
 * Splits one DBF table into a smaller table per distinct value of a field, and names the Hive
 * folder for such a value. The sink that start() hands out keeps the raw header bytes and passes
 * the data to the assembler, whose whole records reach take_records(), which appends each to the
 * file of its value. parts_ and files_ run in parallel, and index_ gives a value's position in
 * both. The tables are complete only once finish() has succeeded, since until then they carry the
 * source's record count.
 */
#include "column_partitions.h"

#include <cerrno>
#include <cstring>

#include "values/field_values.h"

namespace quarnelo {

namespace {

// The key under which missing values are kept: no stored value holds a NUL.
const std::string MISSING_KEY(1, '\0');

// Bytes below 0x20 are settled before strchr(), which would match a NUL against the end of the
// list. Bytes from 0x80 up are not listed, so UTF-8 text goes into the folder name as it stands.
bool hive_escapes(unsigned char c) {
  return c < 0x20 || c == 0x7F || std::strchr("/\\\"#%'*:=?[]^{}", c) != nullptr;
}

}  // namespace

std::string hive_folder(const std::string& key, const std::string& value, bool missing) {
  if (missing || value.empty()) return key + "=__HIVE_DEFAULT_PARTITION__";
  std::string folder = key + "=";
  // Dots are escaped only when they are the whole value: ".." becomes "%2E%2E", while "1.5" is
  // kept.
  const bool dots = value == "." || value == "..";
  for (const char c : value) {
    const unsigned char byte = static_cast<unsigned char>(c);
    if (hive_escapes(byte) || (dots && c == '.')) {
      static const char HEX[] = "0123456789ABCDEF";
      folder += '%';
      // The high half of the byte picks the first digit, the low half the second: "/" is 0x2F and
      // gives "%2F".
      folder += HEX[byte >> 4];
      folder += HEX[byte & 0x0F];
    } else {
      folder += c;
    }
  }
  return folder;
}

PartitionSplit::PartitionSplit(std::string folder, int field)
    : folder_(std::move(folder)), field_(field) {}

PartitionSplit::~PartitionSplit() { close_all(); }

void PartitionSplit::close_all() {
  for (std::FILE* file : files_) {
    if (file != nullptr) std::fclose(file);
  }
  files_.clear();
}

TableSink* PartitionSplit::start(bool again) {
  (void)again;
  // Files are closed before they are removed, and parts_ is cleared only after its paths have been
  // used. A new start then numbers its tables from part-0.dbf again.
  close_all();
  for (const Part& part : parts_) std::remove(part.path.c_str());
  parts_.clear();
  index_.clear();
  text_utf8_ = true;
  failure_ = SinkFailure{};
  // Built from the innermost sink outwards, as each one takes a plain pointer to the next.
  records_ = std::make_unique<Records>(this);
  assembler_ = std::make_unique<RecordAssembler>(records_.get());
  raw_ = std::make_unique<Raw>(this, assembler_.get());
  return raw_.get();
}

bool PartitionSplit::fail(OutcomeKind kind, const std::string& message, int error) {
  failure_.kind = kind;
  failure_.message = message;
  failure_.system_error = error;
  return false;
}

bool PartitionSplit::take_header(const DbfHeader& header) {
  record_length_ = header.record_length;
  text_fields_.clear();
  for (const DbfField& field : header.fields) {
    if (field.type == 'C') text_fields_.push_back(FieldSlice{field.offset, field.length});
  }
  if (field_ >= 0) {
    if (static_cast<size_t>(field_) >= header.fields.size()) {
      return fail(OutcomeKind::changed, "changed while it was read (its fields are not those planned)");
    }
    offset_ = header.fields[static_cast<size_t>(field_)].offset;
    width_ = header.fields[static_cast<size_t>(field_)].length;
  }
  return true;
}

bool PartitionSplit::take_records(const uint8_t* data, size_t count) {
  // A result equal to `count` means that no record of the block failed. After the first failure
  // the check is skipped for the rest of the table.
  if (text_utf8_ && first_non_utf8_record(data, count, record_length_, text_fields_) != count) {
    text_utf8_ = false;
  }
  for (size_t r = 0; r < count; r++) {
    const uint8_t* record = data + r * record_length_;
    // Starting from the missing key sends both a table without the field (field_ is -1) and an
    // empty value to the same part.
    std::string key = MISSING_KEY;
    if (field_ >= 0) {
      const TextValue value = text_value(record + offset_, width_);
      if (value.size > 0) key.assign(reinterpret_cast<const char*>(value.data), value.size);
    }
    auto found = index_.find(key);
    if (found == index_.end()) {
      // Tested only for a value not seen before: with 256 parts, records of known values still go
      // through, and the 257th value stops the split.
      if (parts_.size() == MAX_PARTITION_VALUES) {
        return fail(OutcomeKind::too_many_partitions,
                    "holds more than " + std::to_string(MAX_PARTITION_VALUES) +
                        " values of the partition column; partition by a column of fewer values");
      }
      Part part;
      part.missing = key == MISSING_KEY;
      if (!part.missing) part.value = key;
      part.path = folder_ + "/part-" + std::to_string(parts_.size()) + ".dbf";
      // A short fwrite() need not set errno, so it is zeroed first and EIO stands in when it is
      // still zero.
      errno = 0;
      std::FILE* file = std::fopen(part.path.c_str(), "wb");
      if (file == nullptr ||
          std::fwrite(raw_header_.data(), 1, raw_header_.size(), file) != raw_header_.size()) {
        const int error = errno != 0 ? errno : EIO;
        if (file != nullptr) std::fclose(file);
        return fail(OutcomeKind::disk_failure,
                    std::string("could not be written (its partitions: ") + std::strerror(error) + ")",
                    error);
      }
      parts_.push_back(part);
      files_.push_back(file);
      found = index_.emplace(key, parts_.size() - 1).first;
    }
    Part& part = parts_[found->second];
    if (std::fwrite(record, 1, record_length_, files_[found->second]) != record_length_) {
      const int error = errno != 0 ? errno : EIO;
      return fail(OutcomeKind::disk_failure,
                  std::string("could not be written (its partitions: ") + std::strerror(error) + ")",
                  error);
    }
    part.records++;
  }
  return true;
}

SinkFailure PartitionSplit::finish() {
  // Each table ends with its end byte and says how many records it holds.
  for (size_t i = 0; i < parts_.size(); i++) {
    std::FILE* file = files_[i];
    const uint64_t records = parts_[i].records;
    // A DBF header holds its record count at byte 4 as a little-endian 32-bit number: 300 records
    // are stored as 2C 01 00 00.
    const uint8_t count[4] = {static_cast<uint8_t>(records), static_cast<uint8_t>(records >> 8),
                              static_cast<uint8_t>(records >> 16), static_cast<uint8_t>(records >> 24)};
    errno = 0;
    const bool written = std::fputc(0x1A, file) != EOF && std::fseek(file, 4, SEEK_SET) == 0 &&
                         std::fwrite(count, 1, 4, file) == 4 && std::fflush(file) == 0;
    const int error = errno != 0 ? errno : EIO;
    const bool closed = std::fclose(file) == 0;
    // Forgotten at once, so that close_all() does not close it a second time when this part or a
    // later one fails.
    files_[i] = nullptr;
    if (!written || !closed) {
      fail(OutcomeKind::disk_failure,
           std::string("could not be written (its partitions: ") + std::strerror(error) + ")", error);
      return failure_;
    }
  }
  files_.clear();
  return SinkFailure{};
}

}  // namespace quarnelo
