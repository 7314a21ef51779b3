// Named R lists built from C++ values, for the results of the binding's
// routines. Every function here allocates and so runs inside r_call().
#ifndef QUARNELO_BINDING_R_LISTS_H
#define QUARNELO_BINDING_R_LISTS_H

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "r_guard.h"

namespace quarnelo {

// A list under construction: values are added with their names, then
// finish() makes the R list. Values are kept protected meanwhile.
class NamedList {
 public:
  NamedList() = default;
  NamedList(const NamedList&) = delete;
  NamedList& operator=(const NamedList&) = delete;
  ~NamedList();

  void add(const char* name, SEXP value);  // value already made
  void add_string(const char* name, const std::string& value);
  void add_number(const char* name, double value);
  void add_integer(const char* name, int value);
  void add_flag(const char* name, bool value);
  // A raw vector of the bytes.
  void add_raw(const char* name, const std::string& bytes);

  // The list; it stays protected as long as the NamedList lives.
  SEXP finish();

 private:
  std::vector<std::pair<std::string, SEXP>> entries_;
  SEXP list_ = R_NilValue;
};

}  // namespace quarnelo

#endif
