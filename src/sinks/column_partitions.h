// A table's records split by the value of one of its fields, for a dataset
// partitioned by a table column (sinks/parquet_dataset.h). The table job
// reads the source once into the PartitionSplit sink, which appends each
// record to a plain table of its value (the source's header, its record
// count set at the end), in a scratch folder; each of those is then written
// as the Parquet file of its partition.
//
// Memory stays bounded: one open file, with its stdio buffer, per value, and
// at most `max_values` values (more stops the job with too_many_partitions).
// The disk holds the records once more while the partitions are written.
#ifndef QUARNELO_SINKS_COLUMN_PARTITIONS_H
#define QUARNELO_SINKS_COLUMN_PARTITIONS_H

#include <cstdint>
#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "read/record_assembler.h"
#include "table/table_job.h"
#include "values/text_encoding.h"

namespace quarnelo {

// The most values of the partition column in one source.
constexpr size_t MAX_PARTITION_VALUES = 256;

// The folder of a partition, as Hive names it: KEY=VALUE, the value
// percent-encoded where a path or Hive would take a byte otherwise (control
// bytes, / \ " # % ' * : = ? [ ] ^ { } and DEL), and a missing value as
// __HIVE_DEFAULT_PARTITION__. The value is never empty, "." nor "..", and
// holds no NUL or /.
std::string hive_folder(const std::string& key, const std::string& value, bool missing);

class PartitionSplit final : public JobSink {
 public:
  // `folder` holds the tables made (a scratch folder); `field` is the index
  // of the field split by, or -1 for a table that lacks it (every record
  // then goes to the missing value).
  PartitionSplit(std::string folder, int field);
  ~PartitionSplit() override;

  TableSink* start(bool again) override;
  bool can_start_over() const override { return true; }
  SinkFailure failure() const override { return failure_; }
  SinkFailure finish() override;

  struct Part {
    std::string value;  // the field's stored bytes, trimmed (not decoded)
    bool missing = false;
    std::string path;   // its table, a plain DBF file
    uint64_t records = 0;
  };
  // Once finished: the parts, in the order their values first appear.
  const std::vector<Part>& parts() const { return parts_; }
  // Whether all text of the table is valid UTF-8 (as "auto" settles it).
  bool text_is_utf8() const { return text_utf8_; }

 private:
  class Records final : public RecordSink {
   public:
    explicit Records(PartitionSplit* split) : split_(split) {}
    bool header(const DbfHeader& header) override { return split_->take_header(header); }
    bool records(const uint8_t* data, size_t count, uint64_t first) override {
      (void)first;
      return split_->take_records(data, count);
    }

   private:
    PartitionSplit* split_;
  };
  // The raw header on its way to the assembler.
  class Raw final : public TableSink {
   public:
    Raw(PartitionSplit* split, TableSink* inner) : split_(split), inner_(inner) {}
    bool header(const DbfHeader& header, const uint8_t* raw, size_t size) override {
      split_->raw_header_.assign(raw, raw + size);
      return inner_->header(header, raw, size);
    }
    bool body(const uint8_t* data, size_t size) override { return inner_->body(data, size); }
    bool progress(uint64_t input_used) override { return inner_->progress(input_used); }

   private:
    PartitionSplit* split_;
    TableSink* inner_;
  };

  bool take_header(const DbfHeader& header);
  bool take_records(const uint8_t* data, size_t count);
  void close_all();
  bool fail(OutcomeKind kind, const std::string& message, int error = 0);

  std::string folder_;
  int field_;
  std::vector<uint8_t> raw_header_;
  uint32_t record_length_ = 0;
  uint32_t offset_ = 0;
  uint32_t width_ = 0;
  std::vector<FieldSlice> text_fields_;
  bool text_utf8_ = true;
  std::vector<Part> parts_;
  std::vector<std::FILE*> files_;
  std::map<std::string, size_t> index_;  // value -> part; missing under a key no value has
  std::unique_ptr<Records> records_;
  std::unique_ptr<RecordAssembler> assembler_;
  std::unique_ptr<Raw> raw_;
  SinkFailure failure_;
};

}  // namespace quarnelo

#endif
