# A table with one record per edge case of the values, in fields of every
# type.
edge_fields <- make_fields(
  c("TEXT", "INT4", "DEC12", "WIDE10", "FLOAT", "DATE", "FLAG"),
  c("C", "N", "N", "N", "F", "D", "L"),
  c(6, 4, 12, 10, 8, 8, 1),
  c(0, 0, 2, 0, 3, 0, 0)
)
edge_records <- list(
  list("  b  ", " 12", "  1.50", "1234567890", "1.25", "20160225", "T"),
  list("", "-5", "-0.25", "-12", "-0", "00000000", "F"),
  list(as.raw(c(0x41, 0, 0x42)), "+7", "", "", "", "", "t"),
  list(as.raw(c(0x20, 0, 0x42)), "", "1e300", "0012", "1e-3", "2016022 ", "f"),
  list("AB\tC", "abc", "inf", "x", "nan", "20161301", "Y"),
  list("a  b", "12ab", "nan", "*", "1 2", "20160230", "N"),
  list("x", "0x10", "1 2", "12.5", ".5", "19000101", "y"),
  list("y", "007", ".5", "-3", "+.5e1", " 2016022", "n"),
  list("z", "1.9", "abc", "2e9", "-inf", "abcdefgh", "?"),
  list("w", "-1.9", "- 3", "0", "0x1p3", "00010101", " "),
  list("v", "*", "12abc", "1", "1e5", "20000229", "1"),
  list("u", "nan", "0.1", "1", "7", "19000229", "x")
)
