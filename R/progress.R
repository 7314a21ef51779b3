# Progress of long work, measured in bytes of input, as a cli progress bar.
# cli shows a bar only once the work has lasted a couple of seconds, so
# short work shows nothing; a batch is measured in bytes too, so that the
# first big file of many does not make the bar promise an early end.

#' Whether long work shows a progress bar
#'
#' The default of the `progress` argument of the readers and converters:
#' progress bars are shown in interactive sessions, unless the option
#' `quarnelo.progress` says otherwise. A bar appears only once the work has
#' lasted a couple of seconds, so short work shows nothing.
#'
#' @return `TRUE` or `FALSE`.
#' @export
#' @examples
#' show_progress()
#' old <- options(quarnelo.progress = FALSE)
#' show_progress()
#' options(old)
show_progress <- function() {
  isTRUE(getOption("quarnelo.progress", interactive()))
}

# A bar over `total` bytes, tied to the frame `envir` (it ends with it).
# Returns list(report, advance): report(bytes) sets the bytes done in the
# current part (the native reader calls it), advance(bytes) closes a part of
# that size. report is NULL when no bar is shown, for the native reader.
progress_bar <- function(show, total, label, envir) {
  if (!isTRUE(show) || !is.finite(total) || total <= 0) {
    return(list(report = NULL, advance = function(bytes) invisible()))
  }
  id <- cli::cli_progress_bar(
    label, total = total, .envir = envir,
    format = "{cli::pb_name} {cli::pb_bar} {cli::pb_current_bytes}/{cli::pb_total_bytes} {cli::pb_eta}"
  )
  done <- 0
  list(
    report = function(bytes) {
      cli::cli_progress_update(set = min(done + bytes, total), id = id, .envir = envir)
    },
    advance = function(bytes) {
      done <<- done + bytes
      cli::cli_progress_update(set = min(done, total), id = id, .envir = envir)
    }
  )
}

check_progress <- function(progress, call) check_flag(progress, "progress", call)
