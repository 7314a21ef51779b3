# Writes python/tests/expected_values.csv: for each column of each real
# fixture, what R's read_dbc() gives, as its class, its count of missing
# values, its first values and an MD5 of all its values in a canonical form
# (the Python tests build the same form). Run from the repository's root with
# the package installed:
#   Rscript python/tests/make_expected.R
library(quarnelo)

na_mark <- "\001"
canonical <- function(x) {
  out <- if (inherits(x, "Date")) {
    format(x, "%Y-%m-%d")
  } else if (is.logical(x)) {
    ifelse(x, "TRUE", "FALSE")
  } else if (is.integer(x)) {
    sprintf("%d", x)
  } else if (is.double(x)) {
    ifelse(is.infinite(x), ifelse(x > 0, "Inf", "-Inf"), sprintf("%.17g", x))
  } else {
    enc2utf8(as.character(x))
  }
  out[is.na(x)] <- na_mark
  out
}
digest <- function(values) {
  file <- tempfile()
  on.exit(unlink(file))
  writeBin(charToRaw(enc2utf8(paste(values, collapse = "\037"))), file)
  unname(tools::md5sum(file))
}

fixtures <- sort(list.files("tests/testthat/fixtures/real", pattern = "\\.dbc$",
                            ignore.case = TRUE, full.names = TRUE))
rows <- list()
for (path in fixtures) {
  data <- read_dbc(path)
  for (name in names(data)) {
    x <- data[[name]]
    values <- canonical(x)
    rows[[length(rows) + 1L]] <- data.frame(
      file = basename(path), column = name, class = class(x)[1L],
      missing = sum(is.na(x)), first = paste(utils::head(values[values != na_mark], 3L),
                                              collapse = "|"),
      md5 = digest(values), stringsAsFactors = FALSE
    )
  }
}
expected <- do.call(rbind, rows)
utils::write.csv(expected, "python/tests/expected_values.csv", row.names = FALSE,
                 fileEncoding = "UTF-8")
