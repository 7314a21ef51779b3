# The package has two native libraries: the module "quarnelo", whose one .C
# routine converts a .dbc file into a .dbf file, and "quarnelo_io", which reads
# tables, writes .dbc files and handles files for the R functions through
# .Call routines. The routines of quarnelo_io are looked up once, here.

native <- new.env(parent = emptyenv())

native_routines <- c(
  "qio_header", "qio_read_tables", "qio_read_chunks", "qio_survey", "qio_identify",
  "qio_make_scratch", "qio_remove_scratch", "qio_crc32_file",
  "qio_scan_text_mode", "qio_repair", "qio_compress",
  "qio_convert", "qio_check_outputs", "qio_write_parquet", "qio_plan_dataset",
  "qio_write_dataset_file", "qio_widen_dataset", "qio_convert_text"
)

.onLoad <- function(libname, pkgname) {
  for (name in native_routines) {
    native[[name]] <- getNativeSymbolInfo(name, PACKAGE = "quarnelo_io")$address
  }
}
