test_that("the catalogue is the same from MLSD, a Unix LIST and an MS-DOS LIST", {
  local_quick_network()
  flavours <- list(mlsd = character(), unix = "--no-mlsd", dos = c("--no-mlsd", "--dos"))
  catalogues <- lapply(flavours, function(flags) {
    server <- do.call(start_publisher, as.list(flags))
    found <- dbc_catalog("SIH", "RD", uf = c("AC", "SP"), year = 2023, month = 1:3,
                         base_url = server$ftp)
    found$url <- sub(server$ftp, "", found$url, fixed = TRUE)
    found
  })
  mlsd <- catalogues$mlsd
  expect_named(mlsd, c("system", "type", "uf", "year", "month", "part", "file", "url", "size",
                       "modified"))
  expect_equal(mlsd$file, c("RDAC2301.dbc", "RDAC2302.dbc", "RDAC2303.dbc", "RDSP2301.dbc"))
  expect_equal(mlsd$uf, c("AC", "AC", "AC", "SP"))
  expect_equal(mlsd$year, rep(2023L, 4))
  expect_equal(mlsd$month, c(1L, 2L, 3L, 1L))
  expect_equal(mlsd$part, rep(NA_character_, 4))
  expect_equal(mlsd$url[1], "SIHSUS/200801_/Dados/RDAC2301.dbc")
  expect_equal(mlsd$size, file.size(test_path("fixtures", "real", c(rep("LEIVMA16.dbc", 3),
                                                                     "LTANSE16.dbc"))))
  server_time <- as.POSIXct("2023-02-01 12:00:00", tz = "UTC")
  expect_equal(mlsd$modified, rep(server_time, 4))
  # MS-DOS listings give the minute; Unix ones only the day for older files.
  expect_equal(catalogues$dos, mlsd)
  expect_equal(catalogues$unix[names(mlsd) != "modified"], mlsd[names(mlsd) != "modified"])
  expect_equal(catalogues$unix$modified, rep(as.POSIXct("2023-02-01", tz = "UTC"), 4))
})

test_that("names tell parts, years in four digits, and types of one folder apart", {
  local_quick_network()
  server <- start_publisher()
  withr::local_options(quarnelo.base_url = server$ftp)
  sia <- dbc_catalog("SIA", "PA")
  expect_equal(sia$file, c("PAAC2301a.dbc", "PAAC2301b.dbc", "PAAC2302.dbc"))
  expect_equal(sia$part, c("a", "b", NA))
  expect_equal(sia$month, c(1L, 1L, 2L))
  # RD and SP files share a folder; each type keeps its own.
  expect_equal(dbc_catalog("SIH", "SP")$file, "SPAC2301.dbc")
  sim <- dbc_catalog("SIM", year = 2019)
  expect_equal(sim$file, c("DOAC2019.dbc", "DOSE2019.dbc"))
  expect_equal(sim$year, c(2019L, 2019L))
  expect_equal(dbc_catalog("SINASC", uf = "AC")$file, "DNAC2005.DBC")
  # National files tell no state: a filter of states leaves them out.
  sinan <- dbc_catalog("SINAN", "LEIV")
  expect_equal(sinan$file, c("LEIVBR16.dbc", "LEIVAC15.dbc", "LEIVMA16.dbc"))
  expect_equal(sinan$uf, c(NA, "AC", "MA"))
  expect_equal(dbc_catalog("SINAN", "LEIV", uf = "MA")$file, "LEIVMA16.dbc")
  expect_equal(dbc_catalog("CNES", "ST")$url, paste0(server$ftp, "CNES/200508_/Dados/ST/STAC2301.dbc"))
})

test_that("the base URL comes from the argument, the option or the environment", {
  local_quick_network()
  server <- start_publisher()
  withr::local_envvar(QUARNELO_BASE_URL = server$ftp)
  expect_equal(nrow(dbc_catalog("SIM")), 2L)
  withr::local_options(quarnelo.base_url = "ftp://127.0.0.1:1/")
  expect_error(dbc_catalog("SIM"), class = "quarnelo_network_error")
  expect_equal(nrow(dbc_catalog("SIM", base_url = server$ftp)), 2L)
})

test_that("unknown systems and types, and folders the server lacks, are told", {
  local_quick_network()
  server <- start_publisher()
  withr::local_options(quarnelo.base_url = server$ftp)
  expect_error(dbc_catalog("SIX"), class = "quarnelo_argument_error", regexp = "SIH")
  expect_error(dbc_catalog("SIH", "XX"), class = "quarnelo_argument_error", regexp = "RD")
  expect_error(dbc_catalog("SIH", year = 2023.5), class = "quarnelo_argument_error")
  unlink(file.path(server$root, "SIM", "PRELIM"), recursive = TRUE)
  expect_warning(found <- dbc_catalog("SIM"), class = "quarnelo_catalog_warning",
                 regexp = "SIM/PRELIM/DORES/")
  expect_equal(nrow(found), 2L)
  expect_error(dbc_catalog("SIM", base_url = paste0(server$ftp, "elsewhere/")),
               class = "quarnelo_network_error", regexp = "is `base_url` right")
})

test_that("a table of systems of one's own teaches new files, and a malformed one is refused", {
  local_quick_network()
  server <- start_publisher()
  own <- withr::local_tempfile(fileext = ".csv")
  writeLines(c("system,type,folder,pattern", "MINE,X,SIHSUS/200801_/Dados/,RD{uf}23{mm}.dbc"), own)
  withr::local_options(quarnelo.systems = own, quarnelo.base_url = server$ftp)
  expect_equal(dbc_systems()$system, "MINE")
  expect_equal(nrow(dbc_catalog("MINE", month = 1)), 3L)  # AC, RJ and SP
  writeLines(c("system,type,folder,pattern", "MINE,X,A/,{uf}{zz}.dbc"), own)
  expect_error(dbc_catalog("MINE"), class = "quarnelo_argument_error", regexp = "\\{zz\\}")
})
