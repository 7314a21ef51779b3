#' Download the publisher's files
#'
#' Fetches files, such as those that [dbc_catalog()] lists, into a folder:
#' several at a time, tried again when the network fails, resumed where they
#' were cut off, and checked before they are put in place.
#'
#' **Transfers.** FTP transfers are always binary; HTTP(S) serves mirrors. At
#' most `workers` connections are open at a time (the publisher's server
#' limits them). A transfer that fails for a passing reason (a connection
#' reset or refused, a server that stops sending, the FTP replies 421, 425,
#' 426) is tried again after a pause that doubles each time, and taken up
#' where it ended (FTP REST, HTTP Range); a file that the server does not
#' have (FTP 550, HTTP 404) is not tried again.
#'
#' **Checks.** Each file waits in the folder `.quarnelo-partial` inside
#' `dest` until it is complete, and is read whole there as [read_dbc()]
#' reads it, with its records and its CRC-32 (`verify = FALSE` skips this).
#' A file that holds no table (an HTML error page), is cut short or does not
#' match its CRC-32 is not put in place: it is fetched once more, and then
#' reported. Files are put in place as every output of the package is, never
#' replacing a file unasked.
#'
#' **A cache.** A file already in `dest` with the server's size, not older
#' than the server's copy and sound is not fetched again (status
#' `"cached"`). A file that differs from the server's (another size, or
#' changed on the server since) is replaced only with `overwrite = TRUE`,
#' and only once the new copy has passed its check.
#'
#' **Interrupts.** An interrupt stops every transfer at once; the partial
#' files stay in `.quarnelo-partial` and the next call resumes them.
#'
#' The settings of the network come from options: `quarnelo.timeout`
#' (seconds without data before a connection is given up, default 60),
#' `quarnelo.tries` (tries of a file, default 5) and `quarnelo.retry_pause`
#' (seconds before the second try, default 2).
#'
#' @param files A data frame with a column `url` (as [dbc_catalog()] gives,
#'   whose `size` and `modified` then spare a question to the server), or a
#'   character vector of URLs.
#' @param dest The folder to download into; it is made when missing.
#' @param workers The most transfers at a time.
#' @param overwrite Replace files in `dest` that differ from the server's?
#' @param verify Check each table before it is put in place, and each file
#'   already in `dest` before it counts as cached?
#' @param progress Show a progress bar, in bytes over all files? The default
#'   is `TRUE` in interactive sessions (see the option `quarnelo.progress`).
#'
#' @return The rows of `files` (a data frame with a column `url` for URLs)
#'   with the columns `path` (where the file is), `status` (`"downloaded"`,
#'   `"cached"` or `"failed"`), `bytes` (received by this call) and `message`
#'   (why a file failed, else `NA`). [read_dbc()] takes it, or its `path`.
#'
#' @section Errors:
#' When some files fail, the others are done first; then one error of class
#' `quarnelo_batch_error` lists every failure (a single file's own error when
#' only one was asked for), with the whole result in its element `result`.
#' Each failure is of class `quarnelo_download_error` and one of
#' `quarnelo_missing_error` (the server has no such file),
#' `quarnelo_damaged_error` (it failed its check twice),
#' `quarnelo_network_error` (the server could not be reached, refused, or
#' kept failing) and `quarnelo_output_error` (`dest` could not be written,
#' or holds a different file and `overwrite` is `FALSE`).
#'
#' @seealso [dbc_catalog()], [read_dbc()].
#' @export
#' @examples
#' \dontrun{
#' files <- dbc_catalog("SIM", "DO", uf = "AC", year = 2019:2021)
#' got <- dbc_download(files, "data/")
#' deaths <- read_dbc(got)
#' }
dbc_download <- function(files, dest, workers = 4, overwrite = FALSE, verify = TRUE,
                         progress = show_progress()) {
  call <- sys.call()
  rows <- download_rows(files, call)
  check_paths(dest, "dest", call)
  if (length(dest) != 1L) stop(argument_error("`dest` must be one folder.", call))
  workers <- check_workers(workers, call)
  check_flag(overwrite, "overwrite", call)
  check_flag(verify, "verify", call)
  check_progress(progress, call)
  dest <- path.expand(dest)
  if (!dir.exists(dest) && !dir.create(dest, recursive = TRUE, showWarnings = FALSE)) {
    stop(output_error(dest, "cannot be made as a folder"))
  }
  file_names <- if (is.character(rows$file)) rows$file else url_file_names(rows$url)
  unnamed <- !nzchar(file_names)
  if (any(unnamed)) {
    stop(argument_error(sprintf("These URLs name folders, not files: %s.",
                                paste0("'", rows$url[unnamed], "'", collapse = ", ")), call))
  }
  paths <- file.path(dest, file_names)
  sizes <- if (is.numeric(rows$size)) as.double(rows$size) else rep(NA_real_, nrow(rows))
  times <- if (inherits(rows$modified, "POSIXct")) {
    as.double(rows$modified)
  } else {
    rep(NA_real_, nrow(rows))
  }
  bar <- download_bar(progress, environment())
  done <- .Call(native$qio_download, enc2native(rows$url), native_path(paths), sizes, times,
                transfer_options(workers, overwrite, verify), bar)
  rows$path <- paths
  rows$status <- done$status
  rows$bytes <- done$bytes
  rows$message <- ifelse(nzchar(done$message), done$message, NA_character_)
  failed <- done$status == "failed"
  if (any(failed)) {
    conditions <- lapply(which(failed), function(i) {
      download_error(rows$url[i], paths[i], done$kind[i], done$message[i])
    })
    error <- if (nrow(rows) == 1L) {
      conditions[[1L]]
    } else {
      batch_error(rows$url[failed], conditions, nrow(rows), verb = "downloaded")
    }
    error$result <- rows
    signal_from(error, call)
  }
  rows
}

