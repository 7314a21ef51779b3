// What the publisher's file names say of a table: the system and file type,
// the state, the year, the month and the part of a month split in several
// files. The keys are named as the download catalogue's columns: type, uf,
// year, month, part.
//
//   TTUFYYMM[p].dbc  monthly files (SIH, SIA, CNES...): PASP2301a.dbc is type
//                    PA, uf SP, 2023, month 1, part a; RDSP2301.dbc has no part
//   TTUFYYYY.dbc     yearly files of SIM and SINASC (types DO, DN, and any
//                    name whose last four digits cannot be a year and a
//                    month): DOSP2019.dbc is DO, SP, 2019
//   AAAAUFYY.dbc     SINAN: a four-letter disease code, the state (BR for
//                    the whole country), the year: DENGBR19.dbc is DENG, BR,
//                    2019
//
// Two-digit years from 80 are 19YY, the others 20YY. Letters may be of any
// case (the part keeps its case); the extension is .dbc or .dbf, or none.
#ifndef QUARNELO_FILES_SOURCE_NAME_H
#define QUARNELO_FILES_SOURCE_NAME_H

#include <string>

namespace quarnelo {

struct SourceName {
  std::string type;  // upper case
  std::string uf;    // upper case
  int year = 0;
  int month = 0;     // 0 for a yearly file
  std::string part;  // empty when none
};

// Reads a file name (a path's directories are passed over); false when it
// follows none of the rules above or names no Brazilian state (nor BR).
bool parse_source_name(const std::string& path, SourceName* name);

}  // namespace quarnelo

#endif
