/*
 * Tells a file's kind from its leading bytes and turns the kind into words for a message. Binary
 * signatures are tried first, at offset 0 exactly; only then are a byte order mark and white space
 * skipped to look for markup, whatever its letter case. Bytes that match nothing give unknown, for
 * which describe returns null, so a caller must check before printing.
 */
#include "content_kind.h"

#include <cstring>

namespace quarnelo {

namespace {

bool starts_with(const uint8_t* bytes, size_t size, const char* magic, size_t magic_size) {
  return size >= magic_size && std::memcmp(bytes, magic, magic_size) == 0;
}

// Folds only the input's ASCII capitals, so lower_tag must already be in lower case; a capital in
// it could never match.
bool starts_with_folded(const uint8_t* bytes, size_t size, const char* lower_tag) {
  const size_t tag_size = std::strlen(lower_tag);
  if (size < tag_size) return false;
  for (size_t i = 0; i < tag_size; i++) {
    uint8_t c = bytes[i];
    if (c >= 'A' && c <= 'Z') c = static_cast<uint8_t>(c - 'A' + 'a');
    if (c != static_cast<uint8_t>(lower_tag[i])) return false;
  }
  return true;
}

bool is_blank(uint8_t c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
}

// Tags that open an HTML page; a page cut short may lack the doctype.
const char* const kHtmlTags[] = {"<!doctype", "<html", "<head", "<body", "<title",
                                 "<meta",     "<!--",  "<script", "<style"};

}  // namespace

ContentKind identify_content(const uint8_t* bytes, size_t size) {
  if (size == 0) return ContentKind::empty;
  if (starts_with(bytes, size, "PK\x03\x04", 4) || starts_with(bytes, size, "PK\x05\x06", 4)) {
    return ContentKind::zip;
  }
  if (starts_with(bytes, size, "\x1F\x8B", 2)) return ContentKind::gzip;
  if (starts_with(bytes, size, "%PDF", 4)) return ContentKind::pdf;
  if (starts_with(bytes, size, "Rar!", 4)) return ContentKind::rar;
  if (starts_with(bytes, size, "7z\xBC\xAF\x27\x1C", 6)) return ContentKind::seven_zip;

  size_t at = 0;
  // With EF BB BF and one newline in front, at becomes 3, then 4, and the tag search starts there.
  if (starts_with(bytes, size, "\xEF\xBB\xBF", 3)) at = 3;
  while (at < size && is_blank(bytes[at])) at++;
  const uint8_t* text = bytes + at;
  const size_t left = size - at;
  // Tested before the HTML tags, so an XHTML page that opens with an XML declaration is reported
  // as xml.
  if (starts_with_folded(text, left, "<?xml")) return ContentKind::xml;
  for (const char* tag : kHtmlTags) {
    if (starts_with_folded(text, left, tag)) return ContentKind::html;
  }
  return ContentKind::unknown;
}

const char* describe(ContentKind kind) {
  switch (kind) {
    case ContentKind::unknown:
      return nullptr;
    case ContentKind::empty:
      return "an empty file";
    case ContentKind::html:
      return "an HTML page";
    case ContentKind::xml:
      return "an XML document";
    case ContentKind::zip:
      return "a ZIP archive";
    case ContentKind::gzip:
      return "a gzip-compressed file";
    case ContentKind::pdf:
      return "a PDF document";
    case ContentKind::rar:
      return "a RAR archive";
    case ContentKind::seven_zip:
      return "a 7-Zip archive";
  }
  return nullptr;
}

}  // namespace quarnelo
