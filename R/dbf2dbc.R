#' Compress .dbf files into .dbc files
#'
#' Writes each DBF table as a ".dbc" file, as the publishers of public health
#' data do: the DBF header as it is, the CRC-32 of the whole table, then the
#' records compressed with the 'PKWARE' Data Compression Library "implode"
#' method (binary literals and a 4096-byte dictionary, as in every published
#' file). The native encoder makes files no larger than the publisher's own;
#' `best = TRUE` makes them smaller still, more slowly. Every file written is
#' decompressed again and checked against its CRC-32 before it is put in
#' place.
#'
#' Outputs are as safe as those of [dbc2dbf()]: written into a scratch folder
#' beside the output and moved into place only when complete and verified;
#' an existing output is kept unless `overwrite = TRUE`. Inputs and outputs
#' may be folders (of ".dbf" files), and `workers` compresses several files at
#' once.
#'
#' @inheritParams dbc2dbf
#' @param input Paths of the DBF tables, or of folders of them.
#' @param output Paths of the ".dbc" files, one for each input, or one folder.
#'   By default each input's name with ".dbc" as its extension.
#' @param best Take more time to make the smallest files?
#'
#' @return The output paths, invisibly.
#' @seealso [dbc2dbf()] for the way back.
#' @export
#' @examples
#' dbc <- system.file("extdata", "LEIVMA16.dbc", package = "quarnelo")
#' dbf <- dbc2dbf(dbc, file.path(tempdir(), "LEIVMA16.dbf"), overwrite = TRUE)
#' again <- dbf2dbc(dbf, file.path(tempdir(), "again.dbc"), overwrite = TRUE)
#' c(published = file.size(dbc), ours = file.size(again))
#' identical(read_dbc(again), read_dbc(dbc))
#' unlink(c(dbf, again))
dbf2dbc <- function(input, output = NULL, overwrite = FALSE, best = FALSE, workers = 1,
                    progress = show_progress(), recursive = FALSE) {
  call <- sys.call()
  check_paths(input, "input", call)
  check_flag(overwrite, "overwrite", call)
  check_flag(best, "best", call)
  workers <- check_workers(workers, call)
  check_progress(progress, call)
  files <- batch_files(input, output, ".dbf", ".dbc", call, recursive)
  convert_batch(files$inputs, files$outputs, overwrite, workers, progress, call, "Compressing",
                function(input, output, report) compress_to_dbc(input, output, overwrite, best))
}

# Compresses one table into a scratch folder beside the output, checks the
# file by decompressing it, then publishes it.
compress_to_dbc <- function(input, output, overwrite, best) {
  header <- header_or_problem(input, "dbf")
  if (inherits(header, "condition")) stop(header)
  if (header$file_size < header$declared_size) {
    stop(input_error(input, sprintf(
      "is not a whole DBF table: its header declares %s bytes, the file has %s (is it a .dbc file?)",
      format_count(header$declared_size), format_count(header$file_size)
    )))
  }
  scratch <- make_scratch(dirname(output), output)
  on.exit(remove_scratch(scratch), add = TRUE)
  dbc <- file.path(scratch, "table.dbc")
  written <- .Call(native$qio_compress, enc2native(input), enc2native(dbc), best)
  if (written$status != 0L) {
    stop(compress_problem(written$status, written$message, input, output))
  }
  check <- .Call(native$qio_survey, enc2native(dbc), "dbc", FALSE, TRUE, FALSE, integer(), NULL)
  problem <- table_problem(output, check)
  if (!is.null(problem) || !isTRUE(check$crc_checked)) {
    stop(compression_error(input, "the file written does not decode to the table"))
  }
  failure <- publish(dbc, output, overwrite)
  if (!is.null(failure)) stop(failure)
  invisible(TRUE)
}

# The results of the native .dbc writer, by name.
writer_status <- c(
  ok = 0L, output_failed = 1L, read_failed = 2L, short_table = 3L, bad_header_size = 4L,
  table_changed = 5L, bad_options = 6L, no_memory = 7L, not_seekable = 8L
)

compress_problem <- function(status, message, input, output) {
  name <- names(writer_status)[match(status, writer_status)]
  if (is.na(name)) return(input_error(input, sprintf("cannot be opened (%s)", message)))
  switch(name,
    output_failed = write_error(output, message),
    read_failed = , not_seekable = input_error(input, sprintf("could not be read (%s)", message)),
    short_table = input_error(input, "ends before its DBF header does"),
    bad_header_size = header_error(input, "its header size is too small"),
    table_changed = input_error(input, "changed while it was being compressed"),
    compression_error(input, message)
  )
}
