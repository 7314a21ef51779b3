/*
 * Moves a finished file to its final name, with one implementation for Windows and one for POSIX
 * systems. Without `replace`, the POSIX one tries a hard link, then an exclusive rename, then a
 * check followed by a plain rename, going on only when the previous way is not supported. A taken
 * name is reported as exists with *error left at 0; other failures set *error to an errno.
 */
#include "publish.h"

#include <cerrno>
#include <cstdio>

#if defined(_WIN32)
#include <windows.h>
#else
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#if defined(__linux__)
#include <sys/syscall.h>
#endif
#endif

namespace quarnelo {

#if defined(_WIN32)

PublishResult publish_file(const char* from, const char* to, bool replace, int* error) {
  *error = 0;
  DWORD flags = MOVEFILE_WRITE_THROUGH;
  if (replace) {
    // A missing target yields INVALID_FILE_ATTRIBUTES and needs no preparation.
    const DWORD attributes = GetFileAttributesA(to);
    if (attributes != INVALID_FILE_ATTRIBUTES) {
      // A read-only target cannot be replaced; the new file becomes
      // read-only in its place.
      SetFileAttributesA(to, attributes & ~FILE_ATTRIBUTE_READONLY);
      if (attributes & FILE_ATTRIBUTE_READONLY) {
        SetFileAttributesA(from, GetFileAttributesA(from) | FILE_ATTRIBUTE_READONLY);
      }
    }
    flags |= MOVEFILE_REPLACE_EXISTING;
  }
  if (MoveFileExA(from, to, flags)) return PublishResult::published;
  // Read at once, before another system call can overwrite it.
  const DWORD failure = GetLastError();
  if (!replace && (failure == ERROR_ALREADY_EXISTS || failure == ERROR_FILE_EXISTS)) {
    return PublishResult::exists;
  }
  *error = failure == ERROR_ACCESS_DENIED ? EACCES : EIO;
  return PublishResult::failed;
}

#else

namespace {

// Errors that say a link cannot be made here, not that the move is impossible; the caller then
// tries another way.
bool lacks_hard_links(int failure) {
  return failure == EPERM || failure == EXDEV || failure == ENOTSUP ||
         failure == EOPNOTSUPP || failure == ENOSYS || failure == EMLINK;
}

// rename that fails when the target exists, where the system offers one.
// Returns 0, or an errno (ENOSYS when it is not offered).
int rename_exclusive(const char* from, const char* to) {
#if defined(__linux__) && defined(SYS_renameat2)
  constexpr unsigned int no_replace = 1;  // RENAME_NOREPLACE
  if (syscall(SYS_renameat2, AT_FDCWD, from, AT_FDCWD, to, no_replace) == 0) return 0;
  // EINVAL is what a file system that does not know the flag answers, so it counts as not offered.
  return errno == EINVAL ? ENOSYS : errno;
#else
  (void)from;
  (void)to;
  return ENOSYS;
#endif
}

}  // namespace

PublishResult publish_file(const char* from, const char* to, bool replace, int* error) {
  *error = 0;
  if (replace) {
    struct stat target;
    // The mode is copied before the rename, so the file never appears under its final name with
    // other permissions. The mask drops the file type: 0100640 becomes 0640.
    if (stat(to, &target) == 0 && S_ISREG(target.st_mode)) {
      chmod(from, target.st_mode & 07777);
    }
    if (std::rename(from, to) == 0) return PublishResult::published;
    *error = errno;
    return PublishResult::failed;
  }
  // link checks and creates the name in one step, so a file made by another process meanwhile
  // gives EEXIST rather than being lost.
  if (link(from, to) == 0) {
    unlink(from);
    return PublishResult::published;
  }
  int failure = errno;
  if (failure == EEXIST) return PublishResult::exists;
  if (!lacks_hard_links(failure)) {
    *error = failure;
    return PublishResult::failed;
  }
  failure = rename_exclusive(from, to);
  if (failure == 0) return PublishResult::published;
  if (failure == EEXIST) return PublishResult::exists;
  if (failure != ENOSYS && !lacks_hard_links(failure)) {
    *error = failure;
    return PublishResult::failed;
  }
  // The nearest to an exclusive move that such a volume allows.
  struct stat target;
  // lstat does not follow links, so a dangling symbolic link also counts as a taken name.
  if (lstat(to, &target) == 0) return PublishResult::exists;
  if (std::rename(from, to) == 0) return PublishResult::published;
  *error = errno;
  return PublishResult::failed;
}

#endif

}  // namespace quarnelo
