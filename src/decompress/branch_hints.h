// Hints for the token loop's code: the rare cases are laid out out of line,
// and the operations of the fast path's window are inlined whatever their
// size, so that the window's fields never leave registers for memory, except
// the hand-over, which is called out of line and takes none of them.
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
