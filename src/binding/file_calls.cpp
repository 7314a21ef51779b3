// Files for R: identity and kind, private scratch folders, publishing
// finished files, and the CRC-32 of a file.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include <zlib.h>

#include "binding_calls.h"
#include "files/file_identity.h"
#include "files/publish.h"
#include "files/scratch.h"
#include "r_guard.h"
#include "r_lists.h"
#include "column_filler.h"
#include "table/outcome_text.h"
#include "table/table_source.h"

namespace quarnelo {
namespace {

// A file opened for reading in binary mode, closed when the object goes.
class OpenFile {
 public:
  // Clears errno first because the C standard does not oblige fopen() to set it; a failure that
  // leaves it at 0 is given as ENOENT. So error() is nonzero whenever the open failed, and callers
  // can pass it to strerror().
  explicit OpenFile(const std::string& path, const char* mode = "rb") {
    errno = 0;
    file_ = std::fopen(path.c_str(), mode);
    error_ = file_ == nullptr ? (errno != 0 ? errno : ENOENT) : 0;
  }
  // Two objects holding the same stream would both close it.
  OpenFile(const OpenFile&) = delete;
  OpenFile& operator=(const OpenFile&) = delete;
  ~OpenFile() { close(); }

  std::FILE* get() const { return file_; }
  int error() const { return error_; }
  // Closes the file; false when closing failed (buffered output lost).
  bool close() {
    // Closing again, or after a failed open, does nothing and counts as success, so the destructor
    // may follow an explicit close().
    if (file_ == nullptr) return true;
    const bool closed = std::fclose(file_) == 0;
    // Cleared even when fclose() failed: the stream is gone either way and must not be closed
    // again.
    file_ = nullptr;
    return closed;
  }

 private:
  std::FILE* file_ = nullptr;
  int error_ = 0;
};


// The switch has no default, which lets a compiler warn of a kind left out; the return after it
// covers a value outside the enumerators. R receives these words as they stand, so changing one
// changes what R code sees.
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

// Gives one string for each element, in the same order, so that results can be matched to paths by
// position. NA becomes an empty string; dropping it would shift the ones after it.
std::vector<std::string> path_strings(SEXP paths) {
  if (TYPEOF(paths) != STRSXP) throw RError{"`paths` must be text"};
  std::vector<std::string> strings;
  for (R_xlen_t i = 0; i < XLENGTH(paths); i++) {
    SEXP element = STRING_ELT(paths, i);
    strings.emplace_back(element == NA_STRING ? "" : CHAR(element));
  }
  return strings;
}

// 1,048,576 bytes: a block's size fits the uInt that zlib's crc32() takes.
constexpr size_t FILE_BLOCK = 1 << 20;

// Hands a file's bytes to `take(data, size)` a block at a time, letting R act
// on an interrupt between blocks. False when reading failed.
template <typename Take>
bool read_blocks(std::FILE* file, Take&& take) {
  std::vector<uint8_t> block(FILE_BLOCK);
  for (;;) {
    const size_t got = std::fread(block.data(), 1, block.size(), file);
    // Called even when `got` is 0, so `take` must accept an empty block: a file of exactly
    // 1,048,576 bytes gives one full block, then one of size 0.
    take(block.data(), got);
    // fread() comes back short at the end of the file or on an error; ferror() tells the two apart
    // after the loop.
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
  // The r_call() bodies reach the results through this plain pointer and create no C++ objects
  // that need destroying, since an R jump out of them would run no destructors.
  const auto* ids = &identities;
  NamedList result;
  result.add("kind", r_call([ids] {
    // Protected because Rf_mkChar() allocates, which may set off R's garbage collector while the
    // vector is still being filled.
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
      // Two 64-bit numbers need at most 16 hex digits each, so 34 bytes with the colon and the
      // closing NUL. Device 2049 and file 255 give "801:ff".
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

// A failure is returned as a system error number with its text, and does not raise an R error
// here; R code has to look at `error`.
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

SEXP publish(SEXP from_arg, SEXP to_arg, SEXP replace_arg) {
  const std::string from = string_arg(from_arg, "from");
  const std::string to = string_arg(to_arg, "to");
  const bool replace = flag_arg(replace_arg, "replace");
  // An interrupt that arrived during the work stops it here, before the
  // result is put in place, however long R took to notice it.
  check_interrupt();
  int error = 0;
  const PublishResult outcome = publish_file(from.c_str(), to.c_str(), replace, &error);
  NamedList result;
  // A target that already exists has its own result, so R code can tell it from a system failure
  // without reading the error number.
  result.add_string("result", outcome == PublishResult::published ? "published"
                              : outcome == PublishResult::exists  ? "exists"
                                                                  : "failed");
  result.add_integer("error", error);
  result.add_string("message", error == 0 ? "" : std::strerror(error));
  return result.finish();
}

SEXP crc32_file(SEXP path_arg) {
  const std::string path = string_arg(path_arg, "path");
  OpenFile file(path);
  if (file.get() == nullptr) throw RError{"cannot open '" + path + "': " + std::strerror(file.error())};
  // With a null buffer zlib returns the starting value, 0, which is also the CRC of an empty file.
  uLong crc = crc32(0L, Z_NULL, 0);
  const bool read = read_blocks(file.get(), [&crc](const uint8_t* data, size_t size) {
    crc = crc32(crc, data, static_cast<uInt>(size));
  });
  if (!read) throw RError{"cannot read '" + path + "'"};
  // uLong has 64 bits on some platforms; the mask keeps the 32 that make up the CRC.
  return make_string(format_crc(static_cast<uint32_t>(crc & 0xffffffffUL)));
}

SEXP scan_text_mode(SEXP path_arg) {
  const std::string path = string_arg(path_arg, "path");
  // Without a ticker the watch reports no progress; it serves here only to tell the scan whether
  // to go on.
  RWatch watch(nullptr);
  const bool shows = file_shows_text_mode_damage(path, [&watch] { return watch.going(); });
  return r_call([shows] { return Rf_ScalarLogical(shows ? 1 : 0); });
}

}  // namespace quarnelo
