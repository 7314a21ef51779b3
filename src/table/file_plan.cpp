#include "file_plan.h"

namespace quarnelo {

namespace {

const char* utf8_name(Reader reader) { return reader == Reader::r ? "utf8" : "utf-8"; }

}  // namespace

bool decoding_from_name(const std::string& name, Reader reader, TextDecoding* decoding) {
  if (name == "auto") {
    *decoding = {true, TextEncoding::utf8};
    return true;
  }
  for (const TextEncoding encoding :
       {TextEncoding::utf8, TextEncoding::cp850, TextEncoding::latin1, TextEncoding::bytes}) {
    if (name == encoding_name(encoding, reader)) {
      *decoding = {false, encoding};
      return true;
    }
  }
  return false;
}

const char* encoding_name(TextEncoding encoding, Reader reader) {
  switch (encoding) {
    case TextEncoding::utf8: return utf8_name(reader);
    case TextEncoding::cp850: return "cp850";
    case TextEncoding::latin1: return "latin1";
    case TextEncoding::bytes: return "bytes";
  }
  return "bytes";
}

FilePlan plan_file(const std::vector<int>& fields, const TextDecoding& decoding) {
  FilePlan plan;
  plan.fields = fields;
  plan.encoding = decoding.encoding;
  plan.check_utf8 = decoding.automatic;
  plan.require_utf8 = decoding.requires_utf8();
  return plan;
}

SinkFailure fill_failure(FillStop stop) {
  SinkFailure failure;
  switch (stop) {
    case FillStop::invalid_utf8:
      failure.kind = OutcomeKind::invalid_text;
      failure.message = "holds text that is not valid UTF-8";
      break;
    case FillStop::plan_mismatch:
      failure.kind = OutcomeKind::changed;
      failure.message = "changed while it was being read";
      break;
    case FillStop::none:
    case FillStop::not_utf8:
    case FillStop::callback:
      break;
  }
  return failure;
}

JobOutcome read_planned(FilePlan plan, JobOptions options, const ReadPlanned& read) {
  for (;;) {
    PlannedReading reading = read(plan, options);
    if (reading.outcome.succeeded() && plan.check_utf8 && reading.not_utf8) {
      plan.encoding = TextEncoding::cp850;
      plan.check_utf8 = false;
      options.text_mode_repaired = reading.outcome.repaired();
      continue;
    }
    return reading.outcome;
  }
}

}  // namespace quarnelo
