// Registration of the library quarnelo_io with R: its .Call routines, and
// lookup of names limited to them. R code finds the routines once, when the
// package is loaded, with getNativeSymbolInfo().
#include <R_ext/Rdynload.h>

#include "binding_calls.h"
#include "decompress/blast.h"
#include "table_format.h"

namespace {

using namespace quarnelo;

SEXP qio_header(SEXP path, SEXP format) {
  return guarded([&] {
    return header_info(string_arg(path, "path"), format_from_name(string_arg(format, "format")));
  });
}

SEXP qio_read_tables(SEXP paths, SEXP formats, SEXP encodings, SEXP verify, SEXP kinds,
                     SEXP fields, SEXP n_max, SEXP progress) {
  return guarded([&] {
    return read_tables(paths, formats, encodings, verify, kinds, fields, n_max, progress);
  });
}

SEXP qio_read_chunks(SEXP path, SEXP format, SEXP encoding, SEXP verify, SEXP kinds,
                     SEXP fields, SEXP n_max, SEXP chunk_size, SEXP callback, SEXP settle,
                     SEXP progress) {
  return guarded([&] {
    return read_chunks(path, format, encoding, verify, kinds, fields, n_max, chunk_size,
                       callback, settle, progress);
  });
}

SEXP qio_identify(SEXP paths) {
  return guarded([&] { return identify_files(paths); });
}

SEXP qio_make_scratch(SEXP folder) {
  return guarded([&] { return make_scratch(folder); });
}

SEXP qio_remove_scratch(SEXP path) {
  return guarded([&] { return remove_scratch(path); });
}

SEXP qio_publish(SEXP from, SEXP to, SEXP replace) {
  return guarded([&] { return publish(from, to, replace); });
}

SEXP qio_crc32_file(SEXP path) {
  return guarded([&] { return crc32_file(path); });
}

SEXP qio_repair(SEXP input, SEXP output, SEXP verify, SEXP replace, SEXP progress) {
  return guarded([&] { return repair_table(input, output, verify, replace, progress); });
}

SEXP qio_compress(SEXP input, SEXP output, SEXP best, SEXP replace) {
  return guarded([&] { return compress_table(input, output, best, replace); });
}

SEXP qio_convert(SEXP input, SEXP output, SEXP verify, SEXP replace, SEXP progress) {
  return guarded([&] { return convert_table(input, output, verify, replace, progress); });
}

SEXP qio_check_outputs(SEXP inputs, SEXP outputs, SEXP replace) {
  return guarded([&] { return check_output_paths(inputs, outputs, replace); });
}

SEXP qio_splice_parquet(SEXP parts, SEXP output) {
  return guarded([&] { return splice_parquet_parts(parts, output); });
}

#define ROUTINE(name, arguments) \
  { #name, reinterpret_cast<DL_FUNC>(&name), arguments }

const R_CallMethodDef call_routine_table[] = {
    ROUTINE(qio_header, 2),       ROUTINE(qio_read_tables, 8), ROUTINE(qio_read_chunks, 11),
    ROUTINE(qio_identify, 1),     ROUTINE(qio_make_scratch, 1), ROUTINE(qio_remove_scratch, 1),
    ROUTINE(qio_publish, 3),      ROUTINE(qio_crc32_file, 1),  ROUTINE(qio_repair, 5),
    ROUTINE(qio_compress, 4),     ROUTINE(qio_splice_parquet, 2), ROUTINE(qio_convert, 5),
    ROUTINE(qio_check_outputs, 3),
    {nullptr, nullptr, 0}};

}  // namespace

extern "C" QUARNELO_EXPORT void R_init_quarnelo_io(DllInfo* dll) {
  R_registerRoutines(dll, nullptr, call_routine_table, nullptr, nullptr);
  R_useDynamicSymbols(dll, FALSE);
}
