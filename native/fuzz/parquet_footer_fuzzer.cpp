// Fuzz target of the Parquet footer read back from a dataset's folder: the
// input is a whole file. Its end gives the footer's length; the footer's
// key-value metadata is read. Every key and value read must be bytes of the
// footer itself, and a footer whose length the end cannot give is never read.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "parquet/parquet_footer.h"

namespace {

bool within(const std::string& part, const uint8_t* data, size_t size) {
  if (part.empty()) return true;
  const std::string whole(reinterpret_cast<const char*>(data), size);
  return whole.find(part) != std::string::npos;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace quarnelo;
  if (size < 8) return 0;
  const uint32_t length = parquet_footer_length(data + size - 8, size);
  if (length == 0) return 0;
  if (length > size - 12 || length > MAX_FOOTER_BYTES) std::abort();
  const uint8_t* footer = data + size - 8 - length;
  KeyValues pairs;
  if (!parquet_key_values(footer, length, &pairs)) {
    if (!pairs.empty()) std::abort();
    return 0;
  }
  size_t bytes = 0;
  for (const auto& pair : pairs) {
    if (!within(pair.first, footer, length) || !within(pair.second, footer, length)) std::abort();
    bytes += pair.first.size() + pair.second.size();
  }
  if (bytes > length) std::abort();
  return 0;
}
