# Reading whole tables: one file or several into one data frame, through the
# native reader, with text-mode download damage repaired where the stored
# check value confirms it.

# Reads `paths` (checked inputs) into a data frame.
read_tables <- function(paths, formats, col_select, n_max, as.is, encoding, verify, text, id,
                        progress, call) {
  undo <- rep(FALSE, length(paths))
  bar <- progress_bar(progress, sum(file.size(paths)), "Reading", environment())
  repeat {
    plan <- plan_read(paths, formats, undo, col_select, text, encoding, call)
    undo <- plan$undo
    check_id_column(id, plan$names, call)
    result <- .Call(
      native$qio_read_tables, enc2native(paths), formats, plan$encodings, undo,
      rep(verify, length(paths)) | undo, plan$kinds, plan$fields, n_max, bar$report
    )
    failed <- first_failure(paths, result$files, plan$headers)
    if (is.null(failed)) break
    if (!undo[failed$file] &&
        retry_undone(paths[failed$file], failed$problem, plan$headers[[failed$file]], call)) {
      undo[failed$file] <- TRUE
      next
    }
    signal_from(failed$problem, call)
  }
  for (w in plan$warnings) signal_from(w, call)
  for (f in which(undo)) {
    if (!isTRUE(result$files[[f]]$crc_checked)) signal_from(unverified_repair_error(paths[f]), call)
    signal_from(repair_warning(paths[f]), call)
  }
  for (f in seq_along(paths)) warn_if_plain(paths[f], formats[f], result$files[[f]], call)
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
  files <- if (is.null(id)) NULL else rep(paths, rows)
  warn_col_problems(build_table(result$columns, plan, as.is, paths[1L], id, files), call)
}

# The first file whose read failed: list(file, problem), or NULL.
first_failure <- function(paths, files, headers) {
  for (f in seq_along(files)) {
    problem <- table_problem(paths[f], files[[f]], headers[[f]])
    if (!is.null(problem)) return(list(file = f, problem = problem))
  }
  NULL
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
