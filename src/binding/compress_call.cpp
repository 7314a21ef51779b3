// qio_compress(input, output, best): a DBF table into a ".dbc" file.
#include <cerrno>
#include <cstring>
#include <string>

#include "binding_calls.h"
#include "compress/dbc_writer.h"
#include "open_file.h"
#include "r_guard.h"
#include "r_lists.h"

namespace quarnelo {

// Opens the table before it creates the output, so an input that cannot be opened leaves an
// existing output as it was. A file that does not open or a failure of the writer comes back to R
// as `status` and `message` in a list, not as an R error.
SEXP compress_table(SEXP input_arg, SEXP output_arg, SEXP best_arg) {
  const std::string input = string_arg(input_arg, "input");
  const std::string output = string_arg(output_arg, "output");
  ImplodeOptions options{};
  options.level = flag_arg(best_arg, "best") ? IMPLODE_LEVEL_BEST : IMPLODE_LEVEL_DEFAULT;
  NamedList result;
  OpenFile table(input);
  if (table.get() == nullptr) {
    result.add_integer("status", -1);
    result.add_string("message", std::strerror(table.error()));
    return result.finish();
  }
  OpenFile dbc(output, "wb");
  if (dbc.get() == nullptr) {
    result.add_integer("status", DBC_WRITE_OUTPUT_FAILED);
    result.add_string("message", std::strerror(dbc.error()));
    return result.finish();
  }
  int32_t status = dbc_write_file(table.get(), dbc.get(), &options);
  const int error = errno;
  // Buffered bytes may reach the disk only in close(), so a write that went well can still fail
  // here. A failure the writer already gave keeps its own status.
  if (!dbc.close() && status == DBC_WRITE_OK) status = DBC_WRITE_OUTPUT_FAILED;
  result.add_integer("status", status);
  result.add_string("message", status == DBC_WRITE_OUTPUT_FAILED && error != 0
                                   ? std::strerror(error)
                                   : dbc_write_message(status));
  return result.finish();
}

}  // namespace quarnelo
