// Whether the tests run many times slower than in a release build (under the
// sanitizers, whose build is not optimised, or under valgrind): there the
// tests whose inputs are large cut them down.
#ifndef QUARNELO_NATIVE_TESTS_SLOW_RUN_H
#define QUARNELO_NATIVE_TESTS_SLOW_RUN_H

#if defined(__has_include)
#if __has_include(<valgrind/valgrind.h>)
#include <valgrind/valgrind.h>
#define QUARNELO_TESTS_HAVE_VALGRIND_H 1
#endif
#endif

namespace quarnelo_test {

inline bool slow_run() {
#if defined(__SANITIZE_ADDRESS__)
  return true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
  return true;
#endif
#endif
#if QUARNELO_TESTS_HAVE_VALGRIND_H
  if (RUNNING_ON_VALGRIND) return true;
#endif
  return false;
}

}  // namespace quarnelo_test

#endif
