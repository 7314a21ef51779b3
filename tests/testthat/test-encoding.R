# A small table whose text and one column name are not ASCII, written with
# its UTF-8 bytes and with its code page 850 bytes, as ".dbc" files.
text_utf8 <- c("S\u00c3O JOS\u00c9", "A\u00c7A\u00cd", "plain", "\u00d1 \u00fc \u00f8")
name_utf8 <- "MUNIC\u00cdPIO"

encoded_table <- function(folder, encoding, text = text_utf8) {
  values <- lapply(text, function(x) charToRaw(iconv(x, "UTF-8", encoding)))
  fields <- make_fields(c(iconv(name_utf8, "UTF-8", encoding), "N"), c("C", "N"), c(12, 2))
  records <- lapply(seq_along(values), function(i) list(values[[i]], as.character(i)))
  write_table_dbc(folder, paste0(encoding, ".dbc"), fields, records)
}

test_that("encoding = \"auto\" returns text and names in UTF-8 from either encoding", {
  folder <- local_folder()
  for (encoding in c("UTF-8", "CP850")) {
    path <- encoded_table(folder, encoding)
    data <- read_dbc(path, progress = FALSE)
    expect_identical(names(data), c(name_utf8, "N"), info = encoding)
    expect_identical(data[[1]], text_utf8, info = encoding)
    expect_true(all(Encoding(data[[1]][-3]) == "UTF-8"))
    expect_identical(levels(read_dbc(path, as.is = FALSE, progress = FALSE)[[1]]),
                     sort(text_utf8, method = "radix"), info = encoding)
  }
})

test_that("one value that is not UTF-8 turns the whole table to code page 850", {
  folder <- local_folder()
  fields <- make_fields(c("A", "B"), "C", c(4, 4))
  # The UTF-8 bytes of a capital A with tilde (C3 83) are also valid code
  # page 850 text; the lone 0xC7 in the last record (a capital A with tilde
  # in code page 850) is not UTF-8, and decides for every value.
  records <- c(rep(list(list(as.raw(c(0xC3, 0x83)), "x")), 3), list(list("y", as.raw(0xC7))))
  path <- write_table_dbc(folder, "mixed.dbc", fields, records)
  data <- read_dbc(path, progress = FALSE)
  expect_identical(data$A, c(rep("\u251c\u00e2", 3), "y"))
  expect_identical(data$B, c("x", "x", "x", "\u00c3"))
  # The choice holds for the whole table also when the value lies in a field
  # that is not read.
  expect_identical(read_dbc(path, col_select = "A", progress = FALSE)$A, data$A)
})

test_that("names that are also valid UTF-8 follow the text's code page 850", {
  folder <- local_folder()
  # The name's bytes C3 83 read as UTF-8 too; the text's lone 0xC7, after
  # ASCII text, settles code page 850 with no new start of the reading.
  fields <- make_fields(c(rawToChar(as.raw(c(0x41, 0xC3, 0x83))), "B"), "C", c(4, 4))
  records <- c(rep(list(list("a", "x")), 3), list(list("y", as.raw(0xC7))))
  path <- write_table_dbc(folder, "names.dbc", fields, records)
  expected <- read_dbc(path, encoding = "cp850", progress = FALSE)
  expect_identical(names(expected), c("A\u251c\u00e2", "B"))
  expect_identical(read_dbc(path, progress = FALSE), expected)
  chunks <- list()
  read_dbc_chunked(path, function(chunk, pos) chunks[[length(chunks) + 1L]] <<- chunk,
                   chunk_size = 2, progress = FALSE)
  expect_identical(names(chunks[[1]]), names(expected))
})

test_that("a UTF-8 character cut off at the end of a field counts as UTF-8 and is dropped", {
  folder <- local_folder()
  fields <- make_fields(c("NAME", "OTHER"), "C", c(5, 3))
  cut <- c(charToRaw("JOS"), as.raw(0xC3))           # "JOS" and half an accented letter
  records <- list(list(c(charToRaw("AB"), as.raw(c(0xC3, 0x89))), "\u00e7"),
                  list(c(cut, charToRaw("X")), "a"),  # not at the end: not UTF-8
                  list(c(charToRaw("ABCD"), as.raw(0xC3)), "b"))
  full <- write_table_dbc(folder, "cut.dbc", fields, records[c(1, 3)])
  expect_identical(read_dbc(full, progress = FALSE)$NAME, c("AB\u00c9", "ABCD"))
  broken <- write_table_dbc(folder, "broken.dbc", fields, records)
  expect_identical(read_dbc(broken, progress = FALSE)$NAME[1], "AB\u251c\u00eb")
})

test_that("a named encoding is used, and encoding = NULL keeps the bytes", {
  folder <- local_folder()
  cp850 <- encoded_table(folder, "CP850")
  utf8 <- encoded_table(folder, "UTF-8")
  for (name in c("CP850", "cp-850", "IBM850")) {
    expect_identical(read_dbc(cp850, encoding = name, progress = FALSE)[[1]], text_utf8)
  }
  expect_identical(read_dbc(utf8, encoding = "UTF-8", progress = FALSE)[[1]], text_utf8)
  expect_identical(read_dbc(utf8, encoding = "CP850", progress = FALSE)[[1]][1],
                   "S\u251c\u00e2O JOS\u251c\u00eb")
  latin1 <- encoded_table(folder, "latin1")
  expect_identical(read_dbc(latin1, encoding = "latin1", progress = FALSE)[[1]], text_utf8)
  # An encoding that the reader leaves to iconv().
  windows <- encoded_table(folder, "WINDOWS-1252")
  expect_identical(read_dbc(windows, encoding = "WINDOWS-1252", progress = FALSE)[[1]],
                   text_utf8)

  kept <- read_dbc(cp850, encoding = NULL, progress = FALSE)
  expect_identical(lapply(kept[[1]], charToRaw),
                   lapply(iconv(text_utf8, "UTF-8", "CP850"), charToRaw))
})

test_that("text that is not valid in the named encoding, or an unknown name, is an encoding error", {
  folder <- local_folder()
  cp850 <- encoded_table(folder, "CP850")
  error <- expect_error(read_dbc(cp850, encoding = "UTF-8"), class = "quarnelo_encoding_error")
  expect_match(conditionMessage(error), "not valid in the encoding \"UTF-8\"")
  expect_match(conditionMessage(error), cp850, fixed = TRUE)
  expect_error(read_dbc(cp850, encoding = "no-such-encoding"), "Unknown encoding",
               class = "quarnelo_encoding_error")
  expect_error(read_dbc(cp850, encoding = c("a", "b")), class = "quarnelo_argument_error")
})

test_that("the UTF-8 text of a real file is kept byte for byte and marked as UTF-8", {
  skip_if_not_installed("foreign")
  raw_data <- foreign::read.dbf(decompressed("LEIVMA16.dbc", local_folder()), as.is = TRUE)
  data <- read_dbc(fixture("LEIVMA16.dbc"), progress = FALSE)
  text <- names(which(vapply(data, is.character, NA)))
  for (column in text) {
    expect_identical(lapply(data[[column]], charToRaw), lapply(raw_data[[column]], charToRaw))
  }
  values <- unlist(data[text])
  wide <- values[!is.na(values) & grepl("[^ -~]", values)]
  expect_gt(length(wide), 0)
  expect_true(all(Encoding(wide) == "UTF-8"))
})
