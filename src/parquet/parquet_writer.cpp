/*
 * Turns batches of typed column arrays into a Parquet file while holding one row group in memory.
 * write() cuts the rows at the row-group limits and hands them to one Column per field, which
 * gathers levels and values into a page, then encodes and compresses it once full.
 * flush_row_group() takes the finished chunk from the columns in field order, writes it and keeps
 * its Thrift description, and finish() writes those descriptions as the footer. offset_ counts the
 * bytes written and supplies the file positions in the metadata, so output has to go through
 * put(). The columns share one zstd context and the writer's options.
 */
#include "parquet_writer.h"

#include <zstd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <limits>
#include <type_traits>

#include "rle_hybrid.h"
#include "text_dictionary.h"

namespace quarnelo {
namespace {

// Parquet's enumerations, as the format defines them.
enum : int64_t { TYPE_BOOLEAN = 0, TYPE_INT32 = 1, TYPE_INT64 = 2, TYPE_DOUBLE = 5, TYPE_BYTE_ARRAY = 6 };
enum : int64_t { ENCODING_PLAIN = 0, ENCODING_RLE = 3, ENCODING_RLE_DICTIONARY = 8 };
enum : int64_t { PAGE_DATA = 0, PAGE_DICTIONARY = 2 };
enum : int64_t { CODEC_UNCOMPRESSED = 0, CODEC_ZSTD = 6 };
enum : int64_t { CONVERTED_UTF8 = 0, CONVERTED_DATE = 6 };
enum : int64_t { REPETITION_OPTIONAL = 1 };

// Rows of a page at most, whatever its values' size (levels take a byte a
// row until the page is encoded).
constexpr size_t PAGE_ROWS = 1u << 20;
// Rows appended between two checks of a page's size.
constexpr size_t STEP_ROWS = 4096;

// Building Thrift structs for write_thrift_struct().
ThriftValue integer(uint8_t type, int64_t value) {
  ThriftValue v;
  v.type = type;
  v.integer = value;
  return v;
}
ThriftValue i32(int64_t value) { return integer(THRIFT_I32, value); }
ThriftValue i64(int64_t value) { return integer(THRIFT_I64, value); }
ThriftValue binary(std::string bytes) {
  ThriftValue v;
  v.type = THRIFT_BINARY;
  v.bytes = std::move(bytes);
  return v;
}
// Without an argument this is an empty struct, which finish() uses where the mere presence of a
// field carries the meaning, as in a logical type.
ThriftValue structure(std::vector<ThriftField> fields = {}) {
  ThriftValue v;
  v.type = THRIFT_STRUCT;
  v.fields = std::move(fields);
  return v;
}
// The element type is passed apart from the elements because an empty list has none to take it
// from.
ThriftValue list(uint8_t element_type, std::vector<ThriftValue> elements) {
  ThriftValue v;
  v.type = THRIFT_LIST;
  v.element_type = element_type;
  v.elements = std::move(elements);
  return v;
}

// A date shares INT32 with plain integers, and text is a bare byte array. What tells readers the
// difference is the converted and logical type that finish() adds to the schema.
int64_t physical_type(ParquetType type) {
  switch (type) {
    case ParquetType::int32:
    case ParquetType::date:
      return TYPE_INT32;
    case ParquetType::int64:
      return TYPE_INT64;
    case ParquetType::float64:
      return TYPE_DOUBLE;
    case ParquetType::boolean:
      return TYPE_BOOLEAN;
    case ParquetType::text:
      return TYPE_BYTE_ARRAY;
  }
  return TYPE_INT32;
}

template <typename T>
void put_le(T value, std::string* out) {
  char bytes[sizeof(T)];
  std::memcpy(bytes, &value, sizeof(T));  // little-endian hosts only
  out->append(bytes, sizeof(T));
}

// The value's bytes as they lie in memory, which on a little-endian host is how the statistics
// want them: an int32 of 1 gives 01 00 00 00.
std::string le_bytes(const void* value, size_t size) {
  return std::string(static_cast<const char*>(value), size);
}

// The same column seen from row `by` on. Null pointers stay null, since a null `present` means
// that no row is missing and must keep that meaning after the move.
ColumnValues offset_values(const ColumnValues& values, size_t by) {
  ColumnValues moved = values;
  if (moved.present != nullptr) moved.present += by;
  if (moved.int32s != nullptr) moved.int32s += by;
  if (moved.int64s != nullptr) moved.int64s += by;
  if (moved.doubles != nullptr) moved.doubles += by;
  if (moved.texts != nullptr) moved.texts += by;
  return moved;
}

// The smallest and largest values of a column chunk.
struct Extremes {
  // False until a first value has been taken in. Until then the bounds below are mere zeros and
  // empty strings, and statistics() leaves them out.
  bool any = false;
  int64_t min_int = 0, max_int = 0;  // int32, int64, date, boolean
  double min_double = 0, max_double = 0;
  std::string min_text, max_text;

