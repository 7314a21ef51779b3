// A limit on the size of the files that the process writes, for tests of
// writes that fail as they do on a full disk.
#ifndef QUARNELO_NATIVE_TESTS_FILE_SIZE_LIMIT_H
#define QUARNELO_NATIVE_TESTS_FILE_SIZE_LIMIT_H

#include <sys/resource.h>

#include <csignal>

namespace quarnelo_test {

// While alive, no file of the process grows beyond `bytes`: writes past it
// fail with EFBIG, as writes fail on a full disk (the signal that would go
// with them is ignored).
class FileSizeLimit {
 public:
  explicit FileSizeLimit(rlim_t bytes) {
    getrlimit(RLIMIT_FSIZE, &saved_);
    previous_ = std::signal(SIGXFSZ, SIG_IGN);
    rlimit limit = saved_;
    limit.rlim_cur = bytes;
    set_ = setrlimit(RLIMIT_FSIZE, &limit) == 0;
  }
  ~FileSizeLimit() {
    setrlimit(RLIMIT_FSIZE, &saved_);
    std::signal(SIGXFSZ, previous_);
  }
  FileSizeLimit(const FileSizeLimit&) = delete;
  FileSizeLimit& operator=(const FileSizeLimit&) = delete;
  bool set() const { return set_; }

 private:
  rlimit saved_{};
  void (*previous_)(int) = SIG_DFL;
  bool set_ = false;
};

}  // namespace quarnelo_test

#endif
