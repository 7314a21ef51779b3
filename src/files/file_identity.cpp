/*
 * Asks the system what a path names and returns its kind with a device and file number, the pair
 * that tells whether two paths lead to one file. An absent path is reported as a kind, while other
 * failures set only the error. The numbers are filled in only on success.
 */
#include "file_identity.h"

#include <cerrno>

#if defined(_WIN32)
#include <windows.h>
#else
#include <sys/stat.h>
#include <sys/types.h>
#endif

namespace quarnelo {

#if defined(_WIN32)

FileIdentity identify_file(const char* path) {
  FileIdentity identity;
  const DWORD attributes = GetFileAttributesA(path);
  if (attributes == INVALID_FILE_ATTRIBUTES) {
    const DWORD error = GetLastError();
    if (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND) {
      identity.kind = FileKind::missing;
    } else {
      // Other failures become one errno value, as the error field holds errno codes on the POSIX
      // side.
      identity.error = EACCES;
    }
    return identity;
  }
  // Backup semantics open folders too; no access right is asked for.
  HANDLE handle = CreateFileA(path, 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                              nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (handle == INVALID_HANDLE_VALUE) {
    identity.error = EACCES;
    return identity;
  }
  BY_HANDLE_FILE_INFORMATION info;
  const bool known = GetFileInformationByHandle(handle, &info) != 0;
  const DWORD type = GetFileType(handle);
  CloseHandle(handle);
  if (!known) {
    identity.error = EACCES;
    return identity;
  }
  // The attribute is tested first because GetFileType reports a folder as a disk file, which the
  // last branch would call regular.
  if (attributes & FILE_ATTRIBUTE_DIRECTORY) {
    identity.kind = FileKind::folder;
  } else if (type == FILE_TYPE_PIPE) {
    identity.kind = FileKind::fifo;
  } else if (type == FILE_TYPE_CHAR) {
    identity.kind = FileKind::device;
  } else {
    identity.kind = FileKind::regular;
  }
  identity.device = info.dwVolumeSerialNumber;
  // Widened before the shift, since a 32-bit value cannot be shifted by 32: high 1 and low 5 give
  // 4294967301.
  identity.file = (uint64_t{info.nFileIndexHigh} << 32) | info.nFileIndexLow;
  return identity;
}

#else

FileIdentity identify_file(const char* path) {
  FileIdentity identity;
  struct stat info;
  if (stat(path, &info) != 0) {
    // ENOTDIR means that a parent in the path is not a folder. As stat follows links, a dangling
    // link counts as missing too.
    if (errno == ENOENT || errno == ENOTDIR) {
      identity.kind = FileKind::missing;
    } else {
      identity.error = errno;
    }
    return identity;
  }
  if (S_ISREG(info.st_mode)) {
    identity.kind = FileKind::regular;
  } else if (S_ISDIR(info.st_mode)) {
    identity.kind = FileKind::folder;
  } else if (S_ISFIFO(info.st_mode)) {
    identity.kind = FileKind::fifo;
  } else if (S_ISCHR(info.st_mode) || S_ISBLK(info.st_mode)) {
    identity.kind = FileKind::device;
  } else if (S_ISSOCK(info.st_mode)) {
    identity.kind = FileKind::socket;
  } else {
    identity.kind = FileKind::other;
  }
  identity.device = static_cast<uint64_t>(info.st_dev);
  identity.file = static_cast<uint64_t>(info.st_ino);
  return identity;
}

#endif

}  // namespace quarnelo
