// What must be known of a whole table before any part of it is handed on in
// pieces (chunks of a data frame, a Parquet file, CSV on a pipe), so that
// every piece is built by the same rules as the table read whole: whether
// its text is valid UTF-8 (for encoding = "auto"), and at which record each
// integer column turns into doubles.
#ifndef QUARNELO_READ_TABLE_SURVEY_H
#define QUARNELO_READ_TABLE_SURVEY_H

#include <cstddef>
#include <cstdint>
#include <vector>

#include "record_assembler.h"
#include "values/text_encoding.h"

namespace quarnelo {

constexpr uint64_t NEVER = UINT64_MAX;

struct TableSurvey {
  // Whether every text field of every record, and every field name, is
  // valid UTF-8 (see first_non_utf8_record()). True when not checked.
  bool text_is_utf8 = true;
  // For each field of the header: the index of the first record whose value
  // is beyond the range of R's integers, for integer fields; NEVER when there
  // is none, or for other fields.
  std::vector<uint64_t> integer_overflow_at;
};

// Where the text fields of a table lie in its records: the fields whose text
// "auto" checks.
std::vector<FieldSlice> text_field_slices(const DbfHeader& header);

// A RecordSink that surveys a table: the text of every text field when
// `check_text`, and the integer fields whose indices are in `integer_fields`
// (the others cost nothing). Feed it with a RecordAssembler through
// stream_table().
class SurveySink final : public RecordSink {
 public:
  SurveySink(bool check_text, std::vector<uint32_t> integer_fields);
  bool header(const DbfHeader& header) override;
  bool records(const uint8_t* data, size_t count, uint64_t first) override;
  const TableSurvey& survey() const { return survey_; }

 private:
  bool check_text_;
  std::vector<uint32_t> integer_fields_;
  std::vector<FieldSlice> text_fields_;
  std::vector<FieldSlice> integer_slices_;
  uint32_t record_length_ = 0;
  TableSurvey survey_;
};

}  // namespace quarnelo

#endif
