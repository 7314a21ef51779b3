# The catalogue of local files: dbc_info() over a folder and dbc_verify(),
# over good and bad files alike.

# A folder of good and bad files: name -> what is wrong ("" for nothing).
mixed_folder <- function(env = parent.frame()) {
  folder <- local_folder(env)
  dir.create(file.path(folder, "sub"))
  bytes <- read_bytes(fixture("LEIVMA16.dbc"))
  copy_to(fixture("LEIVMA16.dbc"), folder)
  copy_to(fixture("LTANSE16.dbc"), file.path(folder, "sub"))
  writeLines("<!DOCTYPE html><html><body>Not found</body></html>", file.path(folder, "page.dbc"))
  write_bytes(bytes[seq_len(5000)], file.path(folder, "cut.dbc"))
  write_bytes(text_mode_damage(bytes), file.path(folder, "text.dbc"))
  flipped <- bytes
  flipped[3000] <- xor(flipped[3000], as.raw(0x40))
  write_bytes(flipped, file.path(folder, "flip.dbc"))
  folder
}

test_that("dbc_info() of a folder is a catalogue of its files, bad ones with NA", {
  folder <- mixed_folder()
  expect_warning(info <- dbc_info(folder, recursive = TRUE), "page.dbc",
                 class = "quarnelo_info_warning")
  expect_identical(basename(info$file), c("LEIVMA16.dbc", "cut.dbc", "flip.dbc", "page.dbc",
                                          "LTANSE16.dbc", "text.dbc"))
  one <- dbc_info(fixture("LTANSE16.dbc"))
  row <- info[basename(info$file) == "LTANSE16.dbc", ]
  expect_identical(row$records, one$records)
  expect_identical(row$record_length, one$record_length)
  expect_identical(row$fields, nrow(one$fields))
  expect_identical(row$check_value, one$check_value)
  expect_identical(row$last_update, one$last_update)
  expect_identical(row$size, file.size(fixture("LTANSE16.dbc")))
  page <- info[basename(info$file) == "page.dbc", ]
  expect_true(is.na(page$records) && is.na(page$format) && is.na(page$last_update))
  # Several files by name, and a pattern.
  both <- dbc_info(c(fixture("LTANSE16.dbc"), fixture("LEIVMA16.dbc")))
  expect_identical(both$records, c(2, 1031))
  expect_identical(dbc_info(file.path(folder, "L*.dbc"))$records, 1031)
})

test_that("dbc_verify() says of each file whether it is sound and what is wrong", {
  folder <- mixed_folder()
  plain <- dbc2dbf(fixture("LTANSE16.dbc"), file.path(folder, "plain.dbc"), progress = FALSE)
  expected <- data.frame(
    name = c("LEIVMA16.dbc", "cut.dbc", "flip.dbc", "page.dbc", "plain.dbc", "LTANSE16.dbc",
             "text.dbc"),
    ok = c(TRUE, FALSE, FALSE, FALSE, TRUE, TRUE, FALSE),
    checked = c(TRUE, FALSE, FALSE, FALSE, FALSE, TRUE, FALSE),
    repairable = c(FALSE, FALSE, FALSE, FALSE, FALSE, FALSE, TRUE),
    problem = c(NA, "is incomplete", "is damaged", "an HTML page", NA, NA, "text mode")
  )
  for (workers in c(1, 2)) {
    verified <- dbc_verify(folder, workers = workers, recursive = TRUE, progress = FALSE)
    expect_identical(basename(verified$file), expected$name)
    expect_identical(verified$ok, expected$ok)
    expect_identical(verified$checked, expected$checked)
    expect_identical(verified$repairable, expected$repairable)
    expect_identical(is.na(verified$problem), is.na(expected$problem))
    for (k in which(!is.na(expected$problem))) {
      expect_match(verified$problem[k], expected$problem[k], fixed = TRUE)
    }
    expect_identical(verified$records[1], 1031)
  }
  expect_error(dbc_verify(file.path(folder, "none*.dbc")), class = "quarnelo_input_error")
})
