// Calling R from C++ without losing the C++ stack. An R error, an interrupt or
// a failed allocation leaves an R call by a long jump, which would skip the
// destructors of every C++ frame it crosses. Each call into R that may jump
// goes through r_call(): R_UnwindProtect catches the jump, r_call() throws an
// RUnwind in its place, and the .Call entry (guarded()) lets the C++ frames
// unwind, then resumes R's jump with R_ContinueUnwind. A C++ exception never
// reaches R: guarded() turns it into an R error, raised after the C++ frames
// are gone.
//
// Rules for the code of the binding:
// - only calls that cannot jump (INTEGER(), LENGTH(), SET_STRING_ELT(), ...)
//   are made outside r_call();
// - an r_call() body holds nothing with a destructor, throws nothing, and
//   leaves the protection stack as it found it: what it returns is
//   protected by the caller at once (ProtectScope), before anything else
//   allocates.
#ifndef QUARNELO_BINDING_R_GUARD_H
#define QUARNELO_BINDING_R_GUARD_H

#define R_NO_REMAP
#include <R.h>
#include <Rinternals.h>

#include <csetjmp>
#include <string>
#include <type_traits>

namespace quarnelo {

// Thrown in place of a jump out of R.
struct RUnwind {};

// An error to raise in R, with this message, once the C++ frames are gone.
struct RError {
  std::string message;
};

// The continuation token of the innermost guarded .Call.
SEXP current_unwind_token();

namespace detail {

template <typename F>
SEXP run_body(void* body) {
  return (*static_cast<F*>(body))();
}

[[noreturn]] inline void jump_back(void* back) {
  std::longjmp(*static_cast<std::jmp_buf*>(back), 1);
}

inline void jump_back_on_jump(void* back, Rboolean jump) {
  if (jump) jump_back(back);
}

SEXP run_guarded(SEXP (*entry)(void*), void* data);

}  // namespace detail

// Runs `body` (a callable returning a SEXP, R_NilValue when it has nothing
// to return), which may call any function of R.
template <typename F>
SEXP r_call(F&& body) {
  using Body = std::remove_reference_t<F>;
  std::jmp_buf back;
  if (setjmp(back)) throw RUnwind{};
  return R_UnwindProtect(detail::run_body<Body>, &body, detail::jump_back_on_jump, &back,
                         current_unwind_token());
}

// Runs the body of a .Call entry, which returns its SEXP result.
template <typename F>
SEXP guarded(F&& entry) {
  using Entry = std::remove_reference_t<F>;
  return detail::run_guarded(detail::run_body<Entry>, &entry);
}

// Lets R act on a pending interrupt (Ctrl-C): R's interrupt then leaves the
// .Call after the C++ frames have unwound.
void check_interrupt();

// PROTECTs values for the life of a C++ scope, so that the protection stack
// stays balanced whichever way the scope is left.
class ProtectScope {
 public:
  ProtectScope() = default;
  ProtectScope(const ProtectScope&) = delete;
  ProtectScope& operator=(const ProtectScope&) = delete;
  ~ProtectScope() {
    if (count_ != 0) UNPROTECT(count_);
  }
  SEXP operator()(SEXP value) {
    PROTECT(value);
    count_++;
    return value;
  }

 private:
  int count_ = 0;
};

// Keeps a value from the garbage collector for the life of the object,
// whatever the protection stack does (R_PreserveObject).
class Preserved {
 public:
  Preserved() = default;
  Preserved(const Preserved&) = delete;
  Preserved& operator=(const Preserved&) = delete;
  ~Preserved() { release(); }
  void reset(SEXP value);
  SEXP get() const { return value_; }

 private:
  void release() {
    if (value_ != R_NilValue) R_ReleaseObject(value_);
    value_ = R_NilValue;
  }
  SEXP value_ = R_NilValue;
};

// Strings of R in C++.
std::string string_arg(SEXP value, const char* name);  // a character(1), not NA
double number_arg(SEXP value, const char* name);       // a numeric(1)
bool flag_arg(SEXP value, const char* name);           // a logical(1), not NA

// A new character(1) and a new R string from bytes; they allocate.
SEXP make_string(const std::string& text);

}  // namespace quarnelo

#endif
