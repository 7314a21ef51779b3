#' Read a .dbc file in chunks
#'
#' Reads a ".dbc" file a chunk of records at a time and hands each chunk, as a
#' data frame, to `callback`, in the manner of `readr::read_csv_chunked()`, so
#' that a table larger than memory can be summarised, filtered or written
#' elsewhere with the memory of one chunk.
#'
#' Every chunk is built by the rules of [read_dbc()] for the whole table: the
#' same column types and the same text encoding. Two things depend on the
#' whole table, so a first pass over it (decompressing it once, without
#' building anything) settles them before the first chunk: whether its text is
#' UTF-8 (with `encoding = "auto"`, when text columns are selected) and whether
#' an integer column holds a value beyond the integer range, which makes it a
#' double column. Give `encoding` or select no integer columns to skip it.
#'
#' @inheritParams read_dbc
#' @param file Path of the ".dbc" (or plain DBF) file.
#' @param callback A function called with each chunk, a data frame, and the
#'   index of its first record in the table (from 1). If it returns `FALSE`,
#'   reading stops.
#' @param chunk_size The number of records in a chunk (the last one may hold
#'   fewer).
#'
#' @return The number of records handed to `callback`, invisibly.
#' @seealso [read_dbc()], [dbc2parquet()].
#' @export
#' @examples
#' dbc <- system.file("extdata", "LEIVMA16.dbc", package = "quarnelo")
#' ages <- integer()
#' read_dbc_chunked(dbc, function(chunk, first) {
#'   ages <<- c(ages, table(chunk$CS_SEXO))
#' }, chunk_size = 500, col_select = "CS_SEXO")
#' ages
read_dbc_chunked <- function(file, callback, chunk_size = 100000, col_select = NULL,
                             n_max = Inf, as.is = TRUE, encoding = "auto", verify = TRUE,
                             text = FALSE, progress = show_progress(), col_types = NULL) {
  call <- sys.call()
  col_select <- with_col_types(defused_col_select(), col_types, call)
  check_paths(file, "file", call)
  if (length(file) != 1L) stop(argument_error("`file` must be one path.", call))
  if (!is.function(callback)) stop(argument_error("`callback` must be a function.", call))
  check_count(chunk_size, "chunk_size", call, minimum = 1)
  if (!is.finite(chunk_size)) stop(argument_error("`chunk_size` must be finite.", call))
  check_count(n_max, "n_max", call)
  check_flag(as.is, "as.is", call)
  check_flag(verify, "verify", call)
  check_flag(text, "text", call)
  check_progress(progress, call)
  resolved <- resolve_encoding(encoding, call)
  path <- path.expand(file)
  problem <- input_problem(path)
  if (!is.null(problem)) signal_from(problem, call)
  bar <- progress_bar(progress, file.size(path), "Reading", environment())
  delivered <- read_chunks(path, col_select, text, resolved, verify, chunk_size, n_max, as.is,
                           function(data, first) callback(data, first), bar$report, call)
  invisible(delivered)
}

# Reads `path` chunk by chunk into `deliver(data, first)`, which returns
# FALSE to stop; returns the number of records delivered, and hands the plan
# to `on_plan` before the first chunk. One native call runs the core's job:
# a survey of the whole table first when the plan needs one (the encoding of
# "auto" with text columns, integer columns that turn into doubles), which
# settles a text-mode repair too, then the chunks.
read_chunks <- function(path, col_select, text, encoding, verify, chunk_size, n_max, as.is,
                        deliver, report, call, on_plan = NULL) {
  plan <- plan_read(path, "detect", col_select, text, encoding, call)
  settle <- function(used, kinds) {
    if (plan$encodings == "auto" && used == "cp850" && is.null(col_select)) {
      plan$names <<- column_names(plan$headers[[1L]], "cp850")
    }
    plan$encodings <<- used
    plan$kinds <<- kinds
    if (!is.null(on_plan)) on_plan(plan)
  }
  delivered <- 0
  problems <- NULL
  receive <- function(columns, first) {
    data <- build_table(columns, plan, as.is, path)
    problems <<- collect_col_problems(problems, data, first)
    delivered <<- delivered + nrow(data)
    !isFALSE(deliver(data, first))
  }
  info <- .Call(
    native$qio_read_chunks, native_path(path), "detect", plan$encodings, verify, plan$kinds,
    plan$fields[[1L]], n_max, chunk_size, receive, settle, report
  )
  problem <- read_problem(info, path)
  if (!is.null(problem)) signal_from(problem, call)
  for (w in plan$warnings) signal_from(w, call)
  for (w in outcome_warnings(info, path)) signal_from(w, call)
  warn_col_problems(NULL, call, problems)
  delivered
}
