# Column types chosen by the user, as readr's col_types: a compact string of
# one letter per column or a named list. A typed column is read as its
# stored text and converted in C++ (src/binding/convert_call.cpp); values
# that do not fit become NA, are counted, and each column with some gets one
# warning that shows a few of them.

#' Column types for the readers
#'
#' `col_types` of [read_dbc()], [read_dbf()], [read_dbc_chunked()] and
#' [dbc2parquet()] sets the type of some columns, as in `readr`. It is a
#' compact string of one letter for each column chosen (after `col_select`,
#' in its order), or a named list of letters or `col_date()` for some
#' columns, by their names in the result or in the file:
#'
#' * `c` text, as stored (codes keep their leading zeros);
#' * `i` integer; `d` double; `l` logical (T, TRUE, Y, YES, 1 and F, FALSE,
#'   N, NO, 0, in any case);
#' * `D` date: `col_date(format)` for dates stored as text, such as
#'   `col_date("%d%m%Y")` for the `DTOBITO` and `DTNASC` of SIM and SINASC;
#'   `D` alone reads "YYYYMMDD" for date fields and "YYYY-MM-DD" for others;
#' * `f` factor;
#' * `_` or `-` leaves the column out; `?` keeps the usual rules, as for the
#'   columns not named.
#'
#' The conversions are made in native code. A value that does not fit its
#' type becomes `NA`; for each column with such values one warning of class
#' `quarnelo_col_type_warning` says how many and shows the first few, and
#' the data frame of [read_dbc()] carries the first few of each column in its attribute
#' `problems` (a data frame of `column`, `row`, `expected` and `value`).
#'
#' @param format The format of dates stored as text: `%Y` (four digits),
#'   `%y` (two), `%m`, `%d` and other characters as themselves.
#' @return `col_date()`: a column type for `col_types`.
#' @export
#' @examples
#' dbc <- system.file("extdata", "LEIVMA16.dbc", package = "quarnelo")
#' str(read_dbc(dbc, col_select = c(ID_MUNICIP, NU_IDADE_N, DT_NOTIFIC),
#'              col_types = "cdD"))
#' str(read_dbc(dbc, col_select = starts_with("DT_"),
#'              col_types = list(DT_NASC = col_date("%Y%m%d"), DT_OBITO = "_")))
col_date <- function(format = NULL) {
  if (!is.null(format) && (!is.character(format) || length(format) != 1L || is.na(format))) {
    stop(argument_error("`format` must be one format, such as \"%d%m%Y\".", sys.call()))
  }
  structure(list(letter = "D", format = format), class = "quarnelo_col_type")
}

# The letters of col_types and what they make.
col_type_letters <- c(c = "text", i = "integer", d = "double", l = "logical", D = "date",
                      f = "factor", "_" = "skip", "-" = "skip", "?" = "guess")

# A selection (NULL or a quosure, see columns.R) with the column types
# attached, checked: what resolve_columns() takes.
with_col_types <- function(selection, col_types, call) {
  if (is.null(col_types)) return(selection)
  structure(list(select = selection, types = parse_col_types(col_types, call)),
            class = "quarnelo_selection")
}

# list(positional = specs or NULL, named = specs or NULL); a spec is
# list(type, format).
parse_col_types <- function(col_types, call) {
  spec_of <- function(value, name) {
    if (inherits(value, "quarnelo_col_type")) return(list(type = "date", format = value$format))
    if (is.character(value) && length(value) == 1L && value %in% names(col_type_letters)) {
      return(list(type = col_type_letters[[value]], format = NULL))
    }
    stop(argument_error(sprintf(
      "`col_types` gives %s an unknown type; use one of c, i, d, l, D, f, _, - or ?, or col_date().",
      name
    ), call))
  }
  if (is.character(col_types) && length(col_types) == 1L && !is.na(col_types) &&
      is.null(names(col_types))) {
    letters <- strsplit(col_types, "", fixed = TRUE)[[1L]]
    return(list(positional = lapply(letters, spec_of, name = "a column"), named = NULL))
  }
  if (is.list(col_types) && !is.null(names(col_types)) && all(nzchar(names(col_types))) &&
      !anyDuplicated(names(col_types))) {
    specs <- Map(spec_of, col_types, sprintf("'%s'", names(col_types)))
    return(list(positional = NULL, named = specs))
  }
  stop(argument_error(paste0(
    "`col_types` must be a string of one letter per column (such as \"ciDc\") or a named ",
    "list (such as list(DTOBITO = col_date(\"%d%m%Y\"), CODMUNRES = \"c\"))."
  ), call))
}