  void add_int(int64_t v) {
    if (!any) {
      // The first value sets both bounds. Comparing it with the initial zeros would give a column
      // of 5 and 7 a minimum of 0.
      min_int = max_int = v;
      any = true;
    } else {
      min_int = std::min(min_int, v);
      max_int = std::max(max_int, v);
    }
  }
  // NaN is left out: it has no place in the order.
  void add_double(double v) {
    // A chunk whose values are all NaN thus keeps `any` false and gets no bounds.
    if (std::isnan(v)) return;
    if (!any) {
      min_double = max_double = v;
      any = true;
    } else {
      min_double = std::min(min_double, v);
      max_double = std::max(max_double, v);
    }
  }
  // Text is ordered as unsigned bytes, as std::string compares.
  void add_text(const uint8_t* data, uint32_t size) {
    // Compared through a view, so bytes are copied just when a bound changes. A value below the
    // minimum cannot also be above the maximum, so one branch at most applies.
    const std::string_view value(reinterpret_cast<const char*>(data), size);
    if (!any) {
      min_text.assign(value);
      max_text.assign(value);
      any = true;
    } else if (value < std::string_view(min_text)) {
      min_text.assign(value);
    } else if (value > std::string_view(max_text)) {
      max_text.assign(value);
    }
  }
};

}  // namespace

// One column of the row group being written: its pages so far, encoded and
// compressed, and the page being filled.
class ParquetWriter::Column {
 public:
  // The field is copied, but the options are held by reference and the zstd context is borrowed,
  // so both must outlive the column. Text starts out dictionary-encoded, other types PLAIN.
  Column(const ParquetField& field, const ParquetOptions& options, ZSTD_CCtx* zstd)
      : field_(field), options_(options), zstd_(zstd),
        use_dictionary_(field.type == ParquetType::text) {}

  // Rows go in by steps of at most STEP_ROWS so that a large batch is still split into pages near
  // the wanted size. A batch of 10000 rows takes steps of 4096, 4096 and 1808, with the page's
  // size checked after each.
  bool append(size_t rows, const ColumnValues& values) {
    for (size_t done = 0; done < rows;) {
      const size_t step = std::min(rows - done, STEP_ROWS);
      append_step(step, offset_values(values, done));
      done += step;
      if (failed_) return false;
      // The row limit matters for a column of mostly missing values, whose value bytes hardly grow
      // while its levels do.
      if (page_values_bytes() >= options_.page_bytes || levels_.size() >= PAGE_ROWS) close_page();
    }
    // A page closed by the last step may have failed to compress, which the test inside the loop
    // comes too early to see.
    return !failed_;
  }

  // Bytes held for the row group.
  uint64_t buffered() const { return pages_.size() + page_values_bytes() + levels_.size() / 8; }

