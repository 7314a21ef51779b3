test_that("the defaults in the usage lines call only functions that users can call", {
  exports <- getNamespaceExports("quarnelo")
  for (name in exports) {
    value <- getExportedValue("quarnelo", name)
    if (!is.function(value)) next
    for (default in Filter(is.call, formals(value))) {
      called <- as.character(default[[1L]])
      expect_true(called %in% exports || exists(called, baseenv()), info = paste(name, called))
    }
  }
  withr::local_options(quarnelo.progress = FALSE)
  expect_false(show_progress())
  withr::local_options(quarnelo.progress = TRUE)
  expect_true(show_progress())
})
