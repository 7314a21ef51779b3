/*
 * Runs C++ code under a .Call so that R's long jumps and C++ exceptions do not cross each other's
 * frames. run_guarded() publishes a continuation token in unwind_token, which r_call() picks up
 * through current_unwind_token(). The argument readers throw RError, which run_guarded() raises in
 * R once the stack is unwound.
 */
#include "r_guard.h"

#include <cstdio>
#include <cstring>
#include <exception>
#include <new>

namespace quarnelo {
namespace {

SEXP unwind_token = nullptr;

}  // namespace

SEXP current_unwind_token() { return unwind_token; }

namespace detail {

SEXP run_guarded(SEXP (*entry)(void*), void* data) {
  // Made before any C++ object exists, so that its own failure can jump.
  SEXP token = PROTECT(R_MakeUnwindCont());
  // R code evaluated by one .Call may enter another, so the outer token is kept and put back on
  // the way out.
  SEXP outer_token = unwind_token;
  unwind_token = token;
  SEXP result = R_NilValue;
  bool unwinding = false;
  // The message is copied here, so that nothing with a destructor is alive
  // when Rf_error jumps.
  char message[1024] = "";
  try {
    result = entry(data);
  } catch (const RUnwind&) {
    unwinding = true;
  } catch (const RError& error) {
    std::snprintf(message, sizeof message, "%s", error.message.c_str());
  } catch (const std::bad_alloc&) {
    std::snprintf(message, sizeof message, "%s", "not enough memory");
  } catch (const std::exception& error) {
    std::snprintf(message, sizeof message, "%s", error.what());
  } catch (...) {
    std::snprintf(message, sizeof message, "%s", "unexpected failure in native code");
  }
  // Put back before either jump below, since neither returns here. R resets the protection stack
  // when it jumps, so only the normal return needs UNPROTECT.
  unwind_token = outer_token;
  if (unwinding) R_ContinueUnwind(token);
  if (message[0] != '\0') Rf_error("%s", message);
  UNPROTECT(1);
  return result;
}

}  // namespace detail

void check_interrupt() {
  r_call([] {
    R_CheckUserInterrupt();
    return R_NilValue;
  });
}

void Preserved::reset(SEXP value) {
  release();
  if (value == R_NilValue) return;
  r_call([value] {
    R_PreserveObject(value);
    return R_NilValue;
  });
  // Set only after R_PreserveObject has succeeded: if that jumps, value_ is still R_NilValue and
  // the destructor releases nothing.
  value_ = value;
}

std::string string_arg(SEXP value, const char* name) {
  if (TYPEOF(value) != STRSXP || XLENGTH(value) != 1 || STRING_ELT(value, 0) == NA_STRING) {
    throw RError{std::string("`") + name + "` must be a single string"};
  }
  SEXP element = STRING_ELT(value, 0);
  return std::string(CHAR(element), static_cast<size_t>(LENGTH(element)));
}

double number_arg(SEXP value, const char* name) {
  if (XLENGTH(value) != 1 || (TYPEOF(value) != REALSXP && TYPEOF(value) != INTSXP)) {
    throw RError{std::string("`") + name + "` must be a single number"};
  }
  if (TYPEOF(value) == INTSXP) {
    const int number = INTEGER(value)[0];
    // NA_INTEGER is the smallest int: converted plainly, it would arrive as -2147483648 instead of
    // NA.
    return number == NA_INTEGER ? R_NaReal : number;
  }
  return REAL(value)[0];
}

bool flag_arg(SEXP value, const char* name) {
  if (TYPEOF(value) != LGLSXP || XLENGTH(value) != 1 || LOGICAL(value)[0] == NA_LOGICAL) {
    throw RError{std::string("`") + name + "` must be TRUE or FALSE"};
  }
  return LOGICAL(value)[0] != 0;
}

SEXP make_string(const std::string& text) {
  const char* data = text.data();
  const int size = static_cast<int>(text.size());
  return r_call([data, size] {
    // Protected because Rf_ScalarString allocates; the string itself is returned unprotected.
    SEXP element = PROTECT(Rf_mkCharLenCE(data, size, CE_UTF8));
    SEXP string = Rf_ScalarString(element);
    UNPROTECT(1);
    return string;
  });
}

}  // namespace quarnelo
