# The plan of a read: which files, in which encoding, and which columns they
# give, of which type, from which of each file's fields. Made from the
# headers alone, before any record is read.

# Reads the headers of `paths` (checked inputs; as the core's job reads
# them, text-mode damage undone where it must be) and plans the read of the
# columns in `col_select` (NULL for all, names or positions of the columns
# over all files). Columns are matched between files by name; a column that a
# file lacks is NA in its rows; a column whose type differs between files
# takes the type that loses nothing: double for integers and doubles, text
# otherwise (the stored text), with a warning.
plan_read <- function(paths, formats, col_select, text, encoding, call) {
  headers <- vector("list", length(paths))
  for (f in seq_along(paths)) {
    header <- header_or_problem(paths[f], formats[f])
    if (inherits(header, "condition")) signal_from(header, call)
    headers[[f]] <- header
  }
  natives <- vapply(headers, file_encoding, "", resolved = encoding)
  file_names <- lapply(seq_along(headers), function(f) {
    column_names(headers[[f]], natives[f], encoding$iconv, paths[f])
  })
  columns <- select_columns(unique(unlist(file_names)), col_select, call)

  fields <- lapply(file_names, function(names) match(columns, names) - 1L)
  # The kind and type letter of each column in each file (NA where absent).
  kind_of <- function(f) {
    if (text) ifelse(is.na(fields[[f]]), NA_character_, "text")
    else headers[[f]]$fields$kind[fields[[f]] + 1L]
  }
  kinds_by_file <- matrix(unlist(lapply(seq_along(headers), kind_of)), ncol = length(headers))
  types_by_file <- matrix(unlist(lapply(seq_along(headers), function(f) {
    headers[[f]]$fields$type[fields[[f]] + 1L]
  })), ncol = length(headers))
  kinds <- kinds_by_file[, 1L]
  types <- types_by_file[, 1L]
  warnings <- list()
  # Columns that some file lacks, or whose kind differs between files.
  mixed <- which(rowSums(is.na(kinds_by_file)) > 0L |
                   rowSums(kinds_by_file != kinds, na.rm = TRUE) > 0L)
  for (j in mixed) {
    present <- which(!is.na(kinds_by_file[j, ]))
    field_kinds <- kinds_by_file[j, present]
    kinds[j] <- common_kind(field_kinds)
    types[j] <- if (length(unique(field_kinds)) == 1L) types_by_file[j, present[1L]] else "C"
    if (length(unique(field_kinds)) > 1L) {
      warnings[[length(warnings) + 1L]] <-
        type_warning(columns[j], paths[present], field_kinds, kind_label(kinds[j]))
    }
  }
  typed <- typed_kinds(columns, kinds, warnings)
  kinds <- typed$kinds
  warnings <- typed$warnings
  list(
    paths = paths,
    formats = formats,
    headers = headers,
    encodings = natives,
    iconv = encoding$iconv,
    names = names(columns),
    kinds = kinds,
    types = types,
    fields = lapply(fields, function(f) ifelse(is.na(f), -1L, f)),
    warnings = warnings,
    col_types = attr(columns, "col_types")
  )
}

# The column names of a file's fields: decoded, then made syntactic and
# unique, as foreign::read.dbf() makes them in a UTF-8 locale.
column_names <- function(header, native, iconv_from = NULL, path = NULL) {
  syntactic_names(decode_names(header, native, iconv_from, path))
}

# make.names(x, unique = TRUE) whatever the session's locale: make.names()
# tells letters by the locale, so that in a C locale "MUNIC\u00cdPIO" would
# become "MUNIC.U.00CD.PIO". Here every character beyond ASCII counts as a
# letter, as the letters of Portuguese names are in a UTF-8 locale; the
# ASCII rules are make.names()'s.
syntactic_names <- function(x) {
  # Matched as bytes, so that no locale is asked to translate them; the
  # range of the bytes beyond ASCII is made at run time, as a literal of
  # this UTF-8 source would be marked UTF-8, which it is not.
  x <- enc2utf8(x)
  Encoding(x) <- "bytes"
  high <- rawToChar(as.raw(c(0x80, 0x2d, 0xff)))
  x <- gsub(paste0("[^A-Za-z0-9._", high, "]"), ".", x, useBytes = TRUE)
  starts_well <- grepl(paste0("^([A-Za-z", high, "]|[.]([^0-9]|$))"), x, useBytes = TRUE)
  x[!starts_well] <- paste0("X", x[!starts_well])
  reserved <- c("if", "else", "repeat", "while", "function", "for", "next", "break", "TRUE",
                "FALSE", "NULL", "Inf", "NaN", "NA", "NA_integer_", "NA_real_",
                "NA_character_", "NA_complex_", "in")
  x[x %in% reserved] <- paste0(x[x %in% reserved], ".")
  Encoding(x) <- "UTF-8"
  make.unique(x)
}

# The type that loses nothing of any of `kinds`.
common_kind <- function(kinds) {
  kinds <- unique(kinds)
  if (length(kinds) == 1L) return(kinds)
  if (all(kinds %in% c("integer", "double"))) return("double")
  "text"
}

kind_label <- function(kind) {
  c(text = "character", integer = "integer", double = "double", date = "Date",
    logical = "logical")[[kind]]
}

# The names of the columns chosen by `col_select` among `available`, in the
# order asked for, named by their names in the result (see columns.R).
select_columns <- function(available, col_select, call) {
  resolve_columns(available, col_select, call)
}