  // Ends the column chunk, to be written at `offset`: *bytes receives its
  // pages, the dictionary page first, and the result is its ColumnChunk.
  ThriftValue finish_chunk(uint64_t offset, std::string* bytes) {
    // The rows still in the open page belong to this chunk. They have to be encoded before the
    // dictionary is written, as the page's indices refer to it.
    close_page();
    bytes->clear();
    // The dictionary is kept even after the column went on in PLAIN, because the chunk's earlier
    // pages still hold indices into it.
    const bool has_dictionary = dictionary_.size() > 0;
    if (has_dictionary) {
      const std::string& plain = dictionary_.plain();
      write_page(PAGE_DICTIONARY, plain, dictionary_.size(), bytes);
      for (uint32_t i = 0; i < dictionary_.size(); i++) {
        // Values that went through the dictionary were not compared as they arrived. Taking its
        // entries here counts each distinct text once, while PLAIN texts were added by
        // append_texts().
        extremes_.add_text(dictionary_.data(i), dictionary_.length(i));
      }
      encoding_used_[ENCODING_PLAIN] = true;
    }
    // The data pages follow the dictionary page. With the chunk at 1000 and a dictionary page of
    // 300 bytes, header included, they start at 1300; without a dictionary they start at `offset`
    // itself.
    const uint64_t data_offset = offset + bytes->size();
    bytes->append(pages_);
    std::vector<ThriftValue> encodings;
    for (int64_t e = 0; e < 10; e++) {
      if (encoding_used_[e]) encodings.push_back(i32(e));
    }
    // Field numbers are those of Parquet's ColumnMetaData. The value count in field 5 includes
    // missing rows, and the sizes in 6 and 7 include the page headers. finish() later replaces the
    // name in field 3, so its place in this structure matters there.
    std::vector<ThriftField> meta = {
        {1, i32(physical_type(field_.type))},
        {2, list(THRIFT_I32, std::move(encodings))},
        {3, list(THRIFT_BINARY, {binary(field_.name)})},
        {4, i32(options_.compression == ParquetCompression::zstd ? CODEC_ZSTD : CODEC_UNCOMPRESSED)},
        {5, i64(static_cast<int64_t>(rows_))},
        {6, i64(static_cast<int64_t>(uncompressed_ + dictionary_uncompressed_))},
        {7, i64(static_cast<int64_t>(bytes->size()))},
        {9, i64(static_cast<int64_t>(data_offset))},
    };
    // The dictionary page is the chunk's first, so its position is the chunk's own. The field is
    // left out when there is none.
    if (has_dictionary) meta.push_back({11, i64(static_cast<int64_t>(offset))});
    meta.push_back({12, statistics()});
    ThriftValue chunk = structure({{2, i64(static_cast<int64_t>(offset))}, {3, structure(std::move(meta))}});
    // Saved before reset_chunk() zeroes both counters, as flush_row_group() asks for the total
    // after this call.
    uncompressed_total_ = uncompressed_ + dictionary_uncompressed_;
    reset_chunk();
    return chunk;
  }

  uint64_t uncompressed_total() const { return uncompressed_total_; }
  const std::string& problem() const { return problem_; }

 private:
  size_t page_values_bytes() const {
    // An index is counted as two bytes, an estimate, since its packed width is known only when the
    // page closes. A page_bytes of 1048576 thus closes a page of indices at about 524288 present
    // values.
    return use_dictionary_ ? indices_.size() * 2 : values_.size();
  }

  void append_step(size_t rows, const ColumnValues& values) {
    const uint8_t* present = values.present;
    // Levels are stored for the whole step before any value is, and append_texts() relies on that
    // when it splits a page in mid-step.
    const size_t start = levels_.size();
    levels_.resize(start + rows);
    uint8_t* levels = levels_.data() + start;
    if (present != nullptr) {
      // The flags become definition levels as they are, and are later packed at one bit each, so
      // they must be exactly 0 or 1.
      std::memcpy(levels, present, rows);
    } else {
      std::memset(levels, 1, rows);
    }
    rows_ += rows;
    switch (field_.type) {
      case ParquetType::int32:
      case ParquetType::date:
        append_fixed(rows, values.int32s, present);
        break;
      case ParquetType::boolean:
        append_booleans(rows, values.int32s, present);
        break;
      case ParquetType::int64:
        append_fixed(rows, values.int64s, present);
        break;
      case ParquetType::float64:
        append_fixed(rows, values.doubles, present);
        break;
      case ParquetType::text:
        append_texts(rows, values.texts, present);
        break;
    }
  }

