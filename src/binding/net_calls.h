// The routines of the publisher's files (src/net): the table of systems, the
// catalogue and downloads. R code checks the arguments; these check only
// what would make them misbehave.
#ifndef QUARNELO_BINDING_NET_CALLS_H
#define QUARNELO_BINDING_NET_CALLS_H

#include "r_guard.h"

namespace quarnelo {

// The table of systems read from its text: list(problem, rows = list of
// columns). `problem` is empty when the table is sound.
SEXP read_systems_table(SEXP text);

// The catalogue of `systems` (each with the same `types` and filters), from
// the table's text: list(problem, folders (how many were listed), entries =
// list of columns, failures = list(folder, message, missing)).
SEXP catalog_files(SEXP table_text, SEXP systems, SEXP types, SEXP ufs, SEXP years,
                   SEXP months, SEXP base_url, SEXP options, SEXP progress);

// Downloads: list(status, kind, message, bytes, size), one element each per
// URL. `progress` is NULL or an R function(done, total) called about ten
// times a second.
SEXP download_urls(SEXP urls, SEXP paths, SEXP sizes, SEXP modified, SEXP options,
                   SEXP progress);

}  // namespace quarnelo

#endif
