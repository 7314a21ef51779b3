#' Convert .dbc files into .dbf files
#'
#' Decompresses each ".dbc" file into an ordinary ".dbf" (dBase) table that any
#' DBF reader can open. The work is done by the package's native converter.
#'
#' **Safe outputs.** Each conversion is written into a private scratch folder
#' made beside its output and moved into place only once it is complete and
#' checked, so that a failure or an interrupt never leaves a partial file and
#' never touches an existing output. An existing output is replaced only with
#' `overwrite = TRUE` (keeping its permissions), also when another process
#' writes the same name meanwhile. An output that is one of the inputs of the
#' call, under any name (links, or another case of the name on a volume that
#' ignores case), is refused before anything is written. See
#' [stale_scratch()] for what a killed process leaves behind.
#'
#' **Integrity.** A ".dbc" file stores the CRC-32 of its decompressed table.
#' With `verify = TRUE` the converted table is checked against it; a stored
#' value of 0 means that the file has none. Whatever `verify` says, a table
#' that decodes to more or less than its header declares is refused. A file
#' damaged by a download in text mode is repaired when the check value
#' confirms it (see [read_dbc()]).
#'
#' **Plain DBF input.** Some files published under a ".dbc" name are plain DBF
#' tables (their size is exactly that of the header and the records, with or
#' without an end byte). They are copied as they are, with a warning of class
#' `quarnelo_plain_dbf_warning`.
#'
#' **Many files.** `input` may hold folders, which stand for their ".dbc"
#' files (any case of the extension, in the order of their names; with
#' `recursive = TRUE` those of their subfolders too), and paths with
#' wildcards (`"LEIV*.dbc"`), which stand for the files they match. `output`
#' may be one folder, which receives one ".dbf" file per input: a folder that
#' exists, a name that ends in "/", or the one output of several inputs; it
#' is made when missing, with its parents, and an input found in a subfolder
#' goes into the same subfolder of it. Every
#' file that can be converted is converted, in `workers` parallel processes
#' where the platform allows it (forked processes on Unix; one at a time
#' elsewhere, with a message); if some fail, one error of class
#' `quarnelo_batch_error` then lists each failed input with its reason, and
#' the outputs that succeeded stay in place. Its fields `failures` (a data
#' frame of inputs and reasons) and `conditions` (the individual errors) allow
#' handling them in code.
#'
#' @param input Paths of the ".dbc" files, or of folders of them.
#' @param output Paths of the ".dbf" files to write, one for each input, or one
#'   folder for all of them. By default each input's name with its extension
#'   replaced by ".dbf".
#' @param overwrite Replace outputs that already exist?
#' @param verify Check each table against the check value stored in its file?
#' @param workers The number of files converted at the same time, in forked
#'   processes; or a cluster from [parallel::makeCluster()], on this host or
#'   others; or `"mirai"` for the daemons set with `mirai::daemons()`. See
#'   "Work over many processes and hosts".
#' @param progress Show a progress bar for long work? See [read_dbc()].
#' @param recursive Look for files in the subfolders of folders too? In an
#'   output folder, the outputs then go into the same subfolders.
#'
#' @return The output paths, invisibly.
#'
#' @section Work over many processes and hosts:
#' With a cluster (a PSOCK cluster over several hosts, an MPI allocation, a
#' cluster of `mirai` daemons) or `workers = "mirai"`, each process of the
#' engine converts whole files and publishes them as a conversion here does,
#' through a scratch folder beside each output. Each process must have this
#' package installed, in the same version, and see the inputs and outputs
#' under the same paths (a shared file system); relative paths are taken in
#' the caller's working folder. Warnings and failures come back to the
#' caller as with local work. An interrupt of the caller stops the work: the
#' processes find a stop mark beside the outputs before each file and while
#' they read, and the caller waits until they have ended their work under
#' way (a native conversion into ".dbf" ends its file first), so that the
#' cluster stays usable.
#'
#' @section Errors:
#' All errors have class `quarnelo_error` and a more specific class. With a
#' single input its own error is signalled, with several inputs one
#' `quarnelo_batch_error` that holds them.
#' * `quarnelo_input_error`: an input does not exist, cannot be read, or is
#'   not a regular file;
#' * `quarnelo_output_error`: an output exists and `overwrite` is `FALSE`, is a
#'   folder, is an input of the call, lies in a folder that does not exist or
#'   cannot be written, or could not be written (a full disk);
#' * `quarnelo_header_error`: an input is not a ".dbc" file at all;
#' * `quarnelo_incomplete_error`, `quarnelo_damaged_error`,
#'   `quarnelo_checksum_error`: an input is incomplete or damaged.
#'
#' @seealso [read_dbc()] to read a ".dbc" file as a data frame, [dbc_info()]
#'   to look at its header, [dbc2parquet()].
#' @export
#' @examples
#' dbc <- system.file("extdata", "LTANSE16.dbc", package = "quarnelo")
#' dbf <- dbc2dbf(dbc, file.path(tempdir(), "LTANSE16.dbf"), overwrite = TRUE)
#' file.size(dbf)
#' nrow(read_dbf(dbf))
#' unlink(dbf)
dbc2dbf <- function(input, output = NULL, overwrite = FALSE, verify = TRUE, workers = 1,
                    progress = show_progress(), recursive = FALSE) {
  call <- sys.call()
  check_paths(input, "input", call)
  check_flag(overwrite, "overwrite", call)
  check_flag(verify, "verify", call)
  workers <- check_workers(workers, call)
  check_progress(progress, call)
  files <- batch_files(input, output, ".dbc", ".dbf", call, recursive)
  convert_batch(files$inputs, files$outputs, overwrite, workers, progress, call, "Converting",
                function(input, output, report) {
                  convert_to_dbf(input, output, overwrite, verify, report)
                })
}

# One conversion by the table job: the table streamed once, with its size
# bounds and CRC-32, into a scratch folder beside the output, repaired when
# text-mode damage shows, then published.
convert_to_dbf <- function(input, output, overwrite, verify, report = NULL) {
  outcome <- convert_table(input, output, overwrite, verify, report)
  signal_outcome(outcome, input, output)
  invisible(TRUE)
}

convert_table <- function(input, output, overwrite, verify, report) {
  .Call(native$qio_convert, native_path(input), native_path(output), verify, overwrite, report)
}