  // Values of a fixed width (int32, date, int64, float64), the present ones
  // only, in PLAIN order.
  template <typename T>
  void append_fixed(size_t rows, const T* in, const uint8_t* present) {
    // Room is made for the whole step and cut back to what was kept. Four int32 rows with the
    // second missing reserve 16 bytes, fill 12 and give back 4.
    const size_t start = values_.size();
    values_.resize(start + rows * sizeof(T));
    char* out = &values_[start];
    size_t kept = 0;
    for (size_t i = 0; i < rows; i++) {
      if (present != nullptr && present[i] == 0) {
        nulls_++;
        continue;
      }
      // Written at the position of the kept values and not of the row, which closes the gaps that
      // missing rows would leave.
      std::memcpy(out + kept * sizeof(T), &in[i], sizeof(T));
      kept++;
      if constexpr (std::is_floating_point<T>::value) {
        extremes_.add_double(in[i]);
      } else {
        extremes_.add_int(in[i]);
      }
    }
    values_.resize(start + kept * sizeof(T));
  }

  // Kept a byte each until the page is encoded, when they are packed.
  void append_booleans(size_t rows, const int32_t* in, const uint8_t* present) {
    for (size_t i = 0; i < rows; i++) {
      if (present != nullptr && present[i] == 0) {
        nulls_++;
        continue;
      }
      // Any nonzero input becomes 1, so both the packing and the bounds deal with 0 and 1 alone.
      const bool value = in[i] != 0;
      values_.push_back(static_cast<char>(value));
      extremes_.add_int(value);
    }
  }

  void append_texts(size_t rows, const ByteRange* in, const uint8_t* present) {
    for (size_t i = 0; i < rows; i++) {
      if (present != nullptr && present[i] == 0) {
        nulls_++;
        continue;
      }
      const ByteRange value = in[i];
      if (use_dictionary_) {
        indices_.push_back(dictionary_.index(value.data, value.size));
        // Tested after the value is in, so the dictionary can pass its limit by that one value.
        // The value stays in the dictionary and its index in the page about to close.
        if (dictionary_.plain().size() > options_.dictionary_bytes) {
          // The rows so far are a page of indices; the chunk goes on in PLAIN.
          const size_t rest = rows - i - 1;
          const size_t keep = levels_.size() - rest;
          std::vector<uint8_t> later(levels_.begin() + static_cast<std::ptrdiff_t>(keep), levels_.end());
          levels_.resize(keep);
          // This has to come before use_dictionary_ is cleared, since close_page() decides by that
          // flag whether to write indices.
          close_page();
          levels_ = std::move(later);
          use_dictionary_ = false;
        }
        continue;
      }
      // PLAIN text is a 4-byte length followed by the bytes: "abc" becomes 03 00 00 00 61 62 63.
      put_le(value.size, &values_);
      values_.append(reinterpret_cast<const char*>(value.data), value.size);
      extremes_.add_text(value.data, value.size);
    }
  }

