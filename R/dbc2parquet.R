#' Convert .dbc files into Parquet files
#'
#' Writes each ".dbc" file as a Parquet file, the format that DuckDB, Arrow,
#' Spark and Polars read, in one pass over the table and with the memory of
#' one row group whatever the size of the table. Columns keep the values that
#' [read_dbc()] gives, typed for Parquet: integer fields as INT32 (or INT64
#' for fields wider than 9 digits, whose values may not fit in 32 bits),
#' doubles as DOUBLE, dates as DATE, logicals as BOOLEAN and text as UTF-8
#' STRING, dictionary-encoded. Columns given a type by `col_types` are
#' converted as [read_dbc()] converts them (`i` INT32, `d` DOUBLE, `l`
#' BOOLEAN, `D` DATE, `c` and `f` STRING), with the same warnings for values
#' that do not fit, which are missing. Pages are compressed with zstd, and each row
#' group carries statistics (missing values, least and greatest value) that
#' engines use to skip it. The file's metadata names the source file, its
#' stored CRC-32 and the date in its header.
#'
#' Outputs are as safe as those of [dbc2dbf()]: written into a scratch folder
#' beside the output and moved into place only when complete and verified;
#' an existing output is kept unless `overwrite = TRUE`. Inputs and outputs
#' may be folders, and `workers` converts several files at once, as there.
#'
#' @inheritParams dbc2dbf
#' @inheritParams read_dbc
#' @param input Paths of the ".dbc" files, or of folders of them.
#' @param output Paths of the Parquet files, one for each input, or one
#'   folder. By default each input's name with ".parquet" as its extension.
#' @param chunk_size The number of records of a row group.
#' @param dataset Write the inputs as one dataset in the folder `output`:
#'   one schema for all (columns united by name as `read_dbc()` of several
#'   files unites them; a column that a file lacks is missing in its rows), a
#'   column `source_file` naming each row's file, and hive partitions by
#'   what the publisher's file names hold, as
#'   `type=RD/uf=SP/year=2023/month=1/RDSP2301.parquet`. DuckDB, Arrow and
#'   Spark read the folder as one table; its columns keep their names. A
#'   file whose output holds the same source (its size, modification time
#'   and stored CRC-32, kept in the output's metadata) and the same schema is
#'   skipped on a later run. Here `col_types` may keep columns as text
#'   (`"c"`, `"f"`), leave them out or keep the usual types; other types are
#'   an error, for single Parquet files only. A value that widens a column in
#'   one file (an integer written with an exponent) widens it in every file,
#'   which are then written again.
#' @param partition_by For a dataset, the partition keys, among `"type"`,
#'   `"uf"`, `"year"`, `"month"` and `"part"`;
#'   `character(0)` for none. By default type, uf and year, and month when
#'   every file's name holds one. One column of the tables may be a key too (as
#'   `c("uf", "CS_SEXO")`): its values name folders below those of the
#'   names' keys, escaped as Hive escapes them (`/`, `%`, `=` and
#'   the like as `%2F`, ...), a missing value in
#'   `__HIVE_DEFAULT_PARTITION__`, and the column is held by the folder names
#'   only. A file's value is its stored text, trimmed. A file is split in one
#'   reading, into at most 256 values (more is an error of class
#'   `quarnelo_input_error`); its earlier partitions that a new run does not
#'   fill are removed. When a file's name does not give a key (it
#'   does not follow the publisher's names, as a yearly file gives no month), or
#'   a column has the name of a key or of `source_file` (in any case), the
#'   dataset is refused with an error of class `quarnelo_dataset_error`
#'   before anything is written.
#'
#' @return The output paths, invisibly.
#' @seealso [read_dbc_chunked()], [dbc2dbf()].
#' @export
#' @examplesIf requireNamespace("nanoparquet", quietly = TRUE)
#' dbc <- system.file("extdata", "LEIVMA16.dbc", package = "quarnelo")
#' parquet <- dbc2parquet(dbc, tempdir(), overwrite = TRUE)
#' str(nanoparquet::read_parquet(parquet)[, 1:5])
#' unlink(parquet)
dbc2parquet <- function(input, output = NULL, col_select = NULL, chunk_size = 100000,
                        overwrite = FALSE, verify = TRUE, encoding = "auto", text = FALSE,
                        workers = 1, progress = show_progress(), dataset = FALSE,
                        partition_by = NULL, recursive = FALSE, col_types = NULL) {
  call <- sys.call()
  col_select <- with_col_types(defused_col_select(), col_types, call)
  check_paths(input, "input", call)
  check_count(chunk_size, "chunk_size", call, minimum = 1)
  if (!is.finite(chunk_size)) stop(argument_error("`chunk_size` must be finite.", call))
  check_flag(overwrite, "overwrite", call)
  check_flag(verify, "verify", call)
  check_flag(text, "text", call)
  workers <- check_workers(workers, call)
  check_progress(progress, call)
  check_flag(dataset, "dataset", call)
  resolved <- resolve_encoding(encoding, call)
  if (!is.null(resolved$iconv)) {
    stop(argument_error(
      "`encoding` must be \"auto\", \"UTF-8\", \"cp850\" or \"latin1\" for Parquet output.", call
    ))
  }
  if (dataset) {
    return(write_dataset(input, output, col_select, chunk_size, overwrite, verify, resolved$native,
                         text, partition_by, workers, progress, call))
  }
  if (!is.null(partition_by)) {
    stop(argument_error("`partition_by` is for a dataset: use it with `dataset = TRUE`.", call))
  }
  files <- batch_files(input, output, ".dbc", ".parquet", call, recursive)
  convert_batch(files$inputs, files$outputs, overwrite, workers, progress, call, "Writing Parquet",
                function(input, output, report) {
                  write_parquet_file(input, output, col_select, chunk_size, overwrite, verify,
                                     resolved, text, report, call)
                })
}

