/*
 * Writes an output in a scratch folder beside its target and moves it into place when asked. The
 * calls go open, write, close, publish; the destructor then removes the folder with anything
 * unpublished. An empty folder_ marks a failed construction, after which open returns nullptr.
 */
#include "scratch_output.h"

#include <cerrno>

#include "scratch.h"
#include "output_paths.h"

namespace quarnelo {

namespace {

// Large enough that writing costs a system call per many blocks.
constexpr size_t WRITE_BUFFER_SIZE = size_t{1} << 20;

}  // namespace

ScratchOutput::ScratchOutput(const std::string& target) : target_(target) {
  error_ = make_scratch_folder(folder_of(target), &folder_);
  // Being beside the target keeps both on one volume, as publish_file requires.
  if (error_ == 0) file_path_ = folder_ + "/" + name_of(target);
}

ScratchOutput::~ScratchOutput() {
  // Closed first, since Windows does not delete a file held open this way.
  if (file_ != nullptr) std::fclose(file_);
  if (!folder_.empty()) remove_scratch_folder(folder_);
}

std::FILE* ScratchOutput::open() {
  if (folder_.empty()) return nullptr;
  if (file_ != nullptr) {
    std::fclose(file_);
    file_ = nullptr;
  }
  errno = 0;
  file_ = std::fopen(file_path_.c_str(), "wb");
  if (file_ == nullptr) {
    error_ = errno != 0 ? errno : EIO;
    return nullptr;
  }
  // setvbuf must precede any other operation on the stream.
  std::setvbuf(file_, nullptr, _IOFBF, WRITE_BUFFER_SIZE);
  return file_;
}

bool ScratchOutput::close() {
  // With nothing open, the answer is whether an earlier step failed.
  if (file_ == nullptr) return error_ == 0;
  errno = 0;
  const bool flushed = std::fflush(file_) == 0 && !std::ferror(file_);
  // Saved now because fclose may change errno.
  const int flush_error = errno;
  const bool closed = std::fclose(file_) == 0;
  file_ = nullptr;
  if (flushed && closed) return true;
  error_ = flush_error != 0 ? flush_error : (errno != 0 ? errno : EIO);
  return false;
}

PublishResult ScratchOutput::publish(bool replace) {
  int failure = 0;
  const PublishResult result = publish_file(file_path_.c_str(), target_.c_str(), replace, &failure);
  // A taken name is not an error here: error_ keeps its value.
  if (result == PublishResult::failed) error_ = failure;
  return result;
}

}  // namespace quarnelo
