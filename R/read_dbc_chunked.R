#' Read a .dbc file in chunks
#'
#' Reads a ".dbc" file a chunk of records at a time and hands each chunk, as a
#' data frame, to `callback`, in the manner of `readr::read_csv_chunked()`, so
#' that a table larger than memory can be summarised, filtered or written
#' elsewhere with the memory of one chunk.
#'
#' Every chunk is built by the rules of [read_dbc()] for the whole table: the
#' same column types and the same text encoding, in one pass over the table
#' for most tables. Two things can depend on the whole table:
#'
#' * Whether an integer column holds a value beyond the integer range, which
#'   makes it a double column. A field of 9 characters or fewer holds none
#'   unless it is written with an exponent (`"1e10"`) or as `"inf"`; should it
#'   be, the column is double from the chunk that holds the value on, and a
#'   warning of class `quarnelo_chunk_type_warning` says so. Wider integer
#'   fields, when selected, are settled by a first pass over the table
#'   (decompressing it once, without building anything) before the first
#'   chunk.
#' * Whether the text is UTF-8, with `encoding = "auto"`. While the text is
#'   ASCII, both readings agree; text that is not UTF-8 settles code page 850
#'   for the whole table at once. When text beyond ASCII is first met as UTF-8,
#'   a first pass over the table settles the encoding before that text is
#'   handed over. Give `encoding` to skip it.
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
# a survey of the whole table first only when the plan needs one (wide
# integer fields, which may turn into doubles; "auto" text whose first text
# beyond ASCII is UTF-8), which settles a text-mode repair too, then the
# chunks. An integer column that turns into doubles after chunks were handed
# over with it as integers (a narrow field written with an exponent) is
# warned about.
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
  turned_at <- NULL
  receive <- function(columns, first) {
    turned <- plan$kinds == "integer" & vapply(columns, is.double, NA)
    if (any(turned)) {
      if (first > 1) {
        turned_at <<- c(turned_at, stats::setNames(rep(first, sum(turned)), plan$names[turned]))
      }
      plan$kinds[turned] <<- "double"
    }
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
  for (column in names(turned_at)) {
    signal_from(chunk_type_warning(column, turned_at[[column]]), call)
  }
  warn_col_problems(NULL, call, problems)
  delivered
}

chunk_type_warning <- function(column, first) {
  quarnelo_warning(
    sprintf(paste0("Column '%s' holds a value beyond the integer range in the chunk from",
                   " record %s: it is double from that chunk on, integer in the chunks before."),
            column, format_count(first)),
    class = "quarnelo_chunk_type_warning", column = column, record = first
  )
}
