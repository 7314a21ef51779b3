// Reading the folder listings that FTP servers send: MLSD, the machine
// format, and LIST, whose format the server chooses: the Unix "ls -l" form
// or the MS-DOS form of Microsoft's FTP service
//   -rw-r--r--   1 ftp  ftp   1234567 Jan 23 10:52 PASP2001a.dbc
//   01-23-20  10:52AM              1234567 PASP2001a.dbc
// Lines that are neither (totals, blank lines, the "." and ".." entries) are
// left out. The parsers take any bytes: a listing is data from the network.
#ifndef QUARNELO_NET_LISTING_H
#define QUARNELO_NET_LISTING_H

#include <cstdint>
#include <string>
#include <vector>

#include "remote_entry.h"

namespace quarnelo {

// The entries of an MLSD answer ("fact=value;...; name" per line).
std::vector<RemoteEntry> parse_mlsd(const std::string& text);

// The entries of a LIST answer, each line in the Unix or the MS-DOS form.
// `now` (seconds since 1970) places the dates of a Unix listing that leave
// out the year: in the twelve months up to a day after `now`.
std::vector<RemoteEntry> parse_list(const std::string& text, int64_t now);

// One line of either form; false when the line is neither.
bool parse_unix_line(const std::string& line, int64_t now, RemoteEntry* entry);
bool parse_dos_line(const std::string& line, RemoteEntry* entry);

// Seconds since 1970-01-01 of a valid UTC date and time; false when a part
// is out of range.
bool seconds_from_civil(int64_t year, int month, int day, int hour, int minute, int second,
                        int64_t* seconds);

}  // namespace quarnelo

#endif
