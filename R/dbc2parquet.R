#' Convert .dbc files into Parquet files
#'
#' Writes each ".dbc" file as a Parquet file, the format that DuckDB, Arrow,
#' Spark and Polars read, chunk by chunk so that memory stays that of one
#' chunk whatever the size of the table. Columns keep their types: integers,
#' doubles, dates, logicals and text in UTF-8 (as [read_dbc()] reads them; the
#' types and the encoding are settled for the whole table first, see
#' [read_dbc_chunked()]). Each chunk becomes a row group. Writing needs the
#' package 'nanoparquet'.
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
#' @param chunk_size The number of records written at a time (a row group).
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
                        workers = 1, progress = show_progress(), recursive = FALSE,
                        col_types = NULL) {
  call <- sys.call()
  col_select <- with_col_types(defuse_selection(rlang::enquo(col_select)), col_types, call)
  check_paths(input, "input", call)
  check_count(chunk_size, "chunk_size", call, minimum = 1)
  if (!is.finite(chunk_size)) stop(argument_error("`chunk_size` must be finite.", call))
  check_flag(overwrite, "overwrite", call)
  check_flag(verify, "verify", call)
  check_flag(text, "text", call)
  workers <- check_workers(workers, call)
  check_progress(progress, call)
  resolved <- resolve_encoding(encoding, call)
  if (!has_nanoparquet()) stop(dependency_error("nanoparquet", "to write Parquet files"))
  files <- batch_files(input, output, ".dbc", ".parquet", call, recursive)
  convert_batch(files$inputs, files$outputs, overwrite, workers, progress, call, "Writing Parquet",
                function(input, output, report) {
                  write_parquet_file(input, output, col_select, chunk_size, overwrite, verify,
                                     resolved, text, report)
                })
}

# Whether nanoparquet can be used; a function of its own so that tests can
# stand in for a machine without it.
has_nanoparquet <- function() requireNamespace("nanoparquet", quietly = TRUE)

# Each chunk is written by nanoparquet as a Parquet file of its own, in the
# scratch folder; the parts are then joined into one file natively, their
# column data copied as it is and the footer made anew. (Appending to one
# file with nanoparquet reads the whole file at every chunk.)
write_parquet_file <- function(input, output, col_select, chunk_size, overwrite, verify,
                               encoding, text, report) {
  scratch <- make_scratch(dirname(output), output)
  on.exit(remove_scratch(scratch), add = TRUE)
  options <- nanoparquet::parquet_options(num_rows_per_row_group = as.integer(chunk_size))
  plan <- NULL
  parts <- character()
  write_part <- function(data) {
    attr(data, "data_types") <- NULL
    part <- file.path(scratch, sprintf("part-%06d.parquet", length(parts) + 1L))
    nanoparquet::write_parquet(data, part, schema = parquet_schema_of(names(data), plan$kinds),
                               options = options)
    parts[length(parts) + 1L] <<- part
    TRUE
  }
  read_chunks(input, col_select, text, encoding, verify, chunk_size, Inf, TRUE,
              function(data, first) write_part(data), report, NULL,
              on_plan = function(p) plan <<- result_plan(p))
  if (length(parts) == 0L) {
    write_part(build_table(lapply(plan$kinds, empty_column), vector("list", length(plan$kinds)),
                           plan, TRUE, input))
  }
  target <- file.path(scratch, "table.parquet")
  joined <- .Call(native$qio_splice_parquet, enc2native(parts), enc2native(target))
  if (!joined$ok) {
    stop(if (joined$write_failed) write_error(output, joined$problem) else
      compression_error(input, joined$problem))
  }
  failure <- publish(target, output, overwrite)
  if (!is.null(failure)) stop(failure)
  invisible(TRUE)
}

# The Parquet schema of columns of these kinds: every column may hold missing
# values, whether or not the first chunk has any.
parquet_schema_of <- function(names, kinds) {
  types <- c(text = "STRING", integer = "INT32", double = "DOUBLE", date = "DATE",
             logical = "BOOLEAN")[kinds]
  schema <- do.call(nanoparquet::parquet_schema, stats::setNames(as.list(types), names))
  schema$repetition_type <- "OPTIONAL"
  schema
}

empty_column <- function(kind) {
  switch(kind,
    text = character(), integer = integer(), double = double(),
    date = structure(double(), class = "Date"), logical = logical()
  )
}
