library(testthat)
library(quarnelo)

test_check("quarnelo")