# The columns `chosen` (named by their names in the result, see
# resolve_columns()) with the types of `types` attached as the attribute
# "col_types" (a spec or NULL for each), the skipped ones left out.
type_columns <- function(chosen, types, call) {
  specs <- vector("list", length(chosen))
  if (!is.null(types$positional)) {
    if (length(types$positional) != length(chosen)) {
      signal_from(quarnelo_error(sprintf(
        "`col_types` has %d letters but %d columns are chosen: %s.", length(types$positional),
        length(chosen), paste(names(chosen), collapse = ", ")
      ), class = "quarnelo_column_error", columns = character()), call)
    }
    specs <- types$positional
  }
  for (name in names(types$named)) {
    at <- match(name, names(chosen))
    if (is.na(at)) at <- match(name, chosen)
    if (is.na(at)) signal_from(column_error(name, names(chosen)), call)
    specs[[at]] <- types$named[[name]]
  }
  kept <- !vapply(specs, function(spec) identical(spec$type, "skip"), NA)
  if (!any(kept)) signal_from(empty_selection_error(names(chosen)), call)
  specs <- lapply(specs[kept], function(spec) if (identical(spec$type, "guess")) NULL else spec)
  structure(chosen[kept], col_types = specs)
}

# The plan's kinds with the typed columns read as their stored text, and
# without the type warnings of those columns, whose type is the user's.
typed_kinds <- function(columns, kinds, warnings) {
  specs <- attr(columns, "col_types")
  if (is.null(specs)) return(list(kinds = kinds, warnings = warnings))
  typed <- !vapply(specs, is.null, NA)
  kinds[typed] <- "text"
  warnings <- Filter(function(w) !w$column %in% columns[typed], warnings)
  list(kinds = kinds, warnings = warnings)
}

# The columns converted as the plan's col_types say, with list(columns,
# kinds, problems): the kinds of the result, and a data frame of the values
# that did not fit (rows counted from 1 in `columns`).
convert_typed_columns <- function(columns, plan) {
  specs <- plan$col_types
  kinds <- plan$kinds
  problems <- NULL
  for (j in which(!vapply(specs, is.null, NA))) {
    spec <- specs[[j]]
    if (spec$type %in% c("text", "factor") || !is.character(columns[[j]])) {
      if (spec$type != "text" && spec$type != "factor") kinds[j] <- spec_kind(spec)
      next
    }
    converted <- .Call(native$qio_convert_text, columns[[j]], spec$type,
                       spec_format(spec, plan$types[j]))
    columns[[j]] <- converted$values
    if (spec$type == "date") class(columns[[j]]) <- "Date"
    kinds[j] <- spec_kind(spec)
    if (converted$problems > 0) {
      problems <- rbind(problems, data.frame(
        column = plan$names[j], row = converted$rows, expected = type_label(spec),
        value = converted$examples, count = converted$problems
      ))
    }
  }
  list(columns = columns, kinds = kinds, problems = problems)
}

# The date format of a spec: its own, else "YYYYMMDD" for a date field
# (type letter "D") and "YYYY-MM-DD" for others.
spec_format <- function(spec, type) {
  if (!is.null(spec$format)) return(spec$format)
  if (identical(type, "D")) "%Y%m%d" else "%Y-%m-%d"
}

spec_kind <- function(spec) {
  switch(spec$type, integer = "integer", double = "double", logical = "logical", date = "date",
         "text")
}

type_label <- function(spec) {
  if (spec$type == "date" && !is.null(spec$format)) sprintf("a date as \"%s\"", spec$format)
  else switch(spec$type, integer = "an integer", double = "a number", logical = "a logical",
              date = "a date")
}

# Factors for the columns typed "f".
make_factors <- function(columns, plan) {
  for (j in which(vapply(plan$col_types, function(spec) identical(spec$type, "factor"), NA))) {
    columns[[j]] <- byte_factor(columns[[j]])
  }
  columns
}

# One warning per column whose values did not all fit, naming how many and
# the first few; returns `data`.
warn_col_problems <- function(data, call, problems = attr(data, "problems")) {
  if (is.null(problems)) return(data)
  for (column in unique(problems$column)) {
    these <- problems[problems$column == column, ]
    total <- sum(these$count[!duplicated(these$chunk %||% rep(1, nrow(these)))])
    shown <- utils::head(these, 5L)
    signal_from(quarnelo_warning(
      sprintf("Column '%s': %s value%s that %s not %s %s NA, such as %s.", column,
              format_count(total), if (total > 1) "s" else "", if (total > 1) "are" else "is",
              shown$expected[1L], if (total > 1) "are" else "is",
              paste(sprintf("'%s' (row %s)", vapply(shown$value, printable, ""),
                            format_count(shown$row)), collapse = ", ")),
      class = "quarnelo_col_type_warning", column = column, count = total,
      problems = these[c("column", "row", "expected", "value")]
    ), call)
  }
  data
}

`%||%` <- function(x, y) if (is.null(x)) y else x

# The problems of a chunk that starts at record `first`, added to those of
# the chunks before.
collect_col_problems <- function(problems, data, first) {
  found <- attr(data, "problems")
  if (is.null(found)) return(problems)
  found$row <- found$row + first - 1
  found$chunk <- first
  rbind(problems, found)
}

# The plan as the result's columns have it (for a Parquet schema): the
# typed columns with their types.
result_plan <- function(plan) {
  for (j in which(!vapply(plan$col_types, is.null, NA))) {
    if (plan$col_types[[j]]$type != "factor") plan$kinds[j] <- spec_kind(plan$col_types[[j]])
  }
  plan
}
