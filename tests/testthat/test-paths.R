# Paths as users give them: folders searched recursively, wildcards, output
# folders made when missing or named by a trailing "/".

# A folder with two subfolders of .dbc files and nothing at its top.
nested_folder <- function(env = parent.frame()) {
  folder <- local_folder(env)
  dir.create(file.path(folder, "SIM", "2019"), recursive = TRUE)
  dir.create(file.path(folder, "SINAN"))
  copy_to(fixture("LTANSE16.dbc"), file.path(folder, "SINAN"))
  copy_to(fixture("LEIVMA16.dbc"), file.path(folder, "SINAN"), "LEIVAC.DBC")
  copy_to(fixture("DOAC2019.dbc"), file.path(folder, "SIM", "2019"))
  folder
}

test_that("folders are searched in their subfolders with recursive = TRUE", {
  folder <- nested_folder()
  expect_error(read_dbc(folder, progress = FALSE), "holds no file",
               class = "quarnelo_input_error")
  data <- suppressWarnings(read_dbc(folder, recursive = TRUE, id = "file", progress = FALSE))
  expect_identical(unique(data$file), file.path(folder, c("SIM/2019/DOAC2019.dbc",
                                                          "SINAN/LEIVAC.DBC",
                                                          "SINAN/LTANSE16.dbc")))
  expect_identical(nrow(data), as.integer(4098 + 1031 + 2))
  # Into an output folder that does not exist, with the same subfolders.
  out <- file.path(local_folder(), "a", "b")
  written <- dbc2dbf(folder, out, recursive = TRUE, progress = FALSE)
  expect_identical(written, file.path(out, c("SIM/2019/DOAC2019.dbf", "SINAN/LEIVAC.dbf",
                                             "SINAN/LTANSE16.dbf")))
  expect_identical(read_dbf(written[3], progress = FALSE),
                   read_dbc(fixture("LTANSE16.dbc"), progress = FALSE))
  expect_error(read_dbc(folder, recursive = NA), class = "quarnelo_argument_error")
})

test_that("paths with wildcards stand for the files they match, or are an error", {
  folder <- nested_folder()
  data <- read_dbc(file.path(folder, "SINAN", "LTA*.dbc"), id = "file", progress = FALSE)
  expect_identical(unique(data$file), file.path(folder, "SINAN", "LTANSE16.dbc"))
  both <- suppressWarnings(read_dbc(file.path(folder, "S*"), recursive = TRUE, progress = FALSE))
  expect_identical(nrow(both), as.integer(4098 + 1031 + 2))
  for (call in list(quote(read_dbc(file.path(folder, "SINAN", "NONE*.dbc"))),
                    quote(dbc2dbf(file.path(folder, "*", "NONE?.dbc"))))) {
    error <- expect_error(eval(call), "matches no file", class = "quarnelo_input_error")
    expect_match(error$file, "NONE")
  }
})

test_that("one output named as a folder is a folder, made when missing", {
  folder <- local_folder()
  input <- fixture("LTANSE16.dbc")
  cases <- list(
    list(output = file.path(folder, "new/"), file = file.path(folder, "new", "LTANSE16.dbf")),
    list(output = file.path(folder, "new"), file = file.path(folder, "new", "LTANSE16.dbf")),
    list(output = file.path(folder, "plain"), file = file.path(folder, "plain"))
  )
  for (case in cases) {
    expect_identical(dbc2dbf(input, case$output, overwrite = TRUE, progress = FALSE), case$file)
    expect_true(file.exists(case$file) && !dir.exists(case$file))
  }
  # Several inputs and one output: a folder.
  inputs <- c(input, fixture("LEIVMA16.dbc"))
  expect_identical(dbc2dbf(inputs, file.path(folder, "x", "y"), progress = FALSE),
                   file.path(folder, "x", "y", c("LTANSE16.dbf", "LEIVMA16.dbf")))
  skip_if_not_installed("nanoparquet")
  expect_identical(dbc2parquet(input, file.path(folder, "pq/"), progress = FALSE),
                   file.path(folder, "pq", "LTANSE16.parquet"))
})

test_that("dbc_repair() repairs the damaged files of a folder and leaves the others", {
  folder <- local_folder()
  dir.create(file.path(folder, "sub"))
  write_bytes(text_mode_damage(read_bytes(fixture("LEIVMA16.dbc"))),
              file.path(folder, "sub", "LEIVMA16.dbc"))
  copy_to(fixture("LTANSE16.dbc"), folder)
  out <- file.path(local_folder(), "repaired")
  expect_identical(dbc_repair(folder, out, progress = FALSE), character())
  repaired <- dbc_repair(folder, out, recursive = TRUE, progress = FALSE)
  expect_identical(repaired, file.path(out, "sub", "LEIVMA16.dbc"))
  expect_identical(read_bytes(repaired), read_bytes(fixture("LEIVMA16.dbc")))
  # A file named as an input is still an error when it shows no damage.
  expect_error(dbc_repair(file.path(folder, "LTANSE16.dbc"), out), class = "quarnelo_repair_error")
})
