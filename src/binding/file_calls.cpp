// Files for R: identity and kind, private scratch folders, the CRC-32 of a
// file, and the mark of text-mode download damage.
#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

#include <zlib.h>

#include "binding_calls.h"
#include "files/file_identity.h"
#include "files/scratch.h"
#include "open_file.h"
#include "outcome_list.h"
#include "r_guard.h"
#include "r_lists.h"
#include "read/record_assembler.h"
#include "read/table_stream.h"
#include "read/text_mode.h"
#include "table_input.h"

namespace quarnelo {
namespace {

const char* kind_name(FileKind kind) {
  switch (kind) {
    case FileKind::missing: return "missing";
    case FileKind::regular: return "file";
    case FileKind::folder: return "folder";
    case FileKind::fifo: return "fifo";
    case FileKind::device: return "device";
    case FileKind::socket: return "socket";
    case FileKind::other: return "other";
    case FileKind::unknown: return "unknown";
  }
  return "unknown";
}

std::vector<std::string> path_strings(SEXP paths) {
  if (TYPEOF(paths) != STRSXP) throw RError{"`paths` must be text"};
  std::vector<std::string> strings;
  for (R_xlen_t i = 0; i < XLENGTH(paths); i++) {
    SEXP element = STRING_ELT(paths, i);
    strings.emplace_back(element == NA_STRING ? "" : CHAR(element));
  }
  return strings;
}

constexpr size_t FILE_BLOCK = 1 << 20;

// Hands a file's bytes to `take(data, size)` a block at a time, letting R act
// on an interrupt between blocks. False when reading failed.
template <typename Take>
bool read_blocks(std::FILE* file, Take&& take) {
  std::vector<uint8_t> block(FILE_BLOCK);
  for (;;) {
    const size_t got = std::fread(block.data(), 1, block.size(), file);
    take(block.data(), got);
    if (got < block.size()) break;
    check_interrupt();
  }
  return std::ferror(file) == 0;
}

}  // namespace

SEXP identify_files(SEXP paths_arg) {
  const std::vector<std::string> paths = path_strings(paths_arg);
  std::vector<FileIdentity> identities;
  for (const std::string& path : paths) identities.push_back(identify_file(path.c_str()));
  const auto* ids = &identities;
  NamedList result;
  result.add("kind", r_call([ids] {
    SEXP kinds = PROTECT(Rf_allocVector(STRSXP, static_cast<R_xlen_t>(ids->size())));
    for (size_t i = 0; i < ids->size(); i++) {
      SET_STRING_ELT(kinds, static_cast<R_xlen_t>(i), Rf_mkChar(kind_name((*ids)[i].kind)));
    }
    UNPROTECT(1);
    return kinds;
  }));
  // Device and file numbers as text: they need not fit in a double.
  result.add("id", r_call([ids] {
    SEXP id = PROTECT(Rf_allocVector(STRSXP, static_cast<R_xlen_t>(ids->size())));
    for (size_t i = 0; i < ids->size(); i++) {
      const FileIdentity& identity = (*ids)[i];
      if (identity.kind == FileKind::missing || identity.kind == FileKind::unknown) {
        SET_STRING_ELT(id, static_cast<R_xlen_t>(i), NA_STRING);
        continue;
      }
      char text[48];
      std::snprintf(text, sizeof text, "%llx:%llx",
                    static_cast<unsigned long long>(identity.device),
                    static_cast<unsigned long long>(identity.file));
      SET_STRING_ELT(id, static_cast<R_xlen_t>(i), Rf_mkChar(text));
    }
    UNPROTECT(1);
    return id;
  }));
  result.add("error", r_call([ids] {
    SEXP errors = Rf_allocVector(INTSXP, static_cast<R_xlen_t>(ids->size()));
    for (size_t i = 0; i < ids->size(); i++) INTEGER(errors)[i] = (*ids)[i].error;
    return errors;
  }));
  return result.finish();
}

SEXP make_scratch(SEXP folder_arg) {
  const std::string folder = string_arg(folder_arg, "folder");
  std::string made;
  const int error = make_scratch_folder(folder, &made);
  NamedList result;
  result.add_string("path", made);
  result.add_integer("error", error);
  result.add_string("message", error == 0 ? "" : std::strerror(error));
  return result.finish();
}

SEXP remove_scratch(SEXP path_arg) {
  const std::string path = string_arg(path_arg, "path");
  const int error = remove_scratch_folder(path);
  return r_call([error] { return Rf_ScalarInteger(error); });
}

SEXP crc32_file(SEXP path_arg) {
  const std::string path = string_arg(path_arg, "path");
  OpenFile file(path);
  if (file.get() == nullptr) throw RError{"cannot open '" + path + "': " + std::strerror(file.error())};
  uLong crc = crc32(0L, Z_NULL, 0);
  const bool read = read_blocks(file.get(), [&crc](const uint8_t* data, size_t size) {
    crc = crc32(crc, data, static_cast<uInt>(size));
  });
  if (!read) throw RError{"cannot read '" + path + "'"};
  return make_string(hex32(static_cast<uint32_t>(crc & 0xffffffffUL)));
}

SEXP scan_text_mode(SEXP path_arg) {
  const std::string path = string_arg(path_arg, "path");
  OpenFile file(path);
  if (file.get() == nullptr) return r_call([] { return Rf_ScalarLogical(0); });
  TextModeScan scan;
  read_blocks(file.get(), [&scan](const uint8_t* data, size_t size) { scan.feed(data, size); });
  const bool damaged = scan.shows_damage();
  return r_call([damaged] { return Rf_ScalarLogical(damaged ? 1 : 0); });
}

}  // namespace quarnelo
