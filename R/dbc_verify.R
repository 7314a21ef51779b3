# A catalogue of local files: what the header of each says (dbc_info() over
# several files or a folder) and whether each decodes to the table it
# promises (dbc_verify()). One bad file never stops the others.

#' Verify .dbc files
#'
#' Decodes each file without writing anything, checks its table against the
#' CRC-32 stored in it and its records against the count its header
#' declares, and returns a catalogue of the files with what is wrong with
#' each. A bad file never stops the others, so that a folder of downloads
#' can be checked in one call and the bad ones fetched again.
#'
#' A file damaged by a download in text mode (see [dbc_repair()]) is not
#' `ok`, but it is `repairable` when its table matches its check value once
#' the damage is undone: [read_dbc()] reads it as published, and
#' [dbc_repair()] restores the file.
#'
#' @inheritParams dbc2dbf
#' @param file Paths of ".dbc" files (or plain DBF tables), or of folders of
#'   them, or paths with wildcards.
#'
#' @return A data frame with one row per file: the columns of [dbc_info()]
#'   for several files (`file`, `format`, `records`, `record_length`,
#'   `fields`, `check_value`, `last_update`, `size`), then `ok` (`TRUE` when
#'   the table is sound), `checked` (whether a stored check value was
#'   compared: plain DBF tables and ".dbc" files that store 0 have none),
#'   `repairable` and `problem` (what is wrong, `NA` when nothing).
#' @seealso [dbc_info()], [dbc_repair()].
#' @export
#' @examples
#' folder <- system.file("extdata", package = "quarnelo")
#' dbc_verify(folder)[, c("file", "records", "ok", "problem")]
dbc_verify <- function(file, workers = 1, progress = show_progress(), recursive = FALSE) {
  call <- sys.call()
  check_paths(file, "file", call)
  workers <- check_workers(workers, call)
  check_progress(progress, call)
  check_flag(recursive, "recursive", call)
  paths <- as.vector(expand_inputs(path.expand(file), "\\.dbc$", recursive, call))
  sizes <- file.size(paths)
  sizes[is.na(sizes)] <- 0
  bar <- progress_bar(progress, sum(sizes), "Verifying", environment())
  report <- worker_report(workers, bar)
  outcomes <- run_batch(length(paths), function(i) {
    verdict <- NULL
    outcome <- capture_outcome(verdict <- file_verdict(paths[i], report))
    outcome$verdict <- verdict
    outcome
  }, workers, sizes, bar)
  verdicts <- lapply(seq_along(paths), function(i) {
    outcome <- outcomes[[i]]
    if (!is.null(outcome$error)) {
      return(list(ok = FALSE, checked = FALSE, repairable = FALSE,
                  problem = one_line(outcome$error)))
    }
    outcome$verdict
  })
  rows <- describe_files(paths)
  rows$ok <- vapply(verdicts, `[[`, NA, "ok")
  rows$checked <- vapply(verdicts, `[[`, NA, "checked")
  rows$repairable <- vapply(verdicts, `[[`, NA, "repairable")
  rows$problem <- vapply(verdicts, `[[`, "", "problem")
  rows
}

# Decodes the file at `path` to its end by the table job, which undoes the
# damage of a download in text mode when the check value confirms it;
# list(ok, checked, repairable, problem).
file_verdict <- function(path, report) {
  problem <- input_problem(path)
  if (!is.null(problem)) {
    return(list(ok = FALSE, checked = FALSE, repairable = FALSE, problem = one_line(problem)))
  }
  outcome <- .Call(native$qio_verify, native_path(path), TRUE, report)
  condition <- outcome_condition(outcome, path)
  if (!is.null(condition)) {
    return(list(ok = FALSE, checked = FALSE, repairable = FALSE, problem = one_line(condition)))
  }
  if (isTRUE(outcome$repaired)) {
    return(list(ok = FALSE, checked = FALSE, repairable = TRUE, problem = paste0(
      "damaged by a download in text mode; its table matches its check value once the ",
      "damage is undone, and dbc_repair() restores the file"
    )))
  }
  list(ok = TRUE, checked = isTRUE(outcome$crc_checked), repairable = FALSE,
       problem = NA_character_)
}

one_line <- function(condition) gsub("\n", " ", conditionMessage(condition), fixed = TRUE)

# One row per file of what its header says; NA where it cannot be read, with
# the reason in the attribute "problems" (NA where none).
describe_files <- function(paths) {
  rows <- lapply(paths, function(path) {
    problem <- input_problem(path)
    header <- if (is.null(problem)) header_or_problem(path) else problem
    if (inherits(header, "condition")) return(list(problem = one_line(header)))
    list(
      format = header$format,
      records = header$records,
      record_length = header$record_length,
      fields = length(header$fields$type),
      check_value = if (header$format == "dbf") NA_character_ else header$stored_crc,
      last_update = header_date(header),
      problem = NA_character_
    )
  })
  column <- function(name, missing) {
    unlist(lapply(rows, function(row) if (is.null(row[[name]])) missing else row[[name]]))
  }
  data <- data.frame(
    file = paths,
    format = column("format", NA_character_),
    records = column("records", NA_real_),
    record_length = column("record_length", NA_real_),
    fields = column("fields", NA_integer_),
    check_value = column("check_value", NA_character_),
    last_update = structure(column("last_update", NA_real_), class = "Date"),
    size = file.size(paths),
    stringsAsFactors = FALSE
  )
  attr(data, "problems") <- column("problem", NA_character_)
  data
}

# The last-update date stored in a header (NA when the bytes are no date).
header_date <- function(header) {
  as.Date(sprintf("%04d-%02d-%02d", header$update_year, header$update_month, header$update_day),
          format = "%Y-%m-%d")
}

# dbc_info() over several files or a folder: the catalogue, with a warning
# that names the files whose header cannot be read.
catalogue_files <- function(file, recursive, call) {
  check_flag(recursive, "recursive", call)
  paths <- as.vector(expand_inputs(path.expand(file), "\\.dbc$", recursive, call))
  data <- describe_files(paths)
  problems <- attr(data, "problems")
  attr(data, "problems") <- NULL
  bad <- !is.na(problems)
  if (any(bad)) {
    signal_from(quarnelo_warning(
      paste0(sprintf("%d of %d files cannot be described:\n", sum(bad), length(paths)),
             paste0("* ", problems[bad], collapse = "\n")),
      class = "quarnelo_info_warning", files = paths[bad]
    ), call)
  }
  data
}