  void close_page() {
    // Nothing to write without rows. This happens when finish_chunk() comes just after a page was
    // closed. The test is on levels and not on values, because a page of missing rows has levels
    // alone.
    if (levels_.empty()) return;
    std::string& page = page_scratch_;
    page.clear();
    // Definition levels, with their length before them.
    page.append(4, '\0');
    append_rle_hybrid(levels_.data(), levels_.size(), 1, &page);
    // The length is known only after encoding, so four bytes are held free and filled in here. It
    // does not count those four bytes.
    const uint32_t levels_size = static_cast<uint32_t>(page.size() - 4);
    std::memcpy(&page[0], &levels_size, 4);
    int64_t encoding = ENCODING_PLAIN;
    // A page of missing values only, before any value, is PLAIN: readers
    // want a dictionary page before any RLE_DICTIONARY page.
    if (use_dictionary_ && dictionary_.size() > 0) {
      encoding = ENCODING_RLE_DICTIONARY;
      // The width must hold the largest index, size - 1: five entries need 3 bits for index 4.
      // With one entry the largest index is 0, and the width is kept at 1. As the dictionary grows
      // between pages, each page of indices states its own width in the byte before them.
      const int width = std::max(1, bit_width_of(dictionary_.size() > 0 ? dictionary_.size() - 1 : 0));
      page.push_back(static_cast<char>(width));
      append_rle_hybrid(indices_.data(), indices_.size(), width, &page);
    } else if (field_.type == ParquetType::boolean) {
      const size_t start = page.size();
      // One bit a value, lowest bit first, rounded up to whole bytes: 1, 0, 1 becomes the single
      // byte 0x05.
      page.append((values_.size() + 7) / 8, '\0');
      for (size_t i = 0; i < values_.size(); i++) {
        if (values_[i] != 0) page[start + i / 8] = static_cast<char>(page[start + i / 8] | (1 << (i % 8)));
      }
    } else {
      page.append(values_);
    }
    // RLE is noted for the definition levels, which a data page has whatever the encoding of its
    // values.
    encoding_used_[ENCODING_RLE] = true;
    encoding_used_[encoding] = true;
    // The count is that of the levels, so missing rows are in it.
    write_page(PAGE_DATA, page, levels_.size(), &pages_, encoding);
    levels_.clear();
    values_.clear();
    indices_.clear();
  }

  // Appends a page's header and its compressed bytes to *out.
  void write_page(int64_t type, const std::string& page, size_t values, std::string* out,
                  int64_t encoding = ENCODING_PLAIN) {
    // Points at the page itself or at its compressed copy, so that without compression nothing is
    // copied before the final append.
    const std::string* body = &page;
    if (options_.compression == ParquetCompression::zstd) {
      // The bound is the largest size zstd can need for this input. The buffer is shrunk to the
      // real size afterwards, and is reused from page to page.
      compressed_.resize(ZSTD_compressBound(page.size()));
      const size_t size = ZSTD_compressCCtx(zstd_, &compressed_[0], compressed_.size(), page.data(),
                                            page.size(), options_.zstd_level);
      if (ZSTD_isError(size)) {
        // Nothing has been appended to *out yet, so a failed page leaves no half-written bytes.
        // The failure shows through append()'s result, or through problem() when it happens in
        // finish_chunk().
        failed_ = true;
        problem_ = std::string("zstd could not compress a page: ") + ZSTD_getErrorName(size);
        return;
      }
      compressed_.resize(size);
      body = &compressed_;
    }
    std::vector<ThriftField> header = {
        {1, i32(type)},
        {2, i32(static_cast<int64_t>(page.size()))},
        {3, i32(static_cast<int64_t>(body->size()))},
    };
    if (type == PAGE_DATA) {
      // The last two encodings are for definition and repetition levels. The columns are flat, so
      // no repetition levels are stored, but the header still names an encoding for them.
      header.push_back({5, structure({{1, i32(static_cast<int64_t>(values))},
                                      {2, i32(encoding)},
                                      {3, i32(ENCODING_RLE)},
                                      {4, i32(ENCODING_RLE)}})});
    } else {
      header.push_back({7, structure({{1, i32(static_cast<int64_t>(values))}, {2, i32(ENCODING_PLAIN)}})});
    }
    const size_t before = out->size();
    write_thrift_struct(structure(std::move(header)), out);
    // The header's size is known only once it is written. It counts toward the uncompressed total
    // too, although headers are not compressed.
    const size_t header_size = out->size() - before;
    out->append(*body);
    if (type == PAGE_DATA) {
      uncompressed_ += header_size + page.size();
    } else {
      // Assigned and not added, as a chunk has at most one dictionary page.
      dictionary_uncompressed_ = header_size + page.size();
    }
  }

