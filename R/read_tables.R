# Reading whole tables: one file or several into one data frame, each file
# by the core's table job in one native call, which decides what is wrong
# with a file and repairs text-mode download damage where the stored check
# value confirms it. R signals what the job found.

# Reads `paths` (checked inputs) into a data frame.
read_tables <- function(paths, formats, col_select, n_max, as.is, encoding, verify, text, id,
                        progress, call) {
  bar <- progress_bar(progress, sum(file.size(paths)), "Reading", environment())
  plan <- plan_read(paths, formats, col_select, text, encoding, call)
  check_id_column(id, plan$names, call)
  result <- .Call(
    native$qio_read_tables, native_path(paths), formats, plan$encodings, verify, plan$kinds,
    plan$fields, n_max, bar$report
  )
  for (f in seq_along(result$files)) {
    problem <- read_problem(result$files[[f]], paths[f])
    if (!is.null(problem)) signal_from(problem, call)
  }
  for (w in plan$warnings) signal_from(w, call)
  for (f in seq_along(result$files)) {
    for (w in outcome_warnings(result$files[[f]], paths[f])) signal_from(w, call)
  }
  rows <- vapply(result$files, function(info) {
    if (is.null(info$records_read)) 0 else info$records_read
  }, 0)
  if (length(paths) == 1L && is.null(col_select)) {
    # An "auto" read that turned to code page 850 decodes its names so too.
    used <- result$files[[1L]]$encoding
    if (!is.null(used) && !identical(used, plan$encodings[1L])) {
      plan$names <- column_names(plan$headers[[1L]], used)
    }
  }
  files <- if (is.null(id)) NULL else rep(paths[seq_along(rows)], rows)
  warn_col_problems(build_table(result$columns, plan, as.is, paths[1L], id, files), call)
}

# NULL when the job read the file at `path` (`info`, its outcome), else the
# condition that says what is wrong with it: text that is not valid UTF-8
# is shown with the value, as R's other encoding errors are.
read_problem <- function(info, path) {
  if (identical(info$kind, "invalid_text")) {
    return(encoding_error(rawToChar(info$bad_text), "UTF-8", path))
  }
  outcome_condition(info, path)
}

# A data frame of the native reader's columns (every value parsed there, dates
# included): typed columns converted, text in other encodings, factors, names.
build_table <- function(columns, plan, as.is, path, id = NULL, files = NULL) {
  typed <- convert_typed_columns(columns, plan)
  columns <- typed$columns
  plan$kinds <- typed$kinds
  for (j in seq_along(columns)) {
    kind <- plan$kinds[j]
    if (kind == "text") {
      if (!is.null(plan$iconv)) columns[[j]] <- convert_text(columns[[j]], plan$iconv, path)
      if (!as.is) columns[[j]] <- byte_factor(columns[[j]])
    }
  }
  columns <- make_factors(columns, plan)
  names(columns) <- plan$names
  rows <- if (length(columns)) length(columns[[1L]]) else length(files)
  # The file of each row in a first column, as readr's `id` puts it.
  if (!is.null(id)) columns <- c(stats::setNames(list(files), id), columns)
  data <- structure(columns, class = "data.frame", row.names = .set_row_names(rows))
  attr(data, "data_types") <- plan$types
  attr(data, "problems") <- typed$problems
  data
}

# A factor whose levels are in the order of their bytes, not of the session's
# locale.
byte_factor <- function(x) factor(x, levels = sort(unique(x[!is.na(x)]), method = "radix"))
