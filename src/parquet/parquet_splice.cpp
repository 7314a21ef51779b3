/*
 * Joins Parquet files by copying their column data unchanged and writing one new footer for all of
 * it. For each part, splice_parquet() parses the footer, compares the schema with the first
 * part's, appends the data to the output and moves the row groups' offsets by the distance the
 * data travelled. The first part's footer serves as the frame: only its row count and row group
 * list are replaced at the end. Parts are handled one at a time, so the first failure ends the
 * join, after earlier parts have been removed.
 */
#include "parquet_splice.h"

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>

#include "thrift_compact.h"

namespace quarnelo {
namespace {

constexpr char MAGIC[4] = {'P', 'A', 'R', '1'};
// Data passes through a buffer of 1 MiB, so memory does not grow with the size of a part's data.
constexpr size_t COPY_BLOCK = 1 << 20;

// Field ids of the footer's structs that the splice reads or changes.
namespace file_meta_data {
constexpr int16_t schema = 2, num_rows = 3, row_groups = 4;
}
namespace row_group {
constexpr int16_t columns = 1, file_offset = 5, ordinal = 7;
}
namespace column_chunk {
constexpr int16_t file_offset = 2, meta_data = 3, offset_index_offset = 4, column_index_offset = 6;
}
namespace column_meta_data {
constexpr int16_t data_page_offset = 9, index_page_offset = 10, dictionary_page_offset = 11,
                  bloom_filter_offset = 14;
}

// Closes on every early return. Code that closes the handle itself must set it to nullptr
// afterwards, or it would be closed twice.
struct File {
  std::FILE* handle = nullptr;
  ~File() {
    if (handle != nullptr) std::fclose(handle);
  }
};

struct Part {
  ThriftValue footer;
  int64_t data_end = 0;  // where the column data ends: the footer's start
};

// Uses the 64-bit calls because long has 32 bits on Windows, where plain fseek cannot reach past 2
// GiB.
bool seek(std::FILE* file, int64_t offset, int whence) {
#if defined(_WIN32)
  return _fseeki64(file, offset, whence) == 0;
#else
  return fseeko(file, static_cast<off_t>(offset), whence) == 0;
#endif
}

int64_t tell(std::FILE* file) {
#if defined(_WIN32)
  return _ftelli64(file);
#else
  return static_cast<int64_t>(ftello(file));
#endif
}

// Reads a part's footer; false with *result set when it cannot.
bool read_part(std::FILE* file, Part* part, SpliceResult* result) {
  *result = SpliceResult::not_parquet;
  uint8_t tail[8];
  if (!seek(file, 0, SEEK_END)) return false;
  const int64_t size = tell(file);
  if (size < 12 || !seek(file, size - 8, SEEK_SET) || std::fread(tail, 1, 8, file) != 8 ||
      std::memcmp(tail + 4, MAGIC, 4) != 0) {
    return false;
  }
  const uint32_t footer_size = uint32_t{tail[0]} | uint32_t{tail[1]} << 8 |
                               uint32_t{tail[2]} << 16 | uint32_t{tail[3]} << 24;
  // The size is known to be at least 12 here, so the subtraction cannot wrap. The 12 bytes are the
  // two magics and the length.
  if (footer_size > static_cast<uint64_t>(size) - 12) return false;
  std::unique_ptr<uint8_t[]> footer(new uint8_t[footer_size == 0 ? 1 : footer_size]);
  // With a size of 1000 and a footer of 200 this is 792, so the column data is bytes 4 up to, but
  // not including, 792.
  part->data_end = size - 8 - footer_size;
  if (!seek(file, part->data_end, SEEK_SET) ||
      std::fread(footer.get(), 1, footer_size, file) != footer_size) {
    *result = SpliceResult::read_failed;
    return false;
  }
  size_t used = 0;
  if (!read_thrift_struct(footer.get(), footer_size, &part->footer, &used)) return false;
  ThriftValue* row_groups = thrift_field(&part->footer, file_meta_data::row_groups);
  ThriftValue* rows = thrift_field(&part->footer, file_meta_data::num_rows);
  // splice_parquet() later follows these two fields without testing for null, and relies on this
  // check.
  if (row_groups == nullptr || row_groups->type != THRIFT_LIST || rows == nullptr) return false;
  *result = SpliceResult::ok;
  return true;
}

// Optional fields that are absent, or not 64-bit integers, are left alone.
void shift(ThriftValue* structure, int16_t id, int64_t by) {
  if (ThriftValue* value = thrift_field(structure, id)) {
    if (value->type == THRIFT_I64) value->integer += by;
  }
}

// Moves a row group's offsets by `by` bytes.
void shift_row_group(ThriftValue* group, int64_t by) {
  shift(group, row_group::file_offset, by);
  ThriftValue* columns = thrift_field(group, row_group::columns);
  if (columns == nullptr) return;
  // The chunk and the metadata nested in it both hold positions counted from the start of the
  // file. All of them have to move by the same amount, or a reader would look for pages where they
  // lay in the part.
  for (ThriftValue& chunk : columns->elements) {
    shift(&chunk, column_chunk::file_offset, by);
    shift(&chunk, column_chunk::offset_index_offset, by);
    shift(&chunk, column_chunk::column_index_offset, by);
    if (ThriftValue* meta = thrift_field(&chunk, column_chunk::meta_data)) {
      shift(meta, column_meta_data::data_page_offset, by);
      shift(meta, column_meta_data::index_page_offset, by);
      shift(meta, column_meta_data::dictionary_page_offset, by);
      shift(meta, column_meta_data::bloom_filter_offset, by);
    }
  }
}

// The writer takes only structs, so the value is wrapped as field 1 of one. Equal strings then
// mean equal schemas, down to the names and order of the columns.
std::string encoded(const ThriftValue& value) {
  ThriftValue holder;
  holder.type = THRIFT_STRUCT;
  holder.fields.push_back(ThriftField{1, value});
  std::string out;
  write_thrift_struct(holder, &out);
  return out;
}

// Copies the bytes from begin up to, but not including, end, and nothing when the two are equal.
// On failure *result tells which side failed, and the caller picks its message by that.
bool copy(std::FILE* from, int64_t begin, int64_t end, std::FILE* to, uint8_t* buffer,
          SpliceResult* result) {
  if (!seek(from, begin, SEEK_SET)) {
    *result = SpliceResult::read_failed;
    return false;
  }
  for (int64_t left = end - begin; left > 0;) {
    // 2.5 MiB go as two full blocks and one of half a MiB.
    const size_t want = left < static_cast<int64_t>(COPY_BLOCK) ? static_cast<size_t>(left) : COPY_BLOCK;
    if (std::fread(buffer, 1, want, from) != want) {
      *result = SpliceResult::read_failed;
      return false;
    }
    if (std::fwrite(buffer, 1, want, to) != want) {
      *result = SpliceResult::write_failed;
      return false;
    }
    left -= static_cast<int64_t>(want);
  }
  return true;
}

}  // namespace

SpliceResult splice_parquet(const std::vector<std::string>& parts, const std::string& output,
                            std::string* problem) {
  if (parts.empty()) {
    *problem = "no part to join";
    return SpliceResult::not_parquet;
  }
  File out;
  // An existing file at this path is emptied at once, before any part has been looked at.
  out.handle = std::fopen(output.c_str(), "wb");
  if (out.handle == nullptr) {
    *problem = "cannot create '" + output + "': " + std::strerror(errno);
    return SpliceResult::write_failed;
  }
  if (std::fwrite(MAGIC, 1, 4, out.handle) != 4) {
    *problem = "cannot write '" + output + "'";
    return SpliceResult::write_failed;
  }
  std::unique_ptr<uint8_t[]> buffer(new uint8_t[COPY_BLOCK]);
  ThriftValue merged;
  std::string schema;
  ThriftValue row_groups;
  row_groups.type = THRIFT_LIST;
  row_groups.element_type = THRIFT_STRUCT;
  int64_t rows = 0;
  for (size_t k = 0; k < parts.size(); k++) {
    File in;
    in.handle = std::fopen(parts[k].c_str(), "rb");
    // Stands as the result when the part cannot be opened; otherwise read_part() overwrites it.
    SpliceResult result = SpliceResult::read_failed;
    Part part;
    if (in.handle == nullptr || !read_part(in.handle, &part, &result)) {
      *problem = "'" + parts[k] + "' is no sound Parquet file";
      return result;
    }
    const ThriftValue* part_schema = thrift_field(&part.footer, file_meta_data::schema);
    // A part without a schema encodes as an empty string, so it matches only a first part that
    // lacks one too.
    const std::string this_schema = part_schema == nullptr ? "" : encoded(*part_schema);
    if (k == 0) {
      // Copied before the row groups are changed and moved out below. What else the footer holds,
      // key-value metadata included, comes from the first part alone.
      merged = part.footer;
      schema = this_schema;
    } else if (this_schema != schema) {
      *problem = "'" + parts[k] + "' has another schema than the first part";
      return SpliceResult::schema_differs;
    }
    // The part's data goes where the output now ends; it began after the
    // part's own leading magic bytes.
    const int64_t by = tell(out.handle) - 4;
    if (!copy(in.handle, 4, part.data_end, out.handle, buffer.get(), &result)) {
      *problem = result == SpliceResult::write_failed ? "cannot write '" + output + "'"
                                                      : "cannot read '" + parts[k] + "'";
      return result;
    }
    for (ThriftValue& group : thrift_field(&part.footer, file_meta_data::row_groups)->elements) {
      shift_row_group(&group, by);
      // Ordinals count from 0 within each part, so they are renumbered by the groups gathered so
      // far: after a part with two groups, the next group gets 2. The size is read before this
      // group is added.
      if (ThriftValue* ordinal = thrift_field(&group, row_group::ordinal)) {
        ordinal->integer = static_cast<int64_t>(row_groups.elements.size());
      }
      row_groups.elements.push_back(std::move(group));
    }
    rows += thrift_field(&part.footer, file_meta_data::num_rows)->integer;
    // Closed before the removal, since Windows does not remove a file that is open this way. If a
    // later part fails, this one is already gone.
    std::fclose(in.handle);
    in.handle = nullptr;
    std::remove(parts[k].c_str());
  }
  // Both fields exist, because merged began as a footer that read_part() accepted.
  thrift_field(&merged, file_meta_data::num_rows)->integer = rows;
  *thrift_field(&merged, file_meta_data::row_groups) = std::move(row_groups);
  std::string footer;
  write_thrift_struct(merged, &footer);
  const uint32_t size = static_cast<uint32_t>(footer.size());
  // The length is written byte by byte, lowest first, whatever the machine's own byte order: 300
  // becomes 44, 1, 0, 0.
  const uint8_t length[4] = {static_cast<uint8_t>(size), static_cast<uint8_t>(size >> 8),
                             static_cast<uint8_t>(size >> 16), static_cast<uint8_t>(size >> 24)};
  // Readers start from the end of the file, so footer, length and magic must come in this order
  // with nothing after them.
  if (std::fwrite(footer.data(), 1, footer.size(), out.handle) != footer.size() ||
      std::fwrite(length, 1, 4, out.handle) != 4 || std::fwrite(MAGIC, 1, 4, out.handle) != 4 ||
      std::fflush(out.handle) != 0) {
    *problem = "cannot write '" + output + "'";
    return SpliceResult::write_failed;
  }
  // Closing can still report a failed write, so success is claimed only after it. The handle is
  // cleared in both cases, because fclose gives up the stream even when it fails.
  const bool closed = std::fclose(out.handle) == 0;
  out.handle = nullptr;
  if (!closed) {
    *problem = "cannot write '" + output + "'";
    return SpliceResult::write_failed;
  }
  return SpliceResult::ok;
}

}  // namespace quarnelo