  ThriftValue statistics() const {
    std::vector<ThriftField> stats = {{3, i64(static_cast<int64_t>(nulls_))}};
    // With no value to compare, the null count is the only statistic written.
    if (!extremes_.any) return structure(std::move(stats));
    std::string min, max;
    switch (field_.type) {
      case ParquetType::int32:
      case ParquetType::date: {
        // Kept as 64-bit numbers but written in the column's own width of 4 bytes. The cast loses
        // nothing, since the values came from int32 input.
        const int32_t lo = static_cast<int32_t>(extremes_.min_int), hi = static_cast<int32_t>(extremes_.max_int);
        min = le_bytes(&lo, 4);
        max = le_bytes(&hi, 4);
        break;
      }
      case ParquetType::int64:
        min = le_bytes(&extremes_.min_int, 8);
        max = le_bytes(&extremes_.max_int, 8);
        break;
      case ParquetType::float64: {
        // A zero bound is written as -0.0 below and +0.0 above, as readers
        // expect of a chunk that may hold either.
        const double lo = extremes_.min_double == 0 ? -0.0 : extremes_.min_double;
        const double hi = extremes_.max_double == 0 ? 0.0 : extremes_.max_double;
        min = le_bytes(&lo, 8);
        max = le_bytes(&hi, 8);
        break;
      }
      case ParquetType::boolean:
        min.assign(1, static_cast<char>(extremes_.min_int));
        max.assign(1, static_cast<char>(extremes_.max_int));
        break;
      case ParquetType::text:
        min = extremes_.min_text;
        max = extremes_.max_text;
        break;
    }
    stats.push_back({5, binary(std::move(max))});
    stats.push_back({6, binary(std::move(min))});
    return structure(std::move(stats));
  }

  // Makes the column ready for the next row group. The page buffers are already empty after
  // close_page(). A text column gets a fresh dictionary and uses it again even if this chunk had
  // gone over to PLAIN. The failure state and uncompressed_total_ stay for the caller to read.
  void reset_chunk() {
    pages_.clear();
    dictionary_.clear();
    use_dictionary_ = field_.type == ParquetType::text;
    extremes_ = Extremes();
    nulls_ = 0;
    rows_ = 0;
    uncompressed_ = 0;
    dictionary_uncompressed_ = 0;
    std::fill(std::begin(encoding_used_), std::end(encoding_used_), false);
  }

