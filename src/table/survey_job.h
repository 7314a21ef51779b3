// The table job's sink of a survey (read/table_survey.h), for a reader that
// must know the whole table before it hands on a part: it keeps nothing, and
// can always start over.
#ifndef QUARNELO_TABLE_SURVEY_JOB_H
#define QUARNELO_TABLE_SURVEY_JOB_H

#include <cstdint>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

#include "read/record_assembler.h"
#include "read/table_survey.h"
#include "table_job.h"

namespace quarnelo {

class SurveyJobSink final : public JobSink {
 public:
  // Makes the sink through which records reach the survey (R's, which
  // reports progress and interrupts as a read does); none: straight in.
  using Front = std::function<std::unique_ptr<RecordSink>(RecordSink* survey)>;

  SurveyJobSink(bool check_text, std::vector<uint32_t> integer_fields, Front front = nullptr)
      : check_text_(check_text), integer_fields_(std::move(integer_fields)),
        make_front_(std::move(front)) {}
  TableSink* start(bool) override {
    survey_ = std::make_unique<SurveySink>(check_text_, integer_fields_);
    front_ = make_front_ ? make_front_(survey_.get()) : nullptr;
    assembler_ = std::make_unique<RecordAssembler>(front_ != nullptr ? front_.get() : survey_.get());
    return assembler_.get();
  }
  bool can_start_over() const override { return true; }
  const TableSurvey& survey() const { return survey_->survey(); }

 private:
  bool check_text_;
  std::vector<uint32_t> integer_fields_;
  Front make_front_;
  std::unique_ptr<SurveySink> survey_;
  std::unique_ptr<RecordSink> front_;
  std::unique_ptr<RecordAssembler> assembler_;
};

}  // namespace quarnelo

#endif
