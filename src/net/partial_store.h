// Where files being downloaded into a folder wait until they are complete
// and checked: the folder ".quarnelo-partial" inside the destination, made
// for its owner alone, and left in place between runs so that a later run
// resumes what an earlier one began. A partial file is named for the file,
// its URL and the identity the server gave it (size and modification time):
//   PASP2001a.dbc.<16 hex digits of the URL>-<16 of the identity>.part
// so that a file changed on the server starts afresh, and the partial files
// of its older identity are removed when it does.
#ifndef QUARNELO_NET_PARTIAL_STORE_H
#define QUARNELO_NET_PARTIAL_STORE_H

#include <cstdint>
#include <string>

namespace quarnelo {

constexpr const char* PARTIAL_FOLDER = ".quarnelo-partial";
constexpr const char* PARTIAL_SUFFIX = ".part";

// Makes (or finds) the partial area of `folder`; 0 or an errno. A name there
// that is not a folder of ours (a file, a symbolic link) is refused with
// EEXIST.
int open_partial_area(const std::string& folder, std::string* area);

// The partial file of a download into `area`.
std::string partial_path(const std::string& area, const std::string& file_name,
                         const std::string& url, uint64_t size, int64_t modified);

// Removes the other partial files of the same URL (older identities).
void remove_stale_partials(const std::string& area, const std::string& partial);

// The size and modification time (seconds since 1970) of a regular file;
// false when there is none or it is not regular.
bool regular_file_stat(const std::string& path, uint64_t* size, int64_t* modified);

// Sets a file's modification time; 0 or an errno.
int set_modified(const std::string& path, int64_t modified);

}  // namespace quarnelo

#endif
