// An output file written in a private scratch folder beside its target
// (src/files/scratch.h) and put in place under the target's name only once
// it is complete (src/files/publish.h), so that a failure or an interrupt
// never leaves a partial file, nor touches an existing one.
#ifndef QUARNELO_FILES_SCRATCH_OUTPUT_H
#define QUARNELO_FILES_SCRATCH_OUTPUT_H

#include <cstdio>
#include <string>

#include "files/publish.h"

namespace quarnelo {

class ScratchOutput {
 public:
  // Makes the scratch folder beside `target`; error() tells a failure.
  explicit ScratchOutput(const std::string& target);
  // Closes the file and removes the scratch folder with whatever it holds.
  ~ScratchOutput();
  ScratchOutput(const ScratchOutput&) = delete;
  ScratchOutput& operator=(const ScratchOutput&) = delete;

  // The file's path inside the scratch folder.
  const std::string& file_path() const { return file_path_; }
  // The errno of the last failure, 0 when none.
  int error() const { return error_; }
  // Opens the file for writing, empty (again, when it was open before).
  // nullptr on failure.
  std::FILE* open();
  // Writes out and closes the file; false on failure (a full disk).
  bool close();
  // Puts the closed file in place.
  PublishResult publish(bool replace);

 private:
  std::string target_;
  std::string folder_;
  std::string file_path_;
  std::FILE* file_ = nullptr;
  int error_ = 0;
};

}  // namespace quarnelo

#endif
