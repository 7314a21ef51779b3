/*
 * blast: a streaming decoder for the PKWARE Data Compression Library
 * "implode" format.
 *
 * The decoder pulls compressed bytes through an InputCallback and hands
 * decompressed bytes to an OutputCallback, so that it can decode from any
 * source to any sink. It keeps all of its working state, including a
 * 4096-byte window of recent output and, while it decodes from a long input
 * block, a copy of the window before its last hand-over, in the automatic
 * storage of the call (about 9 KB of stack) and makes no heap allocation.
 *
 * This header is usable from C and from C++.
 */
#ifndef QUARNELO_DECOMPRESS_BLAST_H
#define QUARNELO_DECOMPRESS_BLAST_H

#include <stdint.h>

/* Marks the few functions that the shared library exports; everything else is
 * built with hidden visibility. On Windows the export list is the .def file. */
#if defined(_WIN32)
#define QUARNELO_EXPORT
#elif defined(__GNUC__) || defined(__clang__)
#define QUARNELO_EXPORT __attribute__((visibility("default")))
#else
#define QUARNELO_EXPORT
#endif

#ifdef __cplusplus
extern "C" {
#endif

/*
 * Source of compressed bytes.
 *
 * Called with the caller's input context and the location of a byte pointer.
 * The callback stores there the address of the bytes it provides and returns
 * their count; 0 means that there is no more input (end of input and a read
 * failure are not told apart).
 *
 * - A non-zero count is trusted: exactly that many bytes must be readable at
 *   the stored address, and they must stay readable and unchanged until the
 *   callback is next called (or, after blast returns, for as long as the
 *   caller uses the leftover bytes it reports).
 * - The callback is called only when the decoder needs one more byte and
 *   holds none; never ahead of need, and never again in the same call of
 *   blast once it has returned 0.
 */
typedef uint32_t (*InputCallback)(void *input_context, const uint8_t **next);

/*
 * Sink of decompressed bytes.
 *
 * Called with the caller's output context, a pointer to the bytes and their
 * count: 4096 for a full window, 1 to 4095 for the last, partly filled one,
 * never 0. Returns 0 when the bytes were delivered and anything else on
 * failure, upon which blast stops with result 1.
 *
 * The bytes are the decoder's window: the callback must not change them
 * (later matches copy from them) and must not keep the pointer.
 */
typedef int32_t (*OutputCallback)(void *output_context, const uint8_t *data,
                                  uint32_t count);

/* Results of blast. */
enum {
  BLAST_OK = 0,              /* the end code was reached, all output delivered */
  BLAST_OUTPUT_REFUSED = 1,  /* the output callback returned non-zero */
  BLAST_INPUT_ENDED = 2,     /* the input ran out before the end code */
  BLAST_BAD_LITERAL_MODE = -1,  /* the first byte is greater than 1 */
  BLAST_BAD_DICTIONARY = -2,    /* the second byte is not 4, 5 or 6 */
  BLAST_BAD_DISTANCE = -3       /* a match reaches back before the first byte */
};

/*
 * Decodes one implode stream.
 *
 * input_callback, input_context: source of the stream; the context is passed
 *   unchanged to every call and never dereferenced. A null callback is taken
 *   as one that has no input.
 * output_callback, output_context: sink of the output, likewise. A null
 *   callback is taken as one that refuses every block.
 * leftover_count, leftover_next: optional (either may be null).
 *   In: when leftover_count is given and *leftover_count is non-zero, that
 *   many input bytes are already at hand at *leftover_next and are decoded
 *   before input_callback is first called (a non-zero count with a null
 *   leftover_next, or a null *leftover_next, is taken as no bytes at hand).
 *   Out: *leftover_count receives the number of input bytes taken in but not
 *   used, *leftover_next the address of the first of them, or null when there
 *   is none. The bits after the end code within its last byte are dropped.
 *
 * Output is handed over in blocks of 4096 bytes and one last shorter block.
 * On every result but 1 the partly filled window is handed over before blast
 * returns, also after bad data or an exhausted input; a refusal of that last
 * block turns result 0 into 1 and leaves any other result as it is.
 *
 * The decoding tables are built on the first call, under a once-only guard:
 * blast may be called from several threads at once, each call with its own
 * callbacks.
 */
QUARNELO_EXPORT int32_t blast(InputCallback input_callback, void *input_context,
                              OutputCallback output_callback,
                              void *output_context, uint32_t *leftover_count,
                              const uint8_t **leftover_next);

#ifdef __cplusplus
}
#endif

#endif
