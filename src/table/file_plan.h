// How a reader of records into columns (R's vectors, Python's arrays) plans
// one file and reads it: the text decoding asked for and its names, the plan
// of a file, why a reader stopped and what the job makes of it, and the
// reading that an "auto" read begins again in code page 850.
#ifndef QUARNELO_TABLE_FILE_PLAN_H
#define QUARNELO_TABLE_FILE_PLAN_H

#include <functional>
#include <string>
#include <vector>

#include "outcome_text.h"
#include "table_job.h"
#include "values/text_encoding.h"

namespace quarnelo {

// How text is decoded: "auto" (UTF-8 while all text is valid UTF-8, else
// code page 850), or one encoding.
struct TextDecoding {
  bool automatic = false;
  TextEncoding encoding = TextEncoding::utf8;
  // An explicit UTF-8: a value that is not valid UTF-8 is an error.
  bool requires_utf8() const { return !automatic && encoding == TextEncoding::utf8; }
};

// The names of the decodings: "auto", UTF-8 ("utf8" for R, "utf-8" for
// Python, each as its users write it), "cp850", "latin1" and "bytes". False
// for a name that is none of them.
bool decoding_from_name(const std::string& name, Reader reader, TextDecoding* decoding);
const char* encoding_name(TextEncoding encoding, Reader reader);

// The plan of one file: for each output column, the field it comes from (or
// -1 when the file lacks it), and how text is decoded.
struct FilePlan {
  std::vector<int> fields;
  TextEncoding encoding = TextEncoding::utf8;
  // Whether all text is checked for valid UTF-8 as records arrive ("auto"),
  // so that a read begun in UTF-8 turns to code page 850 as values/
  // text_encoding.h AutoEncoding settles it: begun again only when text
  // beyond ASCII was made before (read_planned()).
  bool check_utf8 = false;
  // With an explicit UTF-8 encoding, a value that is not valid UTF-8 stops
  // the read with an error.
  bool require_utf8 = false;
};

FilePlan plan_file(const std::vector<int>& fields, const TextDecoding& decoding);

// Why a reader of records into columns stopped the stream.
enum class FillStop {
  none,
  not_utf8,       // check_utf8 found text that is not UTF-8: start again
  invalid_utf8,   // require_utf8 found a value that is not UTF-8
  plan_mismatch,  // the header does not hold the fields the plan names
  callback,       // the consumer of a chunk asked to stop
};

// What the job makes of a stop: a failure for invalid_utf8 and
// plan_mismatch, none for the others.
SinkFailure fill_failure(FillStop stop);

// One reading of a file by the table job under a plan: the job's outcome,
// and whether the reader stopped at text that is not UTF-8.
struct PlannedReading {
  JobOutcome outcome;
  bool not_utf8 = false;
};
using ReadPlanned = std::function<PlannedReading(const FilePlan& plan, const JobOptions& options)>;

// Reads a file by `read`, begun again in code page 850 when an "auto" read
// in UTF-8 meets text that is not UTF-8 (with the repair that the first job
// settled, if any, so that the second neither tries it again nor misses it).
JobOutcome read_planned(FilePlan plan, JobOptions options, const ReadPlanned& read);

}  // namespace quarnelo

#endif
