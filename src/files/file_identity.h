// What a path names, told by the file system rather than by the name: two
// paths name the same file when they lead to the same device and inode (on
// Windows, the same volume serial number and file index), whatever their
// spelling, case, links or the case sensitivity of the volume.
#ifndef QUARNELO_FILES_FILE_IDENTITY_H
#define QUARNELO_FILES_FILE_IDENTITY_H

#include <cstdint>

namespace quarnelo {

enum class FileKind {
  missing,   // nothing there (a dangling symbolic link included)
  regular,
  folder,
  fifo,      // a named pipe: reading it may block forever
  device,    // a character or block device
  socket,
  other,
  unknown,   // the path could not be examined (see error)
};

struct FileIdentity {
  FileKind kind = FileKind::unknown;
  uint64_t device = 0;  // device, or volume serial number
  uint64_t file = 0;    // inode, or file index
  int error = 0;        // errno when kind is unknown
};

// Examines `path` (a native path in the platform's encoding, following
// symbolic links).
FileIdentity identify_file(const char* path);

// Whether two identities are one existing file.
inline bool same_file(const FileIdentity& a, const FileIdentity& b) {
  return a.kind != FileKind::missing && a.kind != FileKind::unknown &&
         a.kind == b.kind && a.device == b.device && a.file == b.file;
}

}  // namespace quarnelo

#endif
