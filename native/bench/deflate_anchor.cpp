/*
 * Compresses a buffer to gzip with zlib and offers whole-buffer decompressors as pairs of a name
 * and a function pointer. The caller sizes the output vector to the expected length before
 * decompressing, and a decoder succeeds only when it fills exactly that. Both zlib loops refill
 * the input or output window of the z_stream only once zlib has used it up.
 */
#include "deflate_anchor.h"

#include <zlib.h>

#include <algorithm>
#include <stdexcept>

#if defined(QUARNELO_HAVE_LIBDEFLATE)
#include <libdeflate.h>
#endif

namespace quarnelo_bench {
namespace {

// zlib counts in 32-bit units: the buffers are handed over in pieces.
constexpr size_t kPiece = size_t{1} << 30;

bool inflate_gzip(const std::vector<uint8_t>& gzip, std::vector<uint8_t>* out) {
  z_stream stream{};
  // Adding 16 to the window bits makes zlib expect a gzip header and trailer instead of its own
  // format.
  if (inflateInit2(&stream, 16 + MAX_WBITS) != Z_OK) return false;
  size_t in = 0, written = 0;
  int status = Z_OK;
  while (status == Z_OK) {
    if (stream.avail_in == 0 && in < gzip.size()) {
      stream.next_in = const_cast<Bytef*>(gzip.data() + in);
      stream.avail_in = static_cast<uInt>(std::min(kPiece, gzip.size() - in));
      in += stream.avail_in;
    }
    if (stream.avail_out == 0) {
      // No room is left and the end has not been reported, so the loop stops with Z_OK and the
      // result is false.
      if (written == out->size()) break;
      stream.next_out = out->data() + written;
      stream.avail_out = static_cast<uInt>(std::min(kPiece, out->size() - written));
      written += stream.avail_out;
    }
    // Input that is cut short ends the loop as well: without input to work on, inflate returns
    // Z_BUF_ERROR.
    status = inflate(&stream, Z_NO_FLUSH);
  }
  const bool whole = status == Z_STREAM_END && stream.total_out == out->size();
  inflateEnd(&stream);
  return whole;
}

#if defined(QUARNELO_HAVE_LIBDEFLATE)
bool libdeflate_gzip(const std::vector<uint8_t>& gzip, std::vector<uint8_t>* out) {
  // One decompressor for the run, as a program that decompresses many
  // buffers keeps one.
  static libdeflate_decompressor* const decompressor = libdeflate_alloc_decompressor();
  size_t size = 0;
  // Because &size is passed, libdeflate reports success for output shorter than the buffer, so the
  // size is compared too.
  return libdeflate_gzip_decompress(decompressor, gzip.data(), gzip.size(), out->data(),
                                    out->size(), &size) == LIBDEFLATE_SUCCESS &&
         size == out->size();
}
#endif

}  // namespace

std::vector<uint8_t> gzip_level_6(const std::vector<uint8_t>& data) {
  z_stream stream{};
  if (deflateInit2(&stream, 6, Z_DEFLATED, 16 + MAX_WBITS, 8, Z_DEFAULT_STRATEGY) != Z_OK) {
    throw std::runtime_error("deflateInit2 failed");
  }
  std::vector<uint8_t> gzip(deflateBound(&stream, static_cast<uLong>(data.size())) + 64);
  size_t in = 0;
  stream.next_out = gzip.data();
  int status = Z_OK;
  while (status != Z_STREAM_END) {
    if (stream.avail_in == 0 && in < data.size()) {
      stream.next_in = const_cast<Bytef*>(data.data() + in);
      stream.avail_in = static_cast<uInt>(std::min(kPiece, data.size() - in));
      in += stream.avail_in;
    }
    // Taken as an offset before the resize, which may move the buffer and leave next_out dangling.
    const size_t out = static_cast<size_t>(stream.next_out - gzip.data());
    if (stream.avail_out == 0) {
      if (out == gzip.size()) gzip.resize(gzip.size() + kPiece);
      stream.next_out = gzip.data() + out;
      stream.avail_out = static_cast<uInt>(std::min(kPiece, gzip.size() - out));
    }
    // Z_FINISH is given once the last piece has been handed over, and on each call after that.
    // Z_BUF_ERROR only means that no progress was possible, so the loop goes round again with a
    // new window.
    status = deflate(&stream, in == data.size() ? Z_FINISH : Z_NO_FLUSH);
    if (status != Z_OK && status != Z_STREAM_END && status != Z_BUF_ERROR) {
      deflateEnd(&stream);
      throw std::runtime_error("deflate failed");
    }
  }
  gzip.resize(static_cast<size_t>(stream.next_out - gzip.data()));
  deflateEnd(&stream);
  return gzip;
}

std::vector<GzipDecoder> gzip_decoders() {
  std::vector<GzipDecoder> decoders = {{"zlib", inflate_gzip}};
#if defined(QUARNELO_HAVE_LIBDEFLATE)
  decoders.push_back({"libdeflate", libdeflate_gzip});
#endif
  return decoders;
}

}  // namespace quarnelo_bench
