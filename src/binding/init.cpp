// Registration of the library quarnelo_io with R: its .Call routines, and
// lookup of names limited to them. R code finds the routines once, when the
// package is loaded, with getNativeSymbolInfo().
#include <R_ext/Rdynload.h>

#include "binding_calls.h"
#include "io_export.h"
#include "net_calls.h"
#include "table_format.h"

namespace {

using namespace quarnelo;

// Gives R its entry points: thin wrappers that pass their arguments on to the binding's functions
// inside guarded(). Those functions report bad arguments and failures by throwing C++ exceptions,
// which must not travel through R's own C frames, so the work, the reading of arguments included,
// belongs inside the lambda. The wrappers keep no state between calls and protect nothing, as R
// protects the arguments of a .Call for its duration. When R loads the library,
// R_init_quarnelo_io() registers the wrappers from call_routine_table, whose names and argument
// counts must agree with them.
SEXP qio_header(SEXP path, SEXP format) {
  return guarded([&] {
    // Both strings are made inside the lambda, so an argument of the wrong type fails under
    // guarded() like any other error.
    return header_info(string_arg(path, "path"), format_from_name(string_arg(format, "format")));
  });
}

SEXP qio_read_tables(SEXP paths, SEXP formats, SEXP encodings, SEXP verify, SEXP kinds,
                     SEXP fields, SEXP n_max, SEXP progress) {
  return guarded([&] {
    return read_tables(paths, formats, encodings, verify, kinds, fields, n_max, progress);
  });
}

// The arguments all have type SEXP, so the compiler cannot notice two of them swapped: their order
// has to agree here, in the call below and in the R code.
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

// Returns a bare integer, 0 for success, where qio_make_scratch gives a list.
SEXP qio_remove_scratch(SEXP path) {
  return guarded([&] { return remove_scratch(path); });
}

SEXP qio_publish(SEXP from, SEXP to, SEXP replace) {
  return guarded([&] { return publish(from, to, replace); });
}

// The result is text made by format_crc(), not a number: R's integers are signed and cannot hold
// every 32-bit value.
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

SEXP qio_write_parquet(SEXP path, SEXP output, SEXP replace, SEXP encoding, SEXP undo,
                       SEXP verify, SEXP names, SEXP names_cp850, SEXP types, SEXP fields,
                       SEXP conversions, SEXP formats, SEXP row_group, SEXP source_name,
                       SEXP progress) {
  return guarded([&] {
    return write_parquet(path, output, replace, encoding, undo, verify, names, names_cp850, types,
                         fields, conversions, formats, row_group, source_name, progress);
  });
}

SEXP qio_plan_dataset(SEXP inputs, SEXP folder, SEXP columns, SEXP keys_chosen, SEXP keys,
                      SEXP encoding, SEXP text, SEXP row_group, SEXP verify, SEXP replace) {
  return guarded([&] {
    return plan_parquet_dataset(inputs, folder, columns, keys_chosen, keys, encoding, text,
                                row_group, verify, replace);
  });
}

// The plan arrives as an argument with each call, so what ties the dataset calls together is held
// on R's side.
SEXP qio_write_dataset_file(SEXP plan, SEXP index, SEXP progress) {
  return guarded([&] { return write_parquet_dataset_file(plan, index, progress); });
}

SEXP qio_widen_dataset(SEXP plan, SEXP types) {
  return guarded([&] { return widen_parquet_dataset(plan, types); });
}

SEXP qio_scan_text_mode(SEXP path) {
  return guarded([&] { return scan_text_mode(path); });
}

SEXP qio_verify(SEXP input, SEXP verify, SEXP progress) {
  return guarded([&] { return verify_table(input, verify, progress); });
}

// `format` is read only when `type` is "date"; for other types its value is ignored, even if it is
// not text.
SEXP qio_convert_text(SEXP text, SEXP type, SEXP format) {
  return guarded([&] { return convert_text_column(text, type, format); });
}

SEXP qio_systems_table(SEXP text) {
  return guarded([&] { return read_systems_table(text); });
}

SEXP qio_catalog(SEXP table, SEXP systems, SEXP types, SEXP ufs, SEXP years, SEXP months,
                 SEXP base_url, SEXP options, SEXP progress) {
  return guarded([&] {
    return catalog_files(table, systems, types, ufs, years, months, base_url, options, progress);
  });
}

SEXP qio_download(SEXP urls, SEXP paths, SEXP sizes, SEXP modified, SEXP options,
                  SEXP progress) {
  return guarded([&] { return download_urls(urls, paths, sizes, modified, options, progress); });
}

// Makes the registered name from the function's own name, so the two cannot drift apart. The cast
// drops the real signature, which leaves the argument count as the only thing R can check a call
// against.
#define ROUTINE(name, arguments) \
  { #name, reinterpret_cast<DL_FUNC>(&name), arguments }

// A new routine needs a line here, with a count equal to its number of SEXP parameters: a wrong
// one would make R refuse correct calls or call the function with the wrong number of arguments.
// The entry of nulls ends the table, as R is given no length.
const R_CallMethodDef call_routine_table[] = {
    ROUTINE(qio_header, 2),       ROUTINE(qio_read_tables, 8), ROUTINE(qio_read_chunks, 11),
    ROUTINE(qio_identify, 1),     ROUTINE(qio_make_scratch, 1), ROUTINE(qio_remove_scratch, 1),
    ROUTINE(qio_publish, 3),      ROUTINE(qio_crc32_file, 1),  ROUTINE(qio_repair, 5),
    ROUTINE(qio_compress, 4),     ROUTINE(qio_convert, 5),     ROUTINE(qio_check_outputs, 3),
    ROUTINE(qio_write_parquet, 15), ROUTINE(qio_plan_dataset, 10), ROUTINE(qio_write_dataset_file, 3),
    ROUTINE(qio_widen_dataset, 2), ROUTINE(qio_convert_text, 3), ROUTINE(qio_verify, 3), ROUTINE(qio_scan_text_mode, 1),
    ROUTINE(qio_systems_table, 1), ROUTINE(qio_catalog, 9),     ROUTINE(qio_download, 6),
    {nullptr, nullptr, 0}};

}  // namespace

// R looks for this function by the library's name when it loads it, so renaming the library means
// renaming this too; extern "C" keeps the name unmangled.
extern "C" QUARNELO_IO_EXPORT void R_init_quarnelo_io(DllInfo* dll) {
  // The four tables are for .C, .Call, .Fortran and .External, in that order; only .Call is used.
  R_registerRoutines(dll, nullptr, call_routine_table, nullptr, nullptr);
  // With FALSE, R does not search the library's symbols for a name that is not in the table.
  R_useDynamicSymbols(dll, FALSE);
}
