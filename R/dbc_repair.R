#' Repair .dbc files damaged by a download in text mode
#'
#' On Windows, `download.file()` without `mode = "wb"` writes every line feed
#' byte (0x0A) of the file as a carriage return and a line feed (0x0D 0x0A).
#' This is the most common damage of ".dbc" files, and it can be undone
#' exactly: `dbc_repair()` drops the carriage return before every line feed,
#' then decodes the result and accepts it only if the table matches the
#' CRC-32 stored in the file. [read_dbc()], [dbc2dbf()] and [dbc2parquet()]
#' make this repair by themselves when a file fails and shows the damage;
#' `dbc_repair()` keeps the repaired ".dbc" file.
#'
#' A file that does not show the mark of that damage (at least one line feed,
#' and every line feed after a carriage return) is not changed, and is an
#' error of class `quarnelo_repair_error`. A file that stores no check value
#' (0) cannot be verified: it is refused unless `verify = FALSE`.
#'
#' @param input Paths of the damaged ".dbc" files, or of folders of ".dbc"
#'   files (or paths with wildcards): of the files found in a folder, those
#'   that show the damage are repaired and the others left alone.
#' @param output Paths of the repaired files, one for each input, or one
#'   folder. By default the input's name with "-repaired" before its
#'   extension.
#' @param overwrite Replace outputs that already exist?
#' @param verify Accept a repair only when the table matches its check value?
#' @param progress Show a progress bar for long work? See [read_dbc()].
#' @inheritParams dbc2dbf
#'
#' @return The output paths, invisibly (of the files repaired, for folders).
#' @seealso [read_dbc()], which repairs on the fly.
#' @export
#' @examples
#' # A copy damaged as a download in text mode damages it:
#' dbc <- system.file("extdata", "LEIVMA16.dbc", package = "quarnelo")
#' bytes <- readBin(dbc, "raw", file.size(dbc))
#' damaged <- unlist(lapply(as.list(bytes), function(b) {
#'   if (b == as.raw(0x0A)) as.raw(c(0x0D, 0x0A)) else b
#' }))
#' path <- file.path(tempdir(), "LEIVMA16.dbc")
#' writeBin(damaged, path)
#' repaired <- dbc_repair(path, overwrite = TRUE)
#' identical(readBin(repaired, "raw", file.size(repaired)), bytes)
#' unlink(c(path, repaired))
dbc_repair <- function(input, output = NULL, overwrite = FALSE, verify = TRUE,
                       progress = show_progress(), recursive = FALSE) {
  call <- sys.call()
  check_paths(input, "input", call)
  check_flag(overwrite, "overwrite", call)
  check_flag(verify, "verify", call)
  check_progress(progress, call)
  inputs <- repair_inputs(input, recursive, call)
  if (length(inputs) == 0L) return(invisible(character()))
  outputs <- if (is.null(output)) {
    paste0(replace_extension(inputs, ""), "-repaired",
           regmatches(inputs, regexpr("\\.[[:alnum:]]+$", inputs)))
  } else {
    resolve_outputs(inputs, output, ".dbc", call)
  }
  convert_batch(inputs, outputs, overwrite, 1L, progress, call, "Repairing",
                function(input, output, report) {
                  repair_file(input, output, overwrite, verify, report)
                })
}

# One repair by the core (src/sinks/text_mode_repair.h): the damage undone
# into a scratch folder beside `output`, the written file decoded whole and
# published only when its table matches its CRC-32 (or, without `verify`, is
# whole and stores none).
repair_file <- function(input, output, overwrite, verify, report) {
  outcome <- .Call(native$qio_repair, enc2native(input), enc2native(output), overwrite, verify,
                   report)
  if (identical(outcome$kind, "unverified_repair")) stop(unverified_repair_error(input))
  signal_outcome(outcome, input, output, hint = FALSE)
  invisible(TRUE)
}
