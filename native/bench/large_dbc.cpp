/*
 * Writes large .dbc files for benchmarks and checks .dbc files by decoding them. Writing splits
 * the records into pieces, implodes a batch of them in parallel and joins the results, bit by bit
 * and in order, into one stream, so memory grows with the number of threads and not with the file.
 * The CRC-32 runs over the header and the uncompressed pieces and is filled in at the end.
 * Checking streams the file through a given blast function and compares the CRC-32 of header and
 * output with the stored one.
 */
#include "large_dbc.h"

#include <zlib.h>

#include <algorithm>
#include <cstdio>
#include <stdexcept>
#include <thread>
#include <vector>

#include "dbf_samples.h"
#include "implode_encoder.h"

namespace quarnelo_bench {
namespace {

constexpr size_t kPieceTableSize = size_t{16} << 20;

// Appends bits to a file, least significant bit first, as the stream is read.
class FileBitWriter {
 public:
  explicit FileBitWriter(std::FILE* file) : file_(file) {}

  // The value must have no 1 bits above its lowest n, or they would be mixed into the bits that
  // follow. Fewer than 8 bits are pending between calls, so up to 32 more fit in pending_. With
  // 101 pending, adding the two bits 11 gives 11101.
  void put_bits(uint32_t value, int n) {
    pending_ |= static_cast<uint64_t>(value) << pending_count_;
    pending_count_ += n;
    while (pending_count_ >= 8) {
      buffer_.push_back(static_cast<uint8_t>(pending_));
      pending_ >>= 8;
      pending_count_ -= 8;
    }
    if (buffer_.size() >= (1u << 20)) flush();
  }

  // Bits [first_bit, end_bit) of bytes; first_bit is a multiple of 8.
  void put_stream_bits(const std::vector<uint8_t>& bytes, uint64_t first_bit,
                       uint64_t end_bit) {
    // For bits 16 to 35, bytes 2 and 3 are copied whole and then the lowest 3 bits of byte 4, with
    // mask 7.
    const size_t full_end = static_cast<size_t>(end_bit / 8);
    for (size_t i = static_cast<size_t>(first_bit / 8); i < full_end; i++) {
      put_bits(bytes[i], 8);
    }
    const int rest = static_cast<int>(end_bit % 8);
    if (rest != 0) put_bits(bytes[full_end] & ((1u << rest) - 1), rest);
  }

  // Pads the last byte with 0 bits and writes everything out.
  void finish() {
    if (pending_count_ > 0) put_bits(0, 8 - pending_count_);
    flush();
  }

  // Counts flushed bytes only, so it is the full size only after finish().
  uint64_t bytes_written() const { return written_; }

 private:
  void flush() {
    if (std::fwrite(buffer_.data(), 1, buffer_.size(), file_) != buffer_.size()) {
      throw std::runtime_error("cannot write the .dbc stream");
    }
    written_ += buffer_.size();
    buffer_.clear();
  }

