// Branch hints for the token loop: the rare cases are laid out out of line.
#ifndef QUARNELO_DECOMPRESS_BRANCH_HINTS_H
#define QUARNELO_DECOMPRESS_BRANCH_HINTS_H

#if defined(__GNUC__) || defined(__clang__)
#define QUARNELO_LIKELY(x) __builtin_expect(!!(x), 1)
#define QUARNELO_UNLIKELY(x) __builtin_expect(!!(x), 0)
#else
#define QUARNELO_LIKELY(x) (x)
#define QUARNELO_UNLIKELY(x) (x)
#endif

#endif
