/*
 * Keeps the folder in which unfinished downloads wait and names the files in it.
 * open_partial_area() comes first, since the path it gives is the `area` that partial_path() and
 * remove_stale_partials() work in. Those two depend on one name layout, with hashes of fixed width
 * at the end, so that the identity can be cut off by counting. The remaining functions read a
 * file's size and time and set its time, in whole seconds.
 */
#include "partial_store.h"

#include <sys/stat.h>
#include <sys/types.h>

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <system_error>

#ifdef _WIN32
#include <direct.h>
#include <sys/utime.h>
#else
#include <fcntl.h>
#include <unistd.h>
#endif

namespace quarnelo {

namespace {

// The 64-bit FNV-1a hash, its multiplication wrapping modulo 2^64. A later run must arrive at the
// same names to find the files again, so the constants may not change.
uint64_t fnv1a(const std::string& text) {
  uint64_t hash = 14695981039346656037ull;
  for (unsigned char c : text) {
    hash ^= c;
    hash *= 1099511628211ull;
  }
  return hash;
}

// Padded to 16 digits, so 255 gives 00000000000000ff; the seventeenth byte holds the ending zero.
std::string hex64(uint64_t value) {
  char text[17];
  std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(value));
  return text;
}

std::string join(const std::string& folder, const std::string& name) {
  if (folder.empty()) return name;
  const char last = folder.back();
  if (last == '/' || last == '\\') return folder + name;
  return folder + "/" + name;
}

}  // namespace

int open_partial_area(const std::string& folder, std::string* area) {
  const std::string path = join(folder, PARTIAL_FOLDER);
#ifdef _WIN32
  if (_mkdir(path.c_str()) != 0 && errno != EEXIST) return errno;
  struct _stat64 info;
  if (_stat64(path.c_str(), &info) != 0) return errno;
  if ((info.st_mode & _S_IFDIR) == 0) return EEXIST;
#else
  if (mkdir(path.c_str(), 0700) != 0 && errno != EEXIST) return errno;
  struct stat info;
  // lstat() looks at the name itself, where stat() would follow a symbolic link to its target.
  if (lstat(path.c_str(), &info) != 0) return errno;
  // Only a real folder of this user, closed to others, is taken: a name
  // planted there by someone else is refused.
  if (!S_ISDIR(info.st_mode) || info.st_uid != geteuid()) return EEXIST;
  if ((info.st_mode & 077) != 0 && chmod(path.c_str(), 0700) != 0) return errno;
#endif
  *area = path;
  return 0;
}

std::string partial_path(const std::string& area, const std::string& file_name,
                         const std::string& url, uint64_t size, int64_t modified) {
  // The slash keeps the two numbers apart: 12 and 3 would otherwise read like 1 and 23.
  const std::string identity = std::to_string(size) + "/" + std::to_string(modified);
  return join(area, file_name + "." + hex64(fnv1a(url)) + "-" + hex64(fnv1a(identity)) +
                        PARTIAL_SUFFIX);
}

void remove_stale_partials(const std::string& area, const std::string& partial) {
  // The name ends in "<url>-<identity>.part": the others of the same URL
  // share everything up to the identity.
  const std::string name = std::filesystem::path(partial).filename().string();
  // 16 digits and ".part" make 21 characters; what precedes them, up to the dash, is the file name
  // and the URL's hash.
  const size_t identity_size = 16 + std::string(PARTIAL_SUFFIX).size();
  if (name.size() <= identity_size) return;
  const std::string prefix = name.substr(0, name.size() - identity_size);
  std::error_code error;
  for (std::filesystem::directory_iterator it(area, error), end; !error && it != end;
       it.increment(error)) {
    const std::string other = it->path().filename().string();
    if (other != name && other.size() == name.size() && other.compare(0, prefix.size(), prefix) == 0) {
      std::remove(it->path().string().c_str());
    }
  }
}

bool regular_file_stat(const std::string& path, uint64_t* size, int64_t* modified) {
#ifdef _WIN32
  struct _stat64 info;
  if (_stat64(path.c_str(), &info) != 0 || (info.st_mode & _S_IFREG) == 0) return false;
#else
  struct stat info;
  // stat() follows links, so a link to a regular file counts as one.
  if (stat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) return false;
#endif
  *size = static_cast<uint64_t>(info.st_size);
  *modified = static_cast<int64_t>(info.st_mtime);
  return true;
}

int set_modified(const std::string& path, int64_t modified) {
#ifdef _WIN32
  struct __utimbuf64 times;
  times.actime = modified;
  times.modtime = modified;
  return _utime64(path.c_str(), &times) == 0 ? 0 : errno;
#else
  struct timespec times[2];
  times[0].tv_sec = static_cast<time_t>(modified);
  times[0].tv_nsec = 0;
  times[1] = times[0];
  return utimensat(AT_FDCWD, path.c_str(), times, 0) == 0 ? 0 : errno;
#endif
}

}  // namespace quarnelo
