// JSON text: strings quoted and escaped, so that any bytes give valid JSON.
#ifndef QUARNELO_DBC_JSON_TEXT_H
#define QUARNELO_DBC_JSON_TEXT_H

#include <string>

namespace quarnelo::tool {

// Appends `text` as a JSON string. Valid UTF-8 is kept; quotes, backslashes
// and control characters are escaped; a byte that is not part of valid
// UTF-8 becomes U+FFFD.
void append_json_string(const std::string& text, std::string* out);

}  // namespace quarnelo::tool

#endif
