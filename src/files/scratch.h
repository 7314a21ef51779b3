// Private scratch space beside an output: a fresh folder, made with one
// atomic mkdir that fails when the name exists (a symbolic link planted
// there included), readable and writable by its owner alone. Conversions are
// written inside it, where no other user can plant or swap a file, and
// published from it by publish_file(). Folders are named
// "quarnelo-scratch-XXXXXX", so that one left behind by a process that was
// killed can be found and removed.
#ifndef QUARNELO_FILES_SCRATCH_H
#define QUARNELO_FILES_SCRATCH_H

#include <string>
#include <vector>

namespace quarnelo {

constexpr const char* SCRATCH_PREFIX = "quarnelo-scratch-";

// Makes a scratch folder in `folder` (a native path) and stores its path in
// *made. Returns 0, or the errno of the failure.
int make_scratch_folder(const std::string& folder, std::string* made);

// Removes a scratch folder and the files in it (not recursively: it holds
// only files). Returns 0 or an errno.
int remove_scratch_folder(const std::string& path);

// The names of the entries of a folder, without "." and ".."; empty when it
// cannot be read.
std::vector<std::string> folder_entries(const std::string& folder);

}  // namespace quarnelo

#endif
