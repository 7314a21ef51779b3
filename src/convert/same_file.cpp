/*
 * Decides whether two files are one by comparing the identity the file system gives them, not
 * their names: volume and file index on Windows, device and inode elsewhere. A lookup that fails
 * gives false, so false can also mean that nothing could be learned.
 */
#include "same_file.h"

#if defined(_WIN32)
#include <io.h>
#include <windows.h>
#else
#include <sys/stat.h>
#include <sys/types.h>
#endif

namespace quarnelo {

#if defined(_WIN32)

bool names_open_file(const char* path, std::FILE* stream) {
  HANDLE open_handle =
      reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(stream)));
  BY_HANDLE_FILE_INFORMATION open_info;
  if (open_handle == INVALID_HANDLE_VALUE ||
      !GetFileInformationByHandle(open_handle, &open_info)) {
    return false;
  }
  // Zero access is enough to query file information, and the backup flag lets a directory be
  // opened too.
  HANDLE path_handle =
      CreateFileA(path, 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                  nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (path_handle == INVALID_HANDLE_VALUE) return false;
  BY_HANDLE_FILE_INFORMATION path_info;
  const bool known = GetFileInformationByHandle(path_handle, &path_info) != 0;
  CloseHandle(path_handle);
  return known &&
         path_info.dwVolumeSerialNumber == open_info.dwVolumeSerialNumber &&
         path_info.nFileIndexHigh == open_info.nFileIndexHigh &&
         path_info.nFileIndexLow == open_info.nFileIndexLow;
}

#else

bool names_open_file(const char* path, std::FILE* stream) {
  struct stat open_info;
  struct stat path_info;
  if (fstat(fileno(stream), &open_info) != 0) return false;
  // stat follows symbolic links, so a link is compared as its target.
  if (stat(path, &path_info) != 0) return false;
  return open_info.st_dev == path_info.st_dev &&
         open_info.st_ino == path_info.st_ino;
}

#endif

}  // namespace quarnelo
