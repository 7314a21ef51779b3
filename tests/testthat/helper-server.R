# A stand-in for the publisher's server (servers/publisher_server.py) on
# 127.0.0.1, started by a test and stopped with it: FTP, and HTTP with
# Range, over a tree laid out like the publisher's from the real fixtures.

# A Python 3 that has pyftpdlib, or "".
server_python <- local({
  found <- NULL
  function() {
    if (!is.null(found)) return(found)
    candidates <- unique(c(Sys.which("python3"), "/usr/bin/python3"))
    found <<- ""
    for (candidate in candidates[nzchar(candidates) & file.exists(candidates)]) {
      status <- suppressWarnings(system2(candidate, c("-c", shQuote("import pyftpdlib")),
                                         stdout = FALSE, stderr = FALSE))
      if (identical(status, 0L)) {
        found <<- candidate
        break
      }
    }
    found
  }
})

skip_without_server <- function() {
  if (!nzchar(server_python())) {
    skip("python3-pyftpdlib is not installed: the download tests need a local FTP server")
  }
}

# Starts the server with fault options (see the script) and returns list(ftp,
# http, root, log): base URLs, the tree it serves, and its log. The server
# ends when the calling test does (its standard input is closed).
start_publisher <- function(..., env = parent.frame()) {
  skip_without_server()
  work <- withr::local_tempdir(.local_envir = env)
  root <- file.path(work, "root")
  dir.create(root)
  out <- file.path(work, "out")
  log <- file.path(work, "log")
  file.create(log)
  command <- paste(
    shQuote(server_python()), shQuote(test_path("servers", "publisher_server.py")),
    "--root", shQuote(root), "--fixtures", shQuote(test_path("fixtures", "real")),
    "--systems", shQuote(system.file("extdata", "systems.csv", package = "quarnelo")),
    "--log", shQuote(log), "--http", ...,
    ">", shQuote(out), "2>", shQuote(file.path(work, "err"))
  )
  input <- pipe(command, open = "w")
  withr::defer(close(input), envir = env)
  deadline <- Sys.time() + 30
  repeat {
    lines <- if (file.exists(out)) readLines(out, warn = FALSE) else character()
    if ("ready" %in% lines) break
    if (Sys.time() > deadline) {
      stop("the test server did not start: ",
           paste(readLines(file.path(work, "err"), warn = FALSE), collapse = "\n"))
    }
    Sys.sleep(0.05)
  }
  port <- function(kind) sub(paste0("^", kind, " "), "", grep(paste0("^", kind, " "), lines, value = TRUE))
  list(
    ftp = sprintf("ftp://127.0.0.1:%s/", port("ftp")),
    http = sprintf("http://127.0.0.1:%s/", port("http")),
    root = root,
    log = log
  )
}

server_log <- function(server) readLines(server$log, warn = FALSE)

# The RETR commands of the log, with their type and restart offset.
retrievals <- function(server) {
  lines <- grep(" RETR-BEGIN ", server_log(server), value = TRUE)
  data.frame(
    file = basename(sub("^\\d+ RETR-BEGIN (.*) type=.*$", "\\1", lines)),
    type = sub("^.* type=(\\w+) .*$", "\\1", lines),
    rest = as.numeric(sub("^.* rest=(\\d+)$", "\\1", lines)),
    stringsAsFactors = FALSE
  )
}

# Short pauses before tries again, and a timeout long enough that no
# sound transfer on a loaded machine reaches it (tests of stalls set their
# own).
local_quick_network <- function(timeout = 10, env = parent.frame()) {
  withr::local_options(quarnelo.timeout = timeout, quarnelo.retry_pause = 0.05,
                       quarnelo.progress = FALSE, .local_envir = env)
}

fixture_bytes <- function(name) {
  path <- test_path("fixtures", "real", name)
  readBin(path, "raw", file.size(path))
}

file_bytes <- function(path) readBin(path, "raw", file.size(path))
