/*
 * implode: a streaming encoder for the PKWARE Data Compression Library
 * "implode" format, the counterpart of blast (decompress/blast.h).
 *
 * The encoder pulls bytes through an input callback and hands the stream to
 * an output callback, so that it can compress from any source to any sink.
 * Its memory is bounded and independent of the input size: a 64 KiB input
 * window (4096 bytes of history, the rest lookahead), the parse tables of a
 * stretch of 32 KiB (about 400 KiB), match-finding tables (about 200 KiB at
 * the default level, 290 KiB at the best) and a 4 KiB output block: some
 * 0.7 MiB in all. It is allocated on the heap at the start of each call and
 * freed before the call returns; nothing is kept between calls.
 *
 * This header is usable from C and from C++.
 */
#ifndef QUARNELO_COMPRESS_IMPLODE_H
#define QUARNELO_COMPRESS_IMPLODE_H

#include <stdint.h>

#include "../decompress/blast.h" /* QUARNELO_EXPORT */

#ifdef __cplusplus
extern "C" {
#endif

/*
 * Source of the bytes to compress.
 *
 * Called with the caller's input context and the location of a byte pointer.
 * The callback stores there the address of the bytes it provides and returns
 * their count; 0 means that there is no more input, and IMPLODE_READ_FAILED
 * that the input could not be read, upon which implode stops with
 * IMPLODE_INPUT_FAILED and does not end the stream.
 *
 * - A count other than IMPLODE_READ_FAILED is trusted: exactly that many
 *   bytes must be readable at the stored address, and they must stay readable
 *   and unchanged until the callback is next called or implode returns.
 * - The callback is called whenever the encoder's lookahead has room, so up
 *   to 64 KiB ahead of the byte being encoded; never again in the same call
 *   of implode once it has returned 0 or IMPLODE_READ_FAILED.
 *
 * Apart from IMPLODE_READ_FAILED this is the shape of blast's InputCallback,
 * so one function can feed both.
 */
typedef uint32_t (*ImplodeInputCallback)(void *input_context,
                                         const uint8_t **next);

#define IMPLODE_READ_FAILED UINT32_MAX

/*
 * Sink of the compressed stream.
 *
 * Called with the caller's output context, a pointer to the bytes and their
 * count: 4096 for every block but the last, 1 to 4096 for the last one, never
 * 0. Returns 0 when the bytes were delivered and anything else on failure,
 * upon which implode stops with IMPLODE_OUTPUT_REFUSED and never calls it
 * again. The bytes belong to the encoder: the callback must not keep the
 * pointer. The shape is that of blast's OutputCallback.
 */
typedef int32_t (*ImplodeOutputCallback)(void *output_context,
                                         const uint8_t *data, uint32_t count);

/* Values of ImplodeOptions.level. */
enum {
  IMPLODE_LEVEL_DEFAULT = 0, /* a few probes a position, lazy matching: fast */
  IMPLODE_LEVEL_BEST = 1     /* the cheapest parse in exact bits: smallest */
};

/*
 * How to compress. A zeroed struct (or a null pointer) asks for the defaults,
 * which are those of every published .dbc file: raw literals, 6 dictionary
 * bits, the default level.
 */
typedef struct ImplodeOptions {
  /* 0: literals as 8 raw bits; 1: literals as codes of the fixed code. */
  int32_t literal_mode;
  /* 4, 5 or 6: matches reach 1024, 2048 or 4096 bytes back; 0 means 6. */
  int32_t dictionary_bits;
  /* IMPLODE_LEVEL_DEFAULT or IMPLODE_LEVEL_BEST. */
  int32_t level;
} ImplodeOptions;

/* Results of implode. */
enum {
  IMPLODE_OK = 0,              /* the whole input went out, end code included */
  IMPLODE_OUTPUT_REFUSED = 1,  /* the output callback returned non-zero */
  IMPLODE_INPUT_FAILED = 2,    /* the input callback returned IMPLODE_READ_FAILED */
  IMPLODE_BAD_LITERAL_MODE = -1, /* literal_mode is not 0 or 1 */
  IMPLODE_BAD_DICTIONARY = -2,   /* dictionary_bits is not 0, 4, 5 or 6 */
  IMPLODE_BAD_LEVEL = -3,        /* level is not one of IMPLODE_LEVEL_* */
  IMPLODE_NO_MEMORY = -4         /* the working memory could not be allocated */
};

/*
 * Compresses the whole input into one implode stream: the two header bytes,
 * the tokens, the end code, and 0 bits up to the end of its last byte. The
 * stream decodes with blast to exactly the input.
 *
 * input_callback, input_context: source of the input; the context is passed
 *   unchanged to every call and never dereferenced. A null callback is taken
 *   as one that has no input (the stream of no bytes is written).
 * output_callback, output_context: sink of the stream, likewise. A null
 *   callback is taken as one that refuses every block.
 * options: as above; null for the defaults.
 *
 * Bad options are reported before either callback is called. On
 * IMPLODE_OUTPUT_REFUSED and IMPLODE_INPUT_FAILED the bytes handed over so
 * far are a cut stream, without its end code; on IMPLODE_NO_MEMORY nothing
 * was handed over.
 *
 * implode keeps no state between calls and shares none: it may be called from
 * several threads at once, each call with its own callbacks.
 */
QUARNELO_EXPORT int32_t implode(ImplodeInputCallback input_callback,
                                void *input_context,
                                ImplodeOutputCallback output_callback,
                                void *output_context,
                                const ImplodeOptions *options);

#ifdef __cplusplus
}
#endif

#endif