# The table at `input` written natively into a Parquet file by the core's
# Parquet job, which repairs text-mode download damage as read_dbc() does,
# writes into a scratch folder beside `output` and publishes it there.
write_parquet_file <- function(input, output, col_select, chunk_size, overwrite, verify,
                               encoding, text, report, call = NULL) {
  plan <- plan_read(input, "detect", col_select, text, encoding, call)
  conversions <- parquet_conversions(plan)
  header <- plan$headers[[1L]]
  names_cp850 <- if (plan$encodings == "auto" && is.null(col_select)) {
    column_names(header, "cp850")
  } else {
    plan$names
  }
  info <- .Call(
    native$qio_write_parquet, native_path(input), native_path(output), overwrite,
    plan$encodings, FALSE, verify, enc2utf8(plan$names), enc2utf8(names_cp850),
    conversions$types, as.integer(plan$fields[[1L]]), conversions$conversions,
    conversions$formats, chunk_size, basename(input), report
  )
  for (w in plan$warnings) signal_from(w, call)
  if (identical(info$kind, "invalid_text")) {
    signal_from(encoding_error(rawToChar(info$bad_text), "UTF-8", input), call)
  }
  signal_outcome(info, input, output, call)
  warn_col_problems(NULL, call, parquet_problems(info, plan))
  invisible(TRUE)
}

# The Parquet type of each planned column, and for those that col_types
# types, the conversion of their stored text that the core makes (as
# read_dbc() converts them: see convert_typed_columns()).
parquet_conversions <- function(plan) {
  widths <- plan$headers[[1L]]$fields$length[plan$fields[[1L]] + 1L]
  types <- parquet_types(plan$kinds, widths)
  conversions <- formats <- rep("", length(types))
  for (j in which(!vapply(plan$col_types, is.null, NA))) {
    spec <- plan$col_types[[j]]
    if (spec$type %in% c("text", "factor")) next
    types[j] <- parquet_types(spec_kind(spec), NA)
    conversions[j] <- spec$type
    formats[j] <- spec_format(spec, plan$types[j])
  }
  list(types = types, conversions = conversions, formats = formats)
}

# The values that did not fit their col_types in a written file, as
# convert_typed_columns() gives them for warn_col_problems(); NULL for none.
parquet_problems <- function(info, plan) {
  if (length(info$problem_columns) == 0L) return(NULL)
  at <- as.integer(info$problem_columns)
  data.frame(
    column = plan$names[at], row = info$problem_rows,
    expected = vapply(plan$col_types[at], type_label, ""),
    value = info$problem_values, count = info$problem_counts
  )
}

