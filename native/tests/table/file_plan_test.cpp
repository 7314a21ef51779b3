// The plan of a file read into columns: the names of the decodings each
// front-end uses, and the "auto" read begun again in code page 850.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "table/file_plan.h"

namespace quarnelo {
namespace {

// The round trip matters as much as the lookup: a name that selects one fixed encoding must come
// back unchanged from encoding_name() for the same reader, so "utf8" belongs to R and "utf-8" to
// Python, and each is refused by the other.
TEST(FilePlan, EachReaderNamesTheDecodingsItsOwnWay) {
  struct Case {
    Reader reader;
    const char* name;
    bool known;
    TextDecoding decoding;
  };
  const Case cases[] = {
      {Reader::r, "auto", true, {true, TextEncoding::utf8}},
      {Reader::r, "utf8", true, {false, TextEncoding::utf8}},
      {Reader::r, "utf-8", false, {}},
      {Reader::r, "cp850", true, {false, TextEncoding::cp850}},
      {Reader::r, "latin1", true, {false, TextEncoding::latin1}},
      {Reader::r, "bytes", true, {false, TextEncoding::bytes}},
      {Reader::python, "utf-8", true, {false, TextEncoding::utf8}},
      {Reader::python, "utf8", false, {}},
      {Reader::python, "auto", true, {true, TextEncoding::utf8}},
      {Reader::python, "UTF-8", false, {}},
      {Reader::python, "", false, {}},
  };
  for (const Case& c : cases) {
    // Starts as a pair that no row expects, automatic with latin1, so a lookup that reports
    // success without writing the decoding fails one of the comparisons below.
    TextDecoding decoding{true, TextEncoding::latin1};
    const bool known = decoding_from_name(c.name, c.reader, &decoding);
    EXPECT_EQ(known, c.known) << c.name;
    // A refused name has nothing further to compare; its row holds an empty decoding just to fill
    // the table.
    if (!known) continue;
    EXPECT_EQ(decoding.automatic, c.decoding.automatic) << c.name;
    EXPECT_EQ(decoding.encoding, c.decoding.encoding) << c.name;
    // "auto" is left out because encoding_name() is given the encoding alone: utf8 would come back
    // as "utf8" for R, not as "auto".
    if (!decoding.automatic) {
      EXPECT_STREQ(encoding_name(decoding.encoding, c.reader), c.name);
    }
  }
}

TEST(FilePlan, OnlyAnExplicitUtf8RequiresValidText) {
  const FilePlan automatic = plan_file({2, -1}, {true, TextEncoding::utf8});
  EXPECT_EQ(automatic.fields, (std::vector<int>{2, -1}));
  EXPECT_TRUE(automatic.check_utf8);
  EXPECT_FALSE(automatic.require_utf8);
  const FilePlan utf8 = plan_file({}, {false, TextEncoding::utf8});
  EXPECT_FALSE(utf8.check_utf8);
  EXPECT_TRUE(utf8.require_utf8);
  EXPECT_FALSE(plan_file({}, {false, TextEncoding::cp850}).require_utf8);
}

TEST(FilePlan, StopsThatAreFailures) {
  EXPECT_EQ(fill_failure(FillStop::invalid_utf8).kind, OutcomeKind::invalid_text);
  EXPECT_EQ(fill_failure(FillStop::plan_mismatch).kind, OutcomeKind::changed);
  // Meeting text that is not UTF-8 leads an auto read to a second reading, and a callback's stop
  // was asked for by the caller, so neither counts as a failure.
  for (const FillStop stop : {FillStop::none, FillStop::not_utf8, FillStop::callback}) {
    EXPECT_FALSE(fill_failure(stop).failed());
  }
}

// Readings that meet text that is not UTF-8 in the first pass, which
// undid text-mode damage.
struct Readings {
  std::vector<FilePlan> plans;
  std::vector<JobOptions> options;
  OutcomeKind first_kind = OutcomeKind::ok;
  ReadPlanned read() {
    // The function keeps a pointer to this object, so the Readings must stay in place for as long
    // as the function is used.
    return [this](const FilePlan& plan, const JobOptions& asked) {
      plans.push_back(plan);
      options.push_back(asked);
      PlannedReading reading;
      if (plans.size() == 1) {
        reading.outcome.kind = first_kind;
        reading.outcome.repair = Repair::done;
      }
      // Set on the first reading whatever the plan says, and even when first_kind is a failure.
      // The decision to read again is thus left wholly to read_planned(), which is what the tests
      // below examine.
      reading.not_utf8 = plans.size() == 1;
      return reading;
    };
  }
};

TEST(FilePlan, AnAutoReadMeetingOtherTextBeginsAgainInCp850WithItsRepair) {
  Readings readings;
  const JobOutcome outcome =
      read_planned(plan_file({0}, {true, TextEncoding::utf8}), JobOptions{}, readings.read());
  EXPECT_TRUE(outcome.succeeded());
  ASSERT_EQ(readings.plans.size(), 2u);
  EXPECT_EQ(readings.plans[1].encoding, TextEncoding::cp850);
  EXPECT_FALSE(readings.plans[1].check_utf8);
  EXPECT_EQ(readings.plans[1].fields, (std::vector<int>{0}));
  EXPECT_FALSE(readings.options[0].text_mode_repaired);
  EXPECT_TRUE(readings.options[1].text_mode_repaired);
  EXPECT_FALSE(outcome.repaired());  // the second reading's outcome counts
}

TEST(FilePlan, OnlyAnAutoReadIsBegunAgain) {
  Readings readings;
  const JobOutcome outcome =
      read_planned(plan_file({0}, {false, TextEncoding::utf8}), JobOptions{}, readings.read());
  // With a single reading, its own outcome comes back, repair included.
  EXPECT_TRUE(outcome.repaired());
  EXPECT_EQ(readings.plans.size(), 1u);
}

TEST(FilePlan, AFailedReadIsNotBegunAgain) {
  Readings readings;
  // The first reading now reports both a failure and text that is not UTF-8; the failure has to
  // win.
  readings.first_kind = OutcomeKind::incomplete;
  const JobOutcome outcome =
      read_planned(plan_file({0}, {true, TextEncoding::utf8}), JobOptions{}, readings.read());
  EXPECT_EQ(outcome.kind, OutcomeKind::incomplete);
  EXPECT_EQ(readings.plans.size(), 1u);
}

}  // namespace
}  // namespace quarnelo
