# A small table whose text and one column name are not ASCII, written as its
# UTF-8 bytes and as its code page 850 bytes, each both as a ".dbc" file and
# as a plain DBF table.
text_utf8 <- c("S\u00c3O JOS\u00c9", "A\u00c7A\u00cd", "plain", "\u00d1 \u00fc \u00f8")
name_utf8 <- "MUNIC\u00cdPIO"

encoded_tables <- function(folder) {
  paths <- list()
  for (encoding in c("UTF-8", "CP850")) {
    table <- data.frame(x = iconv(text_utf8, "UTF-8", encoding), N = seq_along(text_utf8))
    names(table)[1] <- iconv(name_utf8, "UTF-8", encoding)
    dbf <- file.path(folder, paste0(encoding, ".dbf"))
    foreign::write.dbf(table, dbf)
    plain <- copy_to(dbf, folder, paste0(encoding, "-plain.dbc"))
    dbc <- write_dbc(dbf, file.path(folder, paste0(encoding, ".dbc")))
    paths[[encoding]] <- c(dbc = dbc, plain = plain)
  }
  paths
}

read_quietly <- function(...) {
  withCallingHandlers(read_dbc(...), quarnelo_plain_dbf_warning = function(w) {
    invokeRestart("muffleWarning")
  })
}

test_that("encoding = \"auto\" returns text and names in UTF-8 from either encoding", {
  tables <- encoded_tables(local_folder())
  for (encoding in names(tables)) {
    for (path in tables[[encoding]]) {
      data <- read_quietly(path)
      expect_identical(names(data), c(name_utf8, "N"), info = path)
      expect_identical(data[[1]], text_utf8, info = path)
      expect_true(all(Encoding(data[[1]][-3]) == "UTF-8"))
      expect_true(all(validUTF8(data[[1]])))
      factors <- read_quietly(path, as.is = FALSE)
      expect_identical(as.character(factors[[1]]), text_utf8, info = path)
    }
  }
})

test_that("a named encoding is used, and encoding = NULL keeps the bytes", {
  tables <- encoded_tables(local_folder())
  cp850 <- tables[["CP850"]][["dbc"]]
  utf8 <- tables[["UTF-8"]][["dbc"]]
  expect_identical(read_dbc(cp850, encoding = "CP850")[[1]], text_utf8)
  expect_identical(read_dbc(utf8, encoding = "UTF-8")[[1]], text_utf8)
  # The UTF-8 bytes read as code page 850 are other characters: capital A with
  # tilde is the two bytes C3 83, which code page 850 shows as a box-drawing
  # piece and a small a with circumflex.
  expect_identical(read_dbc(utf8, encoding = "CP850")[[1]][1], "S\u251c\u00e2O JOS\u251c\u00eb")

  kept <- read_dbc(cp850, encoding = NULL)
  expect_identical(lapply(kept[[1]], charToRaw),
                   lapply(iconv(text_utf8, "UTF-8", "CP850"), charToRaw))
  expect_identical(charToRaw(names(kept)[1]), charToRaw(iconv(name_utf8, "UTF-8", "CP850")))
})

test_that("text that is not valid in the named encoding, or an unknown name, is an encoding error", {
  tables <- encoded_tables(local_folder())
  expect_error(read_dbc(tables[["CP850"]][["dbc"]], encoding = "UTF-8"),
               "not valid in the encoding \"UTF-8\"", class = "quarnelo_encoding_error")
  expect_error(read_dbc(tables[["UTF-8"]][["dbc"]], encoding = "no-such-encoding"),
               "Unknown encoding", class = "quarnelo_encoding_error")
})

test_that("the UTF-8 bytes of a real file are marked as UTF-8", {
  folder <- local_folder()
  raw_data <- foreign::read.dbf(decompressed("LEIVMA16.dbc", folder), as.is = TRUE)
  data <- read_dbc(fixture("LEIVMA16.dbc"))
  text <- names(which(vapply(data, is.character, NA)))
  for (column in text) {
    expect_identical(lapply(data[[column]], charToRaw), lapply(raw_data[[column]], charToRaw))
  }
  values <- unlist(data[text])
  wide <- values[!is.na(values) & grepl("[^ -~]", values)]
  expect_gt(length(wide), 0)
  expect_true(all(Encoding(wide) == "UTF-8"))
})