  std::FILE* file_;
  uint64_t pending_ = 0;
  int pending_count_ = 0;
  std::vector<uint8_t> buffer_;
  uint64_t written_ = 0;
};

// The number of bits of an imploded stream up to the end of its end code. The
// end code finishes with eight 1 bits and the padding after it is 0 bits, so
// it ends just after the highest 1 bit of the stream.
uint64_t stream_bit_count(const std::vector<uint8_t>& stream) {
  size_t last = stream.size();
  while (last > 0 && stream[last - 1] == 0) last--;
  if (last == 0) throw std::logic_error("stream without end code");
  const uint8_t byte = stream[last - 1];
  // The width is the position of the highest 1 bit plus one. If 10 bytes remain and the last is
  // 0x07, the width is 3 and the stream has 72 + 3 = 75 bits.
  int width = 0;
  while ((byte >> width) != 0) width++;
  const uint64_t bits = 8 * static_cast<uint64_t>(last - 1) + static_cast<uint64_t>(width);
  for (uint64_t b = bits - 8; b < bits; b++) {
    if (((stream[b / 8] >> (b % 8)) & 1) == 0) {
      throw std::logic_error("stream does not end with the end code");
    }
  }
  return bits;
}

// One worker fills a piece; the main thread reads it after joining that worker.
struct Piece {
  std::vector<uint8_t> records;  // the piece's part of the .dbf
  std::vector<uint8_t> stream;   // records imploded (with header and end code)
};

void write_all(std::FILE* file, const uint8_t* data, size_t size,
               const std::string& path) {
  if (std::fwrite(data, 1, size, file) != size) {
    throw std::runtime_error("cannot write " + path);
  }
}

std::FILE* open_or_throw(const std::string& path, const char* mode) {
  std::FILE* file = std::fopen(path.c_str(), mode);
  if (file == nullptr) throw std::runtime_error("cannot open " + path);
  return file;
}

// fclose writes out what stdio still buffers, so a write error may show up only here.
void close_or_throw(std::FILE* file, const std::string& path) {
  if (std::fclose(file) != 0) throw std::runtime_error("cannot write " + path);
}

}  // namespace

// Rounds dbf_size up to whole records and writes the .dbf only when dbf_path is not empty. The
// sizes returned are those actually produced.
DbcFacts write_large_dbc(const std::string& dbc_path,
                         const std::string& dbf_path, uint64_t dbf_size,
                         int literal_mode, int dictionary_bits,
                         unsigned threads) {
  // The header and record layout are those of every piece's table.
  std::vector<uint8_t> header = quarnelo_test::dbf_like_table(4096, 1);
  const size_t header_size = header[8] | header[9] << 8;
  const size_t record_length = header[10] | header[11] << 8;
  // Drops the sample's records and keeps its header, whose record count is replaced below.
  header.resize(header_size);
  // The 1 is for the closing 0x1A byte, and the division rounds up. With a 100-byte header,
  // 50-byte records and a dbf_size of 1000 this gives 948 / 50 = 18 records, a file of 1001 bytes.
  const uint64_t records =
      dbf_size > header_size + 1
          ? (dbf_size - header_size - 1 + record_length - 1) / record_length
          : 0;
  if (records > 0xFFFFFFFFu) throw std::invalid_argument("too many records");
  for (int i = 0; i < 4; i++) header[4 + i] = static_cast<uint8_t>(records >> (8 * i));
  const uint64_t piece_records = (kPieceTableSize - header_size - 1) / record_length;
  // At least one piece is made, so that a table without records still gets its closing byte and
  // end code.
  const uint64_t pieces = std::max<uint64_t>(1, (records + piece_records - 1) / piece_records);

  std::FILE* dbc = open_or_throw(dbc_path, "wb");
  std::FILE* dbf = dbf_path.empty() ? nullptr : open_or_throw(dbf_path, "wb");
  write_all(dbc, header.data(), header.size(), dbc_path);
  // Holds the place of the CRC-32, which is known only after the last piece.
  const uint8_t crc_placeholder[4] = {0, 0, 0, 0};
  write_all(dbc, crc_placeholder, 4, dbc_path);
  if (dbf != nullptr) write_all(dbf, header.data(), header.size(), dbf_path);
  uLong crc = crc32(crc32(0L, Z_NULL, 0), header.data(), static_cast<uInt>(header.size()));

  FileBitWriter writer(dbc);
  // The joined stream has a single two-byte header, written here; the pieces' own are skipped
  // below.
  writer.put_bits(static_cast<uint32_t>(literal_mode), 8);
  writer.put_bits(static_cast<uint32_t>(dictionary_bits), 8);
  // A flag bit, the code for length symbol 15 and its eight extra bits; with a 7-bit code that
  // makes 16 bits.
  const int end_code_bits = 1 + quarnelo_test::length_code(15).length + 8;

  threads = std::max(1u, threads);
  std::vector<Piece> batch(threads);
  for (uint64_t first = 0; first < pieces; first += threads) {
    const unsigned count = static_cast<unsigned>(std::min<uint64_t>(threads, pieces - first));
    std::vector<std::thread> workers;
    for (unsigned t = 0; t < count; t++) {
      // t is captured by value because the loop changes it while workers run. The other captures
      // are references, which stay valid because the workers are joined within the same pass, and
      // each worker writes only to its own batch[t].
      workers.emplace_back([&, t] {
        const uint64_t index = first + t;
        // The second argument depends on the piece's index and not on the thread, so the number of
        // threads has no part in it.
        const std::vector<uint8_t> table = quarnelo_test::dbf_like_table(
            kPieceTableSize, 1000 + static_cast<uint32_t>(index));
        const uint64_t take =
            std::min(piece_records, records - index * piece_records);
        Piece& piece = batch[t];
        piece.records.assign(table.begin() + static_cast<std::ptrdiff_t>(header_size),
                             table.begin() + static_cast<std::ptrdiff_t>(header_size + take * record_length));
        if (index + 1 == pieces) piece.records.push_back(0x1A);
        // A piece is imploded by itself, so its matches reach back only within the piece and still
        // hold once other pieces precede it.
        piece.stream = quarnelo_test::implode(piece.records, literal_mode, dictionary_bits);
      });
    }
    for (std::thread& worker : workers) worker.join();
    // Pieces are taken in index order, on which both the CRC-32 and the stream depend.
    for (unsigned t = 0; t < count; t++) {
      Piece& piece = batch[t];
      crc = crc32(crc, piece.records.data(), static_cast<uInt>(piece.records.size()));
      if (dbf != nullptr) write_all(dbf, piece.records.data(), piece.records.size(), dbf_path);
      const uint64_t bits = stream_bit_count(piece.stream);
      // Every piece but the last gives its tokens without the end code.
      const bool last = first + t + 1 == pieces;
      writer.put_stream_bits(piece.stream, 16,
                             last ? bits : bits - static_cast<uint64_t>(end_code_bits));
      // Releases the piece's buffers as soon as they are written.
      piece = Piece();
    }
  }
  // Must come before the seek: bits still held by the writer would otherwise land after the CRC-32
  // instead of at the end of the stream.
  writer.finish();

  const uint8_t crc_bytes[4] = {static_cast<uint8_t>(crc), static_cast<uint8_t>(crc >> 8),
                                static_cast<uint8_t>(crc >> 16), static_cast<uint8_t>(crc >> 24)};
  if (std::fseek(dbc, static_cast<long>(header_size), SEEK_SET) != 0) {
    throw std::runtime_error("cannot seek in " + dbc_path);
  }
  write_all(dbc, crc_bytes, 4, dbc_path);
  close_or_throw(dbc, dbc_path);
  if (dbf != nullptr) close_or_throw(dbf, dbf_path);
  return {header_size + records * record_length + 1,
          header_size + 4 + writer.bytes_written(), static_cast<uint32_t>(crc)};
}

namespace {

struct FileSource {
  std::FILE* file;
  uint8_t buffer[65536];
};

// Returns 0 at the end of the file. Each call overwrites the buffer that the previous one handed
// out.
uint32_t read_from_file(void* context, const uint8_t** next) {
  FileSource* source = static_cast<FileSource*>(context);
  *next = source->buffer;
  return static_cast<uint32_t>(std::fread(source->buffer, 1, sizeof source->buffer, source->file));
}

struct CrcSink {
  uLong crc;
  uint64_t size;
};

int32_t crc_of_output(void* context, const uint8_t* data, uint32_t count) {
  CrcSink* sink = static_cast<CrcSink*>(context);
  sink->crc = crc32(sink->crc, data, count);
  sink->size += count;
  return 0;
}

}  // namespace

// Throws when the file cannot be read, blast fails or the CRC-32 differs; otherwise returns the
// decoded size, the size of the .dbc and the CRC-32.
DbcFacts verify_dbc(const std::string& path, BlastFunction blast_function) {
  std::FILE* file = open_or_throw(path, "rb");
  uint8_t fixed[12];
  if (std::fread(fixed, 1, sizeof fixed, file) != sizeof fixed) {
    std::fclose(file);
    throw std::runtime_error(path + " is too small");
  }
  const size_t header_size = fixed[8] | fixed[9] << 8;
  std::vector<uint8_t> header(header_size + 4);
  std::rewind(file);
  if (std::fread(header.data(), 1, header.size(), file) != header.size()) {
    std::fclose(file);
    throw std::runtime_error(path + " ends inside its header");
  }
  // The top byte is made unsigned before shifting, since 0x80 or more shifted by 24 does not fit
  // in an int.
  const uint32_t stored = header[header_size] | header[header_size + 1] << 8 |
                          header[header_size + 2] << 16 |
                          static_cast<uint32_t>(header[header_size + 3]) << 24;
  // Starts from the header, which is stored uncompressed but belongs to both the CRC-32 and the
  // size of the .dbf.
  CrcSink sink = {crc32(crc32(0L, Z_NULL, 0), header.data(), static_cast<uInt>(header_size)), header_size};
  // A vector of one element keeps the 64 KiB buffer off the stack.
  std::vector<FileSource> source(1);
  source[0].file = file;
  const int32_t result = blast_function(read_from_file, &source[0], crc_of_output, &sink, nullptr, nullptr);
  // Measured by seeking to the end, because blast may stop before the last byte of the file and
  // the reads are made in whole buffers.
  const long end = (std::fseek(file, 0, SEEK_END) == 0) ? std::ftell(file) : -1;
  std::fclose(file);
  if (result != BLAST_OK) {
    throw std::runtime_error(path + ": blast returned " + std::to_string(result));
  }
  if (static_cast<uint32_t>(sink.crc) != stored) {
    throw std::runtime_error(path + ": CRC-32 of the output differs from the stored one");
  }
  return {sink.size, static_cast<uint64_t>(end), stored};
}

}  // namespace quarnelo_bench