# The inputs as one Parquet dataset in the folder `output`, by the core
# (src/sinks/parquet_dataset.h): planned once from every header, each input
# then written (or skipped, unchanged) by a worker; a column that one input
# widened is widened in all, which are written again.
write_dataset <- function(input, output, col_select, chunk_size, overwrite, verify, encoding,
                          text, partition_by, workers, progress, call) {
  if (!is.character(output) || length(output) != 1L || is.na(output) || !nzchar(output)) {
    stop(argument_error("With `dataset = TRUE`, `output` must be one folder.", call))
  }
  if (!is.null(partition_by) && (!is.character(partition_by) || anyNA(partition_by))) {
    stop(argument_error(paste0(
      "`partition_by` must be partition keys (\"type\", \"uf\", \"year\", \"month\", ",
      "\"part\", or a column of the tables), character(0) for none, or NULL."
    ), call))
  }
  inputs <- expand_inputs(path.expand(input), "\\.dbc$")
  if (length(inputs) == 0L) stop(input_error(input[1L], "holds no .dbc file", call = call))
  for (path in inputs) {
    problem <- input_problem(path)
    if (!is.null(problem)) signal_from(problem, call)
  }
  col_select <- dataset_columns(inputs, col_select, encoding, call)
  planned <- .Call(
    native$qio_plan_dataset, native_path(inputs), native_path(path.expand(output)),
    enc2utf8(as.character(col_select)), !is.null(partition_by), as.character(partition_by),
    encoding, text, chunk_size, verify, overwrite
  )
  if (nzchar(planned$problem)) {
    signal_from(quarnelo_error(paste0("The dataset cannot be written: ", planned$problem, "."),
                               class = "quarnelo_dataset_error"), call)
  }
  for (w in planned$warnings) {
    w <- paste0(toupper(substr(w, 1L, 1L)), substring(w, 2L), ".")
    signal_from(quarnelo_warning(w, class = "quarnelo_type_warning"), call)
  }
  outputs <- planned$outputs
  sizes <- file.size(inputs)
  sizes[is.na(sizes)] <- 0
  repeat {
    bar <- progress_bar(progress, sum(sizes), "Writing Parquet", environment())
    report <- if (workers <= 1L) bar$report else NULL
    work <- function(i) {
      types <- NULL
      outcome <- capture_outcome({
        info <- .Call(native$qio_write_dataset_file, planned$plan, i - 1L, report)
        if (identical(info$kind, "invalid_text")) {
          stop(encoding_error(rawToChar(info$bad_text), "UTF-8", inputs[i]))
        }
        signal_outcome(info, inputs[i], outputs[i])
        types <- info$types
      })
      outcome$types <- types
      outcome
    }
    outcomes <- run_batch(length(inputs), work, workers, sizes, bar)
    widened <- FALSE
    for (outcome in outcomes) {
      if (!is.null(outcome$types) &&
          .Call(native$qio_widen_dataset, planned$plan, outcome$types)) {
        widened <- TRUE
      }
    }
    if (!widened) break
  }
  signal_outcomes(inputs, outcomes, call, "written")
  invisible(output)
}

# The Parquet types of columns of these kinds, from fields of these widths:
# integers that 9 digits hold are INT32, wider ones INT64.
parquet_types <- function(kinds, widths) {
  types <- c(text = "STRING", integer = "INT32", double = "DOUBLE", date = "DATE",
             logical = "BOOLEAN")[kinds]
  types[kinds == "integer" & !is.na(widths) & widths > 9] <- "INT64"
  unname(types)
}

# The names, in the files, of the columns that `col_select` chooses among
# those of all the inputs; NULL for all. A dataset keeps the files' names.
dataset_columns <- function(inputs, col_select, encoding, call) {
  if (is.null(col_select)) return(NULL)
  available <- unique(unlist(lapply(inputs, function(path) {
    header <- header_or_problem(path)
    if (inherits(header, "condition")) signal_from(header, call)
    column_names(header, encoding)
  })))
  chosen <- select_columns(available, col_select, call)
  check_dataset_types(attr(chosen, "col_types"), call)
  if (!identical(names(chosen), unname(chosen))) {
    stop(argument_error("With `dataset = TRUE`, columns keep their names: `col_select` cannot rename them.",
                        call))
  }
  unname(chosen)
}

# A dataset's columns take their types from the fields as read_dbc() does,
# or as text: `col_types` may keep a column as stored text ("c"), as a
# factor's text ("f"), leave it out or keep the usual rules. Converted
# types are for single Parquet files.
check_dataset_types <- function(specs, call) {
  types <- vapply(specs, function(spec) if (is.null(spec)) "guess" else spec$type, "")
  if (any(!types %in% c("text", "factor", "guess"))) {
    stop(argument_error(paste0(
      "With `dataset = TRUE`, `col_types` can keep columns as text (\"c\", \"f\"), leave them ",
      "out (\"_\") or keep the usual types (\"?\"); for other types, write each file on its own ",
      "(`dataset = FALSE`)."
    ), call))
  }
}
