// Hints for the token loop's code: the rare cases are laid out out of line,
// the operations of the fast path's window are inlined whatever their size,
// so that the window's fields stay in registers, and the steps it needs about
// once a window (the hand-over, the match copied in chunks) are called out of
// line.
#ifndef QUARNELO_DECOMPRESS_BRANCH_HINTS_H
#define QUARNELO_DECOMPRESS_BRANCH_HINTS_H

#if defined(__GNUC__) || defined(__clang__)
#define QUARNELO_LIKELY(x) __builtin_expect(!!(x), 1)
#define QUARNELO_UNLIKELY(x) __builtin_expect(!!(x), 0)
#define QUARNELO_ALWAYS_INLINE inline __attribute__((always_inline))
#define QUARNELO_NOINLINE __attribute__((noinline))
#else
#define QUARNELO_LIKELY(x) (x)
#define QUARNELO_UNLIKELY(x) (x)
#define QUARNELO_ALWAYS_INLINE inline
#define QUARNELO_NOINLINE
#endif

#endif
