#include "table_copy_sink.h"

#include <memory>

namespace quarnelo {

TableCopyOutput::TableCopyOutput(const std::string& path, bool replace)
    : stream_(path),
      sink_(
          &stream_, replace,
          [this](StreamWriter* writer) {
            copy_ = std::make_unique<TableCopySink>(writer);
            return copy_.get();
          },
          true, true) {}

JobOutcome run_copy_job(const std::string& input, const std::string& output, bool replace,
                        JobOptions options, JobWatch* watch) {
  options.plain_action = "copied";
  TableCopyOutput sink(output, replace);
  return run_table_job(input, options, &sink, watch);
}

}  // namespace quarnelo
