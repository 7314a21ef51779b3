# Choosing columns the way readr does: `col_select` is a tidyselect
# selection (names, positions, helpers such as starts_with(), renaming with
# c(new = old)) resolved against the column names of the files, with a name
# in another case taken when no name matches exactly, and errors that list
# every column and suggest the closest names.

# The `col_select` argument of the calling function, as defuse_selection()
# keeps it. When it is missing or NULL, the usual case, rlang is not loaded:
# loading its namespace costs a fresh R process about 200 ms, many times the
# reading of a small table.
defused_col_select <- function(env = parent.frame()) {
  if (is.null(eval(quote(substitute(col_select)), env))) return(NULL)
  defuse_selection(eval(quote(rlang::enquo(col_select)), env))
}

# What the exported functions keep of their `col_select`: NULL for all
# columns, else the quosure, resolved later against each table's names. A
# variable that holds NULL also stands for all columns.
defuse_selection <- function(quosure) {
  if (is.null(quosure)) return(NULL)
  if (rlang::quo_is_null(quosure)) return(NULL)
  expr <- rlang::quo_get_expr(quosure)
  env <- rlang::quo_get_env(quosure)
  if (rlang::is_symbol(expr) && exists(as.character(expr), envir = env) &&
      is.null(get(as.character(expr), envir = env))) {
    return(NULL)
  }
  quosure
}

# The columns chosen among `available` (unique names): a character vector of
# the names in the files, in the order asked for, named by the names they
# take in the result. `selection` is NULL (all), a quosure made by
# defuse_selection(), or a plain value (names or positions).
resolve_columns <- function(available, selection, call) {
  if (inherits(selection, "quarnelo_selection")) {
    return(type_columns(resolve_columns(available, selection$select, call), selection$types, call))
  }
  if (is.null(selection)) return(stats::setNames(available, available))
  quosure <- if (rlang::is_quosure(selection)) selection else rlang::quo(!!selection)
  quosure <- literal_selection(quosure, available, call)
  # Names not found are stood in for, one after another, so that one error
  # lists every one of them; a name found in another case is taken as it.
  aliases <- character()
  unknown <- character()
  repeat {
    data <- stats::setNames(as.list(seq_along(c(available, unknown))),
                            c(alias_names(available, aliases), unknown))
    outcome <- tryCatch(
      tidyselect::eval_select(quosure, data, allow_predicates = FALSE, allow_rename = TRUE),
      vctrs_error_subscript_oob = function(e) e,
      error = function(e) stop(selection_error(e, call))
    )
    if (!inherits(outcome, "condition")) break
    missing <- outcome$i
    if (!is.character(missing) || length(missing) == 0L) {
      signal_from(column_error(paste0("#", positions_outside(missing, length(available))),
                               available), call)
    }
    missing <- missing[!missing %in% c(alias_names(available, aliases), unknown)]
    if (length(missing) == 0L) signal_from(selection_error(outcome, call), call)
    for (name in missing) {
      match <- which(tolower(available) == tolower(name))
      if (length(match) == 1L && !match %in% match(names(aliases), available)) {
        aliases[[available[match]]] <- name
      } else {
        unknown <- c(unknown, name)
      }
    }
  }
  if (length(unknown) > 0L) signal_from(column_error(unknown, available), call)
  if (length(outcome) == 0L) signal_from(empty_selection_error(available), call)
  chosen <- available[outcome]
  renamed <- names(outcome)
  # A name taken in another case keeps the file's spelling unless renamed.
  aliased <- renamed == alias_names(available, aliases)[outcome]
  renamed[aliased] <- chosen[aliased]
  if (anyDuplicated(renamed)) {
    signal_from(quarnelo_error(
      sprintf("`col_select` gives more than one column the name %s.",
              paste0("'", unique(renamed[duplicated(renamed)]), "'", collapse = ", ")),
      class = "quarnelo_column_error", columns = unique(renamed[duplicated(renamed)])
    ), call)
  }
  stats::setNames(chosen, renamed)
}

# The names under which the columns are offered to tidyselect: the file's,
# but the user's spelling for those matched in another case.
alias_names <- function(available, aliases) {
  offered <- available
  offered[match(names(aliases), available)] <- unname(aliases)
  offered
}

# A selection that mentions no column of the table (a variable, c("A", "B"),
# -(1:3), a computed value) is taken by its value, as all_of() would take
# it; positions must then be all positive or all negative, as before
# selections were tidyselect's (a mix is a mistake more often than a wish).
literal_selection <- function(quosure, available, call) {
  expr <- rlang::quo_get_expr(quosure)
  if (is.symbol(expr) || is.call(expr)) {
    if (any(tolower(all.names(expr)) %in% tolower(available))) return(quosure)
    value <- tryCatch(eval(expr, rlang::quo_get_env(quosure)), error = function(e) NULL)
  } else {
    value <- expr
  }
  if (is.numeric(value) && !anyNA(value) && any(value < 0)) {
    if (any(value > 0)) stop(selection_error(NULL, call, "it mixes positive and negative positions"))
    return(rlang::quo(-!!(-value)))
  }
  if (is.atomic(value) && !is.null(value)) return(rlang::quo(!!value))
  quosure
}

positions_outside <- function(positions, count) {
  positions <- abs(suppressWarnings(as.numeric(positions)))
  positions <- positions[!is.na(positions) & positions > count]
  if (length(positions) == 0L) "?" else unique(positions)
}

# A selection that is not one: of the wrong type, with missing values, a
# predicate, ...; tidyselect's own message says what.
selection_error <- function(parent, call, detail = NULL) {
  if (is.null(detail)) detail <- gsub("\n", " ", conditionMessage(parent), fixed = TRUE)
  quarnelo_error(
    sprintf(paste0("`col_select` must choose columns by name, by position (all positive or ",
                   "all negative) or with selection helpers such as starts_with(): %s"),
            detail),
    class = c("quarnelo_column_error", "quarnelo_argument_error"), call = call, parent = parent
  )
}

empty_selection_error <- function(available) {
  quarnelo_error(
    sprintf("`col_select` chooses no column. The table has: %s.", paste(available, collapse = ", ")),
    class = "quarnelo_column_error", columns = character()
  )
}

# For each unknown name, the closest names of the table, or "".
suggest_names <- function(unknown, available) {
  if (length(available) == 0L) return(rep("", length(unknown)))
  distances <- utils::adist(tolower(unknown), tolower(available))
  vapply(seq_along(unknown), function(k) {
    limit <- max(1, min(3, nchar(unknown[k]) %/% 3))
    close <- which(distances[k, ] <= limit)
    close <- close[order(distances[k, close])]
    if (length(close) == 0L) "" else paste0("'", utils::head(available[close], 3L), "'",
                                            collapse = " or ")
  }, "")
}

# The `id` column may not take the name of a column of the table.
check_id_column <- function(id, names, call) {
  if (is.null(id) || !id %in% names) return(invisible())
  signal_from(quarnelo_error(
    sprintf(paste0("`id` names the column '%s', which the table already has; ",
                   "choose another name for the column of file paths."), id),
    class = "quarnelo_column_error", columns = id
  ), call)
}