test_that("bytes above 127 are found across chunks, with or without NUL bytes", {
  set.seed(42)
  path <- file.path(local_folder(), "bytes.bin")
  cases <- list(
    text = as.raw(sample(c(32:126, 128:255), 5000, replace = TRUE, prob = c(rep(10, 95), rep(1, 128)))),
    with_nul = as.raw(sample(0:255, 5000, replace = TRUE)),
    ascii = as.raw(sample(32:126, 5000, replace = TRUE))
  )
  for (name in names(cases)) {
    bytes <- cases[[name]]
    writeBin(bytes, path)
    for (from in c(0, 17)) {
      expected <- which(bytes[seq.int(from + 1, length(bytes))] > as.raw(127)) - 1
      for (chunk in c(64, 1000, 1e6)) {
        expect_equal(high_byte_offsets(path, from, length(bytes) - from, chunk), expected,
                     info = paste(name, from, chunk))
      }
    }
  }
})

# Large tables are first scanned for the cells that hold bytes above 127, and
# only those are recoded; small ones are recoded value by value. Both must
# give the same tables.
read_both_ways <- function(path, encoding, as.is = TRUE) {
  header <- read_fixed_header(path)
  cells <- wide_cells(path, header)
  expect_false(is.null(cells))
  scratch <- tempfile(fileext = ".dbf")
  on.exit(unlink(scratch))
  list(
    every = read_table(path, scratch, header, NULL, as.is, encoding, NULL),
    cells = read_table(path, scratch, header, cells, as.is, encoding, NULL)
  )
}

test_that("recoding only the cells with bytes above 127 gives the same table", {
  folder <- local_folder()
  tables <- encoded_tables(folder)
  cases <- list(
    list(path = file.path(folder, "UTF-8.dbf"), encodings = list("auto", "UTF-8", NULL)),
    list(path = file.path(folder, "CP850.dbf"), encodings = list("auto", "CP850", NULL)),
    list(path = decompressed("LEIVMA16.dbc", folder), encodings = list("auto"))
  )
  for (case in cases) {
    for (encoding in case$encodings) {
      for (as.is in c(TRUE, FALSE)) {
        both <- read_both_ways(case$path, encoding, as.is)
        expect_identical(both$cells, both$every, info = case$path)
        if (!is.null(encoding) && !grepl("LEIVMA16", case$path)) {
          expect_identical(as.character(both$cells[[1]]), text_utf8)
        }
      }
    }
  }
})

test_that("records padded beyond their fields are recoded", {
  # Seven padding bytes after the fields of each record, which read.dbf()
  # skips: the records' places follow the record length of the header.
  folder <- local_folder()
  text <- rep(text_utf8, 10)
  source <- file.path(folder, "source.dbf")
  foreign::write.dbf(data.frame(N = seq_along(text), x = iconv(text, "UTF-8", "CP850")), source)
  dbf <- read_bytes(source)
  h <- header_size_of(dbf)
  width <- as.integer(dbf[11]) + 256L * as.integer(dbf[12])
  body <- matrix(dbf[h + seq_len(length(text) * width)], nrow = width)
  padded <- c(dbf[seq_len(h)], rbind(body, matrix(charToRaw(" "), 7, length(text))), as.raw(0x1A))
  padded[11:12] <- as.raw(c((width + 7) %% 256, (width + 7) %/% 256))
  path <- file.path(folder, "padded.dbf")
  writeBin(padded, path)
  both <- read_both_ways(path, "auto")
  expect_identical(both$cells$x, text)
  expect_identical(both$every$x, text)
})

test_that("column names alone can tell that a table is in code page 850", {
  folder <- local_folder()
  table <- data.frame(x = c("plain", "text"))
  names(table) <- iconv(name_utf8, "UTF-8", "CP850")
  dbf <- file.path(folder, "names.dbf")
  foreign::write.dbf(table, dbf)
  dbc <- write_dbc(dbf, file.path(folder, "names.dbc"))
  data <- read_dbc(dbc)
  expect_identical(names(data), name_utf8)
  expect_identical(data[[1]], c("plain", "text"))
})
