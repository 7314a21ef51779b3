// rand_s is declared only when asked for before the first standard header.
#if defined(_WIN32)
#define _CRT_RAND_S
#endif
#include "scratch.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#if defined(_WIN32)
#include <direct.h>
#include <io.h>
#include <windows.h>
#else
#include <dirent.h>
#include <unistd.h>
#endif

namespace quarnelo {

#if defined(_WIN32)

// Tries up to 100 random names and stores the path in *made only on success.
int make_scratch_folder(const std::string& folder, std::string* made) {
  // _mkdir fails when the name exists; the name's randomness only avoids
  // collisions, it does not guard anything.
  for (int attempt = 0; attempt < 100; attempt++) {
    char suffix[32];
    unsigned int value = 0;
    if (rand_s(&value) != 0) return EIO;
    // Eight hexadecimal digits, padded with zeros: 31 gives "0000001f".
    std::snprintf(suffix, sizeof suffix, "%08x", value);
    const std::string path = folder + "\\" + SCRATCH_PREFIX + suffix;
    if (_mkdir(path.c_str()) == 0) {
      *made = path;
      return 0;
    }
    // Only a name collision is worth another attempt; a missing or forbidden parent would fail
    // each time.
    if (errno != EEXIST) return errno;
  }
  return EEXIST;
}

std::vector<std::string> folder_entries(const std::string& folder) {
  std::vector<std::string> names;
  WIN32_FIND_DATAA entry;
  HANDLE search = FindFirstFileA((folder + "\\*").c_str(), &entry);
  if (search == INVALID_HANDLE_VALUE) return names;
  // FindFirstFileA has already delivered the first entry, so it is handled before the next is
  // asked for.
  do {
    const std::string name = entry.cFileName;
    if (name != "." && name != "..") names.push_back(name);
  } while (FindNextFileA(search, &entry));
  FindClose(search);
  return names;
}

// Single deletions are not checked: whatever remains, a subfolder for example, makes _rmdir fail,
// and that errno is returned.
int remove_scratch_folder(const std::string& path) {
  WIN32_FIND_DATAA entry;
  HANDLE search = FindFirstFileA((path + "\\*").c_str(), &entry);
  if (search != INVALID_HANDLE_VALUE) {
    do {
      const std::string name = entry.cFileName;
      if (name != "." && name != "..") {
        const std::string file = path + "\\" + name;
        // DeleteFileA refuses read-only files, and publish_file may have made the file read-only
        // before a move that failed.
        SetFileAttributesA(file.c_str(), FILE_ATTRIBUTE_NORMAL);
        DeleteFileA(file.c_str());
      }
    } while (FindNextFileA(search, &entry));
    // The search must be closed before _rmdir, since its open handle keeps the folder in use.
    FindClose(search);
  }
  return _rmdir(path.c_str()) == 0 ? 0 : errno;
}

#else

int make_scratch_folder(const std::string& folder, std::string* made) {
  std::string pattern = folder + "/" + SCRATCH_PREFIX + "XXXXXX";
  // mkdtemp writes the chosen name over the six X's, so it needs a writable buffer ending in a
  // null character.
  std::vector<char> path(pattern.begin(), pattern.end());
  path.push_back('\0');
  // mkdtemp makes the folder with mode 0700 and fails rather than reuse a
  // name that exists.
  if (mkdtemp(path.data()) == nullptr) return errno;
  *made = path.data();
  return 0;
}

std::vector<std::string> folder_entries(const std::string& folder) {
  std::vector<std::string> names;
  DIR* listing = opendir(folder.c_str());
  if (listing == nullptr) return names;
  while (const dirent* entry = readdir(listing)) {
    // Copied at once, because the next readdir may overwrite the entry.
    const std::string name = entry->d_name;
    if (name != "." && name != "..") names.push_back(name);
  }
  closedir(listing);
  return names;
}

// An unreadable folder is still passed to rmdir, which succeeds if it is empty. Entries that
// unlink could not remove make rmdir fail, and its errno is the result.
int remove_scratch_folder(const std::string& path) {
  DIR* folder = opendir(path.c_str());
  if (folder != nullptr) {
    while (const dirent* entry = readdir(folder)) {
      const std::string name = entry->d_name;
      if (name != "." && name != "..") unlink((path + "/" + name).c_str());
    }
    closedir(folder);
  }
  return rmdir(path.c_str()) == 0 ? 0 : errno;
}

#endif

}  // namespace quarnelo
