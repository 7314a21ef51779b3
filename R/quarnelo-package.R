#' @keywords internal
#' @details
#' A ".dbc" file is a dBase (DBF) table whose header is stored as it is,
#' followed by the CRC-32 of the whole table and the rest of the table
#' compressed with the 'PKWARE' Data Compression Library "implode" method. The
#' Brazilian public health information systems (SIM, SINASC, SINAN, SIH and
#' others) publish their microdata in this form.
#'
#' * [read_dbc()] reads a ".dbc" file as a data frame, with its text in UTF-8;
#' * [dbc2dbf()] converts one or many ".dbc" files into ".dbf" files;
#' * [dbc_info()] describes the table from its header alone.
#'
#' Conversions check the stored CRC-32, recognise plain DBF tables published
#' under a ".dbc" name, and never leave a partial output. Errors have class
#' `quarnelo_error` and warnings class `quarnelo_warning`, each with a more
#' specific class.
"_PACKAGE"

#' @useDynLib quarnelo, .registration = TRUE
#' @useDynLib quarnelo_io
NULL
