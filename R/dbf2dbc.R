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

# Compresses one table by the core's compression job: checked, written into
# a scratch folder beside the output, decoded again and checked against its
# CRC-32, then published.
compress_to_dbc <- function(input, output, overwrite, best) {
  outcome <- .Call(native$qio_compress, native_path(input), native_path(output), best, overwrite)
  signal_outcome(outcome, input, output)
  invisible(TRUE)
}