  ParquetField field_;
  const ParquetOptions& options_;
  ZSTD_CCtx* zstd_;
  bool use_dictionary_;
  // The page being filled.
  std::vector<uint8_t> levels_;
  std::string values_;  // PLAIN, or a byte per boolean
  std::vector<uint32_t> indices_;
  // The chunk so far.
  std::string pages_;
  TextDictionary dictionary_;
  Extremes extremes_;
  uint64_t nulls_ = 0;
  uint64_t rows_ = 0;
  uint64_t uncompressed_ = 0;  // of data pages, headers included
  uint64_t dictionary_uncompressed_ = 0;
  uint64_t uncompressed_total_ = 0;
  bool encoding_used_[10] = {};
  std::string page_scratch_;
  std::string compressed_;
  bool failed_ = false;
  std::string problem_;
};

ParquetWriter::ParquetWriter(std::FILE* out, std::vector<ParquetField> fields, ParquetOptions options)
    : out_(out), fields_(std::move(fields)), options_(std::move(options)) {
  // A limit of 0 would leave write() with no room for a row, and its loop would not move on.
  if (options_.row_group_rows == 0) options_.row_group_rows = 1;
  if (options_.compression == ParquetCompression::zstd) {
    zstd_ = ZSTD_createCCtx();
    if (zstd_ == nullptr) {
      failed_ = true;
      problem_ = "not enough memory for zstd";
    }
  }
  for (const ParquetField& field : fields_) {
    // The columns refer to this object's options_, and use the one context in turn.
    columns_.push_back(std::make_unique<Column>(field, options_, static_cast<ZSTD_CCtx*>(zstd_)));
  }
  // The opening magic bytes make offset_ 4, the position of the first row group. After a failure
  // above, put() writes nothing.
  put("PAR1", 4);
}

ParquetWriter::~ParquetWriter() { ZSTD_freeCCtx(static_cast<ZSTD_CCtx*>(zstd_)); }

// The one way to the file before the final flush. A failure is final, as later calls return at
// once, and offset_ grows only by what was fully written.
bool ParquetWriter::put(const void* data, size_t size) {
  if (failed_) return false;
  // Cleared so that an older error is not reported. EIO stands in when fwrite() fails without
  // setting errno.
  errno = 0;
  if (size != 0 && std::fwrite(data, 1, size, out_) != size) {
    failed_ = true;
    problem_ = std::strerror(errno != 0 ? errno : EIO);
    return false;
  }
  offset_ += size;
  return true;
}

uint64_t ParquetWriter::buffered_bytes() const {
  uint64_t bytes = 0;
  for (const auto& column : columns_) bytes += column->buffered();
  return bytes;
}

bool ParquetWriter::write(size_t rows, const ColumnValues* columns) {
  if (failed_ || finished_) return false;
  for (size_t done = 0; done < rows;) {
    // Room left in the row group limits what is taken. With a limit of 1000000, 900000 rows held
    // and a batch of 250000, it takes 100000, flushes, then takes the other 150000. group_rows_ is
    // below the limit here, so at least one row is taken.
    const size_t take = static_cast<size_t>(
        std::min<uint64_t>(rows - done, options_.row_group_rows - group_rows_));
    for (size_t j = 0; j < columns_.size(); j++) {
      if (!columns_[j]->append(take, offset_values(columns[j], done))) {
        failed_ = true;
        problem_ = columns_[j]->problem();
        return false;
      }
    }
    done += take;
    group_rows_ += take;
    total_rows_ += take;
    // The byte limit is looked at after a whole take, so a group may pass it by what that take
    // added.
    if (group_rows_ >= options_.row_group_rows || buffered_bytes() >= options_.row_group_bytes) {
      if (!flush_row_group()) return false;
    }
  }
  return true;
}

bool ParquetWriter::flush_row_group() {
  // An empty row group is not written. finish() gets here with none when the last write() ended on
  // a limit, or when there were no rows at all.
  if (group_rows_ == 0) return true;
  const uint64_t start = offset_;
  std::vector<ThriftValue> chunks;
  uint64_t uncompressed = 0;
  std::string bytes;
  for (auto& column : columns_) {
    // finish_chunk() needs the position before the bytes are written, and put() then moves offset_
    // to the next column's start. The problem is tested in between, so a chunk with a failed page
    // does not reach the file.
    chunks.push_back(column->finish_chunk(offset_, &bytes));
    if (!column->problem().empty()) {
      failed_ = true;
      problem_ = column->problem();
      return false;
    }
    uncompressed += column->uncompressed_total();
    if (!put(bytes.data(), bytes.size())) return false;
  }
  row_groups_.push_back(structure({
      {1, list(THRIFT_STRUCT, std::move(chunks))},
      {2, i64(static_cast<int64_t>(uncompressed))},
      {3, i64(static_cast<int64_t>(group_rows_))},
      {5, i64(static_cast<int64_t>(start))},
      {6, i64(static_cast<int64_t>(offset_ - start))},
  }));
  // The ordinal is a 16-bit number: later row groups go without.
  if (row_groups_.size() <= 32767) {
    row_groups_.back().fields.push_back({7, integer(THRIFT_I16, static_cast<int64_t>(row_groups_.size() - 1))});
  }
  group_rows_ = 0;
  return true;
}

bool ParquetWriter::finish() {
  if (failed_ || finished_) return false;
  if (!flush_row_group()) return false;
  // Set before the footer is built, because row_groups_ is moved away below and the footer must
  // not be built twice.
  finished_ = true;
  // The chunks' paths are the names as they are now (see rename()).
  for (ThriftValue& group : row_groups_) {
    // Goes from the row group's chunks (1) to a chunk's metadata (3) and its path (3), whose one
    // element is the name. A chunk's order within the group is that of fields_, so j serves both.
    std::vector<ThriftValue>& chunks = thrift_field(&group, 1)->elements;
    for (size_t j = 0; j < chunks.size(); j++) {
      thrift_field(thrift_field(&chunks[j], 3), 3)->elements[0].bytes = fields_[j].name;
    }
  }
  std::vector<ThriftValue> schema;
  // The schema is a flattened tree: a root with its number of children and no type, then one
  // element per column.
  schema.push_back(structure({{4, binary("schema")}, {5, i32(static_cast<int64_t>(fields_.size()))}}));
  std::vector<ThriftValue> orders;
  for (const ParquetField& field : fields_) {
    std::vector<ThriftField> element = {{1, i32(physical_type(field.type))},
                                        {3, i32(REPETITION_OPTIONAL)},
                                        {4, binary(field.name)}};
    // The type is given twice, as the older converted type and the newer logical type, so that
    // readers knowing either one understand it.
    if (field.type == ParquetType::text) {
      element.push_back({6, i32(CONVERTED_UTF8)});
      element.push_back({10, structure({{1, structure()}})});
    } else if (field.type == ParquetType::date) {
      element.push_back({6, i32(CONVERTED_DATE)});
      element.push_back({10, structure({{6, structure()}})});
    }
    schema.push_back(structure(std::move(element)));
    // One entry a column, saying that its bounds follow the order of its type, which is what gives
    // the minimum and maximum a defined meaning.
    orders.push_back(structure({{1, structure()}}));
  }
  std::vector<ThriftField> meta = {
      {1, i32(1)},
      {2, list(THRIFT_STRUCT, std::move(schema))},
      {3, i64(static_cast<int64_t>(total_rows_))},
      {4, list(THRIFT_STRUCT, std::move(row_groups_))},
  };
  if (!options_.metadata.empty()) {
    std::vector<ThriftValue> pairs;
    for (const auto& pair : options_.metadata) {
      pairs.push_back(structure({{1, binary(pair.first)}, {2, binary(pair.second)}}));
    }
    meta.push_back({5, list(THRIFT_STRUCT, std::move(pairs))});
  }
  meta.push_back({6, binary(options_.created_by)});
  meta.push_back({7, list(THRIFT_STRUCT, std::move(orders))});
  std::string footer;
  write_thrift_struct(structure(std::move(meta)), &footer);
  // The size is taken before these four bytes are added, so it covers the Thrift data alone. A
  // reader starts from the end of the file: magic, length, then back by that length to the footer.
  put_le(static_cast<uint32_t>(footer.size()), &footer);
  footer.append("PAR1");
  if (!put(footer.data(), footer.size())) return false;
  errno = 0;
  // Earlier writes may still sit in the stream's buffer, so an error such as a full disk may show
  // only now.
  if (std::fflush(out_) != 0) {
    failed_ = true;
    problem_ = std::strerror(errno != 0 ? errno : EIO);
    return false;
  }
  return true;
}

// Names are matched by position: missing ones leave the old name, extra ones are ignored. Chunks
// already encoded hold the old names until finish() puts these in.
void ParquetWriter::rename(const std::vector<std::string>& names) {
  for (size_t j = 0; j < fields_.size() && j < names.size(); j++) fields_[j].name = names[j];
}

void ParquetWriter::add_metadata(std::string key, std::string value) {
  options_.metadata.emplace_back(std::move(key), std::move(value));
}

const char* describe(ParquetType type) {
  switch (type) {
    case ParquetType::int32: return "INT32";
    case ParquetType::int64: return "INT64";
    case ParquetType::float64: return "DOUBLE";
    case ParquetType::date: return "DATE";
    case ParquetType::boolean: return "BOOLEAN";
    case ParquetType::text: return "STRING";
  }
  return "INT32";
}

}  // namespace quarnelo
