test_that("the module registers one .C routine of four arguments and nothing else", {
  routines <- getDLLRegisteredRoutines("quarnelo")
  expect_identical(names(routines$.C), "quarnelo_dbc2dbf")
  expect_identical(routines$.C[[1]]$numParameters, 4L)
  expect_length(routines$.Call, 0)
  expect_length(routines$.Fortran, 0)
  expect_length(routines$.External, 0)
})

test_that("exported names are not reachable from R", {
  folder <- local_folder()
  out <- file.path(folder, "out.dbf")
  for (name in c("dbc2dbf", "blast", "R_init_quarnelo")) {
    expect_error(
      .C(name, fixture("LTANSE16.dbc"), out, 0L, "", PACKAGE = "quarnelo"),
      sprintf("\"%s\" not available", name)
    )
  }
  expect_false(file.exists(out))
})

test_that("calls with another number of arguments are refused before the converter runs", {
  folder <- local_folder()
  out <- file.path(folder, "out.dbf")
  input <- fixture("LTANSE16.dbc")
  expect_error(
    .C("quarnelo_dbc2dbf", input, out, 0L, PACKAGE = "quarnelo"),
    "Incorrect number of arguments \\(3\\), expecting 4"
  )
  expect_error(
    .C("quarnelo_dbc2dbf", input, out, 0L, "", "", PACKAGE = "quarnelo"),
    "Incorrect number of arguments \\(5\\), expecting 4"
  )
  expect_false(file.exists(out))
})

# The statuses of the module's converter that these tests meet, by name.
converter_status <- c(ok = 0L, cannot_open_input = 1L)

test_that("a direct call returns the status and the message as elements 3 and 4", {
  folder <- local_folder()
  out <- file.path(folder, "out.dbf")
  ok <- .C("quarnelo_dbc2dbf", fixture("LTANSE16.dbc"), out, 0L, "",
           PACKAGE = "quarnelo")
  expect_identical(ok[[3]], converter_status[["ok"]])
  expect_identical(ok[[4]], "")
  expect_true(file.exists(out))

  missing <- file.path(folder, "missing.dbc")
  failed <- .C("quarnelo_dbc2dbf", missing, file.path(folder, "no.dbf"), 0L, "",
               PACKAGE = "quarnelo")
  expect_identical(failed[[3]], converter_status[["cannot_open_input"]])
  expect_identical(failed[[4]], "cannot open input .dbc file")
  expect_false(file.exists(file.path(folder, "no.dbf")))
})

test_that("the library quarnelo_io registers .Call routines only, and R finds them all", {
  routines <- getDLLRegisteredRoutines("quarnelo_io")
  expect_length(routines$.C, 0)
  expect_length(routines$.Fortran, 0)
  expect_length(routines$.External, 0)
  expect_setequal(names(routines$.Call), native_routines)
  expect_false(unclass(getLoadedDLLs()[["quarnelo_io"]])[["dynamicLookup"]])
})