# The rows to fetch: a data frame with `url`, or URLs.
download_rows <- function(files, call) {
  if (is.data.frame(files)) {
    if (!is.character(files$url) || anyNA(files$url)) {
      stop(argument_error("`files` must have a column `url` of text, as dbc_catalog() gives.",
                          call))
    }
    check_urls(files$url, call)
    return(files)
  }
  if (!is.character(files) || length(files) == 0L || anyNA(files)) {
    stop(argument_error("`files` must be a data frame from dbc_catalog() or URLs.", call))
  }
  rows <- data.frame(url = files, stringsAsFactors = FALSE)
  check_urls(rows$url, call)
  rows
}

check_urls <- function(urls, call) {
  bad <- !grepl("^(ftp|ftps|http|https)://", urls)
  if (any(bad)) {
    stop(argument_error(sprintf("These are not ftp://, http:// or https:// addresses: %s.",
                                paste0("'", urls[bad], "'", collapse = ", ")), call))
  }
}

url_file_names <- function(urls) {
  sub("^.*/", "", sub("[?#].*$", "", urls))
}

download_error <- function(url, path, kind, message) {
  class <- switch(kind,
    missing = "quarnelo_missing_error",
    unsound = "quarnelo_damaged_error",
    exists = , output = "quarnelo_output_error",
    "quarnelo_network_error"
  )
  quarnelo_error(sprintf("'%s' %s.", url, message),
                 class = c(class, "quarnelo_download_error"),
                 file = url, path = path, kind = kind)
}

# A function(done, total) for the native code that draws a progress bar in
# bytes once the total is known; NULL when no bar is wanted.
download_bar <- function(show, envir) {
  if (!isTRUE(show)) return(NULL)
  bar <- NULL
  ended <- FALSE
  function(done, total) {
    if (ended) return(invisible())
    if (is.null(bar) && is.finite(total) && total > 0) {
      bar <<- progress_bar(TRUE, total, "Downloading", envir)
    }
    if (!is.null(bar)) {
      bar$report(done)
      # cli ends a bar that reaches its total.
      ended <<- done >= total
    }
    invisible()
  }
}

# The paths of what dbc_download() returned, for the readers: its data
# frame, or anything else as it is.
downloaded_paths <- function(file) {
  if (is.data.frame(file) && is.character(file$path)) return(file$path)
  file
}
