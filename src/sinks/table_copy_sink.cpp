#include "table_copy_sink.h"

#include <memory>

#include "output_stream.h"

namespace quarnelo {

JobOutcome run_copy_job(const std::string& input, const std::string& output, bool replace,
                        JobOptions options, JobWatch* watch) {
  options.plain_action = "copied";
  OutputStream stream(output);
  std::unique_ptr<TableCopySink> copy;
  OutputSink sink(&stream, replace, [&copy](StreamWriter* writer) {
    copy = std::make_unique<TableCopySink>(writer);
    return copy.get();
  });
  return run_table_job(input, options, &sink, watch);
}

}  // namespace quarnelo
