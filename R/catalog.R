#' List the publisher's files
#'
#' Lists the ".dbc" files that the publisher's server holds for a system
#' (SIH, SIA, SIM, SINASC, CNES, SINAN, ...) and some of its file types, as a
#' data frame that [dbc_download()] takes.
#'
#' Nothing is guessed: the folders of each system and file type, and the
#' pattern of their file names, come from the package's table of systems,
#' `system.file("extdata", "systems.csv", package = "quarnelo")` (columns
#' `system`, `type`, `folder`, `pattern`, `description`; see
#' `dbc_systems()`). The folders are listed (with MLSD where the server
#' offers it, otherwise LIST in the Unix or the MS-DOS form) and the names
#' that match a pattern are kept, with the state, year, month and part that
#' they tell. To teach the package new files, copy the table, add rows, and
#' name the copy in the option `quarnelo.systems`.
#'
#' A pattern is literal text (matched without regard to case) with fields:
#' `{type}` the file type, `{uf}` a state's two letters, `{yy}` or `{yyyy}`
#' the year, `{mm}` the month, and `{part}` one lowercase letter or none (the
#' parts a, b, c in which the publisher splits big months). `{type}` may also
#' stand in a folder.
#'
#' @param system The systems, such as `"SIH"` or `c("SIM", "SINASC")`.
#' @param type The file types, such as `"RD"` (hospital admissions) or
#'   `"PA"`; `NULL` for every type of the system.
#' @param uf States (two-letter codes such as `"SP"`); `NULL` for all. Files
#'   whose names tell no state (the national files of SINAN) are left out
#'   when states are given.
#' @param year,month Years (such as `2019:2023`) and months (`1:12`); `NULL`
#'   for all.
#' @param base_url The server and folder under which the table's folders
#'   are; `NULL` for the default:
#'   the option `quarnelo.base_url`, else the environment variable
#'   `QUARNELO_BASE_URL`, else the publisher's FTP server,
#'   `ftp://ftp.datasus.gov.br/dissemin/publicos/`.
#'
#' @return A data frame with one row per file: `system`, `type`, `uf`,
#'   `year`, `month`, `part` (`NA` where the name tells none), `file` (its
#'   name), `url`, `size` (bytes) and `modified` (as the server gives it, a
#'   date-time in UTC).
#'
#' @section Errors:
#' An unknown system or type is an error of class `quarnelo_argument_error`.
#' A folder that cannot be listed (the server cannot be reached, refuses,
#' stops answering) is an error of class `quarnelo_network_error`, and so
#' is a server that has none of the folders; a folder that the server does
#' not have is left out with a warning of class `quarnelo_catalog_warning`.
#'
#' @seealso [dbc_download()] to fetch the files, [read_dbc()] to read them.
#' @export
#' @examples
#' head(dbc_systems())
#' \dontrun{
#' admissions <- dbc_catalog("SIH", "RD", uf = c("SP", "RJ"), year = 2019:2023)
#' dbc_catalog("SIH", "RD", uf = "AC", year = 2023) |> dbc_download("data/") |> read_dbc()
#' }
dbc_catalog <- function(system, type = NULL, uf = NULL, year = NULL, month = NULL,
                        base_url = NULL) {
  call <- sys.call()
  if (is.null(base_url)) base_url <- default_base_url()
  check_words(system, "system", call, allow_null = FALSE)
  check_words(type, "type", call)
  check_words(uf, "uf", call)
  year <- check_numbers(year, "year", 1900, 2100, call)
  month <- check_numbers(month, "month", 1, 12, call)
  check_url(base_url, call)
  found <- .Call(native$qio_catalog, systems_table_text(call), toupper(system),
                 if (is.null(type)) NULL else toupper(type),
                 if (is.null(uf)) NULL else toupper(uf), year, month, base_url,
                 transfer_options(4L, FALSE, TRUE), NULL)
  if (nzchar(found$problem)) stop(argument_error(paste0(capitalise(found$problem), "."), call))
  failures <- found$failures
  broken <- !failures$missing
  if (any(broken)) {
    stop(network_error(failures$folder[broken], failures$message[broken], call))
  }
  if (length(failures$folder) > 0L && length(failures$folder) == found$folders) {
    stop(quarnelo_error(
      sprintf("The server has none of the folders of %s under '%s'; is `base_url` right?",
              paste(toupper(system), collapse = ", "), base_url),
      class = "quarnelo_network_error", call = call, folders = failures$folder
    ))
  }
  if (any(failures$missing)) {
    signal_from(quarnelo_warning(
      sprintf("The server has no folder %s; it was left out.",
              paste0("'", failures$folder, "'", collapse = ", ")),
      class = "quarnelo_catalog_warning", folders = failures$folder
    ), call)
  }
  entries <- found$entries
  data.frame(
    system = entries$system,
    type = entries$type,
    uf = blank_as_na(entries$uf),
    year = as.integer(entries$year),
    month = as.integer(entries$month),
    part = blank_as_na(entries$part),
    file = entries$file,
    url = entries$url,
    size = entries$size,
    modified = as.POSIXct(entries$modified, origin = "1970-01-01", tz = "UTC"),
    stringsAsFactors = FALSE
  )
}

