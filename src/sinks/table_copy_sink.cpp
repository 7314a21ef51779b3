#include "table_copy_sink.h"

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

}  // namespace quarnelo
