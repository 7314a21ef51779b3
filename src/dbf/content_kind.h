// What a file that holds no table is, told from its first bytes, so that a
// message can name it: an HTML error page saved in place of a download, an
// archive, and so on.
#ifndef QUARNELO_DBF_CONTENT_KIND_H
#define QUARNELO_DBF_CONTENT_KIND_H

#include <cstddef>
#include <cstdint>

namespace quarnelo {

enum class ContentKind {
  unknown,  // nothing recognised
  empty,    // no bytes at all
  html,     // "<!DOCTYPE", "<html", ... after optional white space and BOM
  xml,      // "<?xml"
  zip,      // "PK\x03\x04" (also "PK\x05\x06", an empty archive)
  gzip,     // 1F 8B
  pdf,      // "%PDF"
  rar,      // "Rar!"
  seven_zip // "7z\xBC\xAF\x27\x1C"
};

// Looks at the first `size` bytes of a file (the more the better, 64 are
// plenty).
ContentKind identify_content(const uint8_t* bytes, size_t size);

// Plain words for a message: "an HTML page", "a ZIP archive", ...; nullptr for
// unknown.
const char* describe(ContentKind kind);

}  // namespace quarnelo

#endif
