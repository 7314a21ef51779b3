// qio_header(path, format): what a file holds, from its header alone, as the
// table job reads it.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "binding_calls.h"
#include "table/outcome_text.h"
#include "table/table_source.h"
#include "r_guard.h"
#include "r_lists.h"
#include "values/column_kind.h"
#include "read/table_inspect.h"
#include "values/text_encoding.h"
#include "table_format.h"

namespace quarnelo {
namespace {

// Turns the inspection of a file into a named R list. header_info() returns early with a short
// list when the file cannot be opened or read; otherwise it gives the full list, even for a file
// that is no table, so R code must look at `problem` before it relies on the rest. field_table()
// builds the nested `fields` list column by column, each vector holding one entry per field in
// header order. Its r_call() bodies work through pointers and a buffer made outside them, because
// an R jump skips C++ destructors.
SEXP field_table(const DbfHeader& header) {
  NamedList fields;
  const R_xlen_t n = static_cast<R_xlen_t>(header.fields.size());
  const DbfHeader* h = &header;
  fields.add("name", r_call([h, n] {
    // Names go out as raw vectors because their encoding is not settled here: R gets the stored
    // bytes unchanged, next to the decoded forms added further down.
    SEXP names = PROTECT(Rf_allocVector(VECSXP, n));
    for (R_xlen_t i = 0; i < n; i++) {
      const std::string& name = h->fields[static_cast<size_t>(i)].name;
      // Needs no protection of its own: nothing allocates before it is stored in `names`, which is
      // protected.
      SEXP raw = Rf_allocVector(RAWSXP, static_cast<R_xlen_t>(name.size()));
      std::memcpy(RAW(raw), name.data(), name.size());
      SET_VECTOR_ELT(names, i, raw);
    }
    UNPROTECT(1);
    return names;
  }));
  fields.add("type", r_call([h, n] {
    SEXP types = PROTECT(Rf_allocVector(STRSXP, n));
    for (R_xlen_t i = 0; i < n; i++) {
      // Rf_mkChar() reads up to a NUL, so the single type byte is given one.
      const char type[2] = {h->fields[static_cast<size_t>(i)].type, '\0'};
      // A type byte of NUL reads as a blank.
      SET_STRING_ELT(types, i, Rf_mkChar(type[0] == '\0' ? " " : type));
    }
    UNPROTECT(1);
    return types;
  }));
  // The names decoded in each encoding the reader knows, as UTF-8.
  // Names are at most 11 bytes, so `decoded` never grows while R may jump.
  std::string decoded;
  // A byte of code page 850 or Latin-1 becomes at most three bytes of UTF-8, so 11 bytes need no
  // more than 33.
  decoded.reserve(64);
  const auto add_decoded = [&](const char* name, TextEncoding encoding) {
    fields.add(name, r_call([h, n, encoding, &decoded] {
      SEXP names = PROTECT(Rf_allocVector(STRSXP, n));
      for (R_xlen_t i = 0; i < n; i++) {
        const std::string& stored = h->fields[static_cast<size_t>(i)].name;
        // clear() keeps the reserved memory, so the one buffer serves each name in turn without
        // allocating inside r_call().
        decoded.clear();
        append_utf8(TextValue{reinterpret_cast<const uint8_t*>(stored.data()),
                              static_cast<uint32_t>(stored.size())},
                    encoding, &decoded);
        // CE_UTF8 marks the string's encoding, so that R does not read the bytes in the session's
        // own one.
        SET_STRING_ELT(names, i, Rf_mkCharLenCE(decoded.data(), static_cast<int>(decoded.size()),
                                                CE_UTF8));
      }
      UNPROTECT(1);
      return names;
    }));
  };
  add_decoded("name_utf8", TextEncoding::utf8);
  add_decoded("name_cp850", TextEncoding::cp850);
  add_decoded("name_latin1", TextEncoding::latin1);
  // The pointer to member picks which number of DbfField is copied, so one lambda serves the
  // length, decimals and offset columns.
  const auto add_numbers = [&](const char* name, uint32_t DbfField::*member) {
    fields.add(name, r_call([h, n, member] {
      SEXP values = Rf_allocVector(INTSXP, n);
      for (R_xlen_t i = 0; i < n; i++) {
        INTEGER(values)[i] = static_cast<int>(h->fields[static_cast<size_t>(i)].*member);
      }
      return values;
    }));
  };
  add_numbers("length", &DbfField::length);
  add_numbers("decimals", &DbfField::decimals);
  add_numbers("offset", &DbfField::offset);
  fields.add("kind", r_call([h, n] {
    SEXP kinds = PROTECT(Rf_allocVector(STRSXP, n));
    for (R_xlen_t i = 0; i < n; i++) {
      SET_STRING_ELT(kinds, i, Rf_mkChar(describe(column_kind(h->fields[static_cast<size_t>(i)]))));
    }
    UNPROTECT(1);
    return kinds;
  }));
  SEXP list = fields.finish();
  // The list outlives `fields` only while protected by the caller's list.
  return list;
}

// The first name that fails settles the answer, and a header without fields gives true. Names in
// plain ASCII pass, as ASCII is part of UTF-8.
bool names_are_utf8(const DbfHeader& header) {
  for (const DbfField& field : header.fields) {
    size_t kept = 0;
    const auto* bytes = reinterpret_cast<const uint8_t*>(field.name.data());
    if (!is_utf8(bytes, field.name.size(), true, &kept)) return false;
  }
  return true;
}

}  // namespace

SEXP header_info(const std::string& path, TableFormat format) {
  NamedList info;
  const InputInspection found = inspect_input(path, format);
  // Tested before anything in `found.table` is used: a file that did not open has no header to
  // describe.
  if (found.open_error != 0) {
    info.add_string("problem", "cannot_open");
    info.add_integer("system_error", found.open_error);
    info.add_string("system_message", std::strerror(found.open_error));
    return info.finish();
  }
  const TableInspection& inspection = found.table;
  if (inspection.system_error != 0) {
    info.add_string("problem", "read_failed");
    info.add_integer("system_error", inspection.system_error);
    info.add_string("system_message", std::strerror(inspection.system_error));
    return info.finish();
  }
  const DbfHeader& header = inspection.header;
  info.add_string("problem", inspection.problem == HeaderProblem::none ? "none" : "not_a_table");
  info.add_string("reason", inspection.problem == HeaderProblem::none ? "" : describe(inspection.problem));
  // describe() may give a null pointer for the content, and it must be replaced before it is made
  // into a string.
  const char* content = describe(inspection.content);
  info.add_string("content", content == nullptr ? "" : content);
  info.add_string("message", inspection.problem == HeaderProblem::none
                                 ? ""
                                 : describe_not_a_table(inspection.problem, inspection.content) +
                                       not_a_table_hint(inspection.content, Reader::r));
  // An unknown size is a marker value, not a length, so R gets NA instead of a misleading number.
  info.add_number("file_size", inspection.file_size == UNKNOWN_SIZE
                                   ? R_NaReal
                                   : static_cast<double>(inspection.file_size));
  info.add_string("format", format_name(inspection.format));
  info.add_integer("version", header.version);
  // The header's year counts from 1900: a stored 124 gives 2024.
  info.add_integer("update_year", 1900 + header.update_year);
  info.add_integer("update_month", header.update_month);
  info.add_integer("update_day", header.update_day);
  // Passed as a double, because a count may go beyond R's largest integer, 2147483647.
  info.add_number("records", header.records);
  info.add_number("header_size", header.header_size);
  info.add_number("record_length", header.record_length);
  info.add_number("declared_size", static_cast<double>(header.declared_size()));
  info.add_flag("terminated", header.terminated);
  info.add_flag("names_utf8", names_are_utf8(header));
  info.add_flag("text_mode_damage", found.text_mode_damage);
  // The flag decides, not the value, since 0 is a possible CRC.
  info.add_string("stored_crc", inspection.has_stored_crc ? format_crc(inspection.stored_crc) : "");
  SEXP fields = field_table(header);
  info.add("fields", fields);
  return info.finish();
}

}  // namespace quarnelo