#' @rdname dbc_catalog
#' @return `dbc_systems()`: the table of systems, a data frame with columns
#'   `system`, `type`, `folder`, `pattern` and `description`.
#' @export
dbc_systems <- function() {
  call <- sys.call()
  table <- .Call(native$qio_systems_table, systems_table_text(call))
  if (nzchar(table$problem)) stop(systems_table_error(table$problem, call))
  as.data.frame(table$rows, stringsAsFactors = FALSE)
}

# The base URL by argument, option, environment variable or the publisher's.
default_base_url <- function() {
  from_option <- getOption("quarnelo.base_url")
  if (!is.null(from_option)) return(from_option)
  from_environment <- Sys.getenv("QUARNELO_BASE_URL")
  if (nzchar(from_environment)) return(from_environment)
  "ftp://ftp.datasus.gov.br/dissemin/publicos/"
}

# The text of the table of systems: the option quarnelo.systems, else the
# package's.
systems_table_text <- function(call) {
  path <- getOption("quarnelo.systems", system.file("extdata", "systems.csv",
                                                    package = "quarnelo"))
  if (!is.character(path) || length(path) != 1L || !file.exists(path)) {
    stop(systems_table_error(sprintf("the file '%s' does not exist", format(path)), call))
  }
  text <- paste(readLines(path, warn = FALSE, encoding = "UTF-8"), collapse = "\n")
  table <- .Call(native$qio_systems_table, text)
  if (nzchar(table$problem)) stop(systems_table_error(table$problem, call))
  text
}

systems_table_error <- function(problem, call) {
  quarnelo_error(sprintf("The table of systems is malformed: %s.", problem),
                 class = "quarnelo_argument_error", call = call)
}

# The settings of transfers: workers from the call, the rest from options,
# which tests and slow links may change.
transfer_options <- function(workers, overwrite, verify) {
  timeout <- getOption("quarnelo.timeout", 60)
  list(
    workers = as.double(workers),
    connect_timeout = as.double(timeout),
    stall_time = as.double(timeout),
    tries = as.double(getOption("quarnelo.tries", 5)),
    retry_pause = as.double(getOption("quarnelo.retry_pause", 2)),
    verify = verify,
    overwrite = overwrite
  )
}

# The folders that could not be listed, or the files that could not be
# fetched for a reason of the network.
network_error <- function(folders, reasons, call) {
  quarnelo_error(
    paste0("The server's folders could not be listed:\n",
           paste0("* ", folders, ": ", reasons, collapse = "\n")),
    class = "quarnelo_network_error", call = call, folders = folders
  )
}

check_words <- function(x, name, call, allow_null = TRUE) {
  if (is.null(x) && allow_null) return(invisible())
  if (!is.character(x) || length(x) == 0L || anyNA(x) || any(!nzchar(x))) {
    stop(argument_error(sprintf("`%s` must be a character vector%s.", name,
                                if (allow_null) " or NULL" else ""), call))
  }
}

check_numbers <- function(x, name, low, high, call) {
  if (is.null(x)) return(NULL)
  if (!is.numeric(x) || length(x) == 0L || anyNA(x) || any(x != round(x)) || any(x < low) ||
      any(x > high)) {
    stop(argument_error(sprintf("`%s` must be whole numbers from %d to %d, or NULL.", name,
                                low, high), call))
  }
  as.double(x)
}

check_url <- function(x, call) {
  if (!is.character(x) || length(x) != 1L || is.na(x) ||
      !grepl("^(ftp|ftps|http|https)://", x)) {
    stop(argument_error("`base_url` must be one ftp:// or http(s):// address.", call))
  }
}

blank_as_na <- function(x) {
  x[!nzchar(x)] <- NA_character_
  x
}

capitalise <- function(text) paste0(toupper(substr(text, 1L, 1L)), substring(text, 2L))
