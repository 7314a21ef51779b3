// Telling whether a path names a file that is already open.
#ifndef QUARNELO_CONVERT_SAME_FILE_H
#define QUARNELO_CONVERT_SAME_FILE_H

#include <cstdio>

namespace quarnelo {

// True when path names an existing file that is the very file open as stream:
// the same path, another spelling of it, or a hard or symbolic link to it.
// Opening such a path for writing would empty the open file.
bool names_open_file(const char* path, std::FILE* stream);

}  // namespace quarnelo

#endif
