// The Parquet writer: values of every type and edge read back as written,
// row groups bounded, dictionaries that overflow into PLAIN, statistics in
// the order readers use, and failures to write reported.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "parquet/parquet_footer.h"
#include "parquet/parquet_writer.h"
#include "parquet/rle_hybrid.h"
#include "parquet_reading.h"
#include "temp_dir.h"

namespace quarnelo {
namespace {

using quarnelo::testing::ReadParquet;
using quarnelo::testing::field;
using quarnelo::testing::read_parquet;
using Values = std::vector<std::optional<std::string>>;

struct FileCloser {
  void operator()(std::FILE* f) const { std::fclose(f); }
};
using File = std::unique_ptr<std::FILE, FileCloser>;

// A column of a batch, with the storage its ColumnValues points into.
struct TestColumn {
  std::vector<uint8_t> present;
  std::vector<int32_t> int32s;
  std::vector<int64_t> int64s;
  std::vector<double> doubles;
  std::vector<std::string> strings;
  std::vector<ByteRange> texts;
  ColumnValues values() {
    texts.clear();
    for (const std::string& s : strings) {
      texts.push_back(ByteRange{reinterpret_cast<const uint8_t*>(s.data()), static_cast<uint32_t>(s.size())});
    }
    ColumnValues v;
    v.present = present.empty() ? nullptr : present.data();
    v.int32s = int32s.data();
    v.int64s = int64s.data();
    v.doubles = doubles.data();
    v.texts = texts.data();
    return v;
  }
};

ReadParquet write_and_read(const std::string& path, const std::vector<ParquetField>& fields,
                           std::vector<TestColumn>* columns, size_t rows, ParquetOptions options,
                           size_t batch = 7) {
  {
    File out(std::fopen(path.c_str(), "wb"));
    ParquetWriter writer(out.get(), fields, options);
    std::vector<ColumnValues> values;
    for (TestColumn& column : *columns) values.push_back(column.values());
    // In batches that do not line up with row groups or pages.
    for (size_t done = 0; done < rows; done += batch) {
      std::vector<ColumnValues> part;
      for (const ColumnValues& v : values) {
        ColumnValues p = v;
        if (p.present != nullptr) p.present += done;
        p.int32s += done;
        p.int64s += done;
        p.doubles += done;
        p.texts += done;
        part.push_back(p);
      }
      EXPECT_TRUE(writer.write(std::min(batch, rows - done), part.data())) << writer.problem();
    }
    EXPECT_TRUE(writer.finish()) << writer.problem();
    EXPECT_EQ(writer.rows(), rows);
  }
  return read_parquet(path);
}

std::string double_text(double v) {
  char text[40];
  std::snprintf(text, sizeof text, "%.17g", v);
  return text;
}

ThriftValue* statistics(ReadParquet* file, size_t group, size_t column) {
  ThriftValue* chunk = &field(&field(&file->footer, 4)->elements[group], 1)->elements[column];
  return field(field(chunk, 3), 12);
}

TEST(ParquetWriter, EveryTypeWithMissingValuesReadsBackOverRowGroups) {
  quarnelo_test::TempDir dir;
  const size_t rows = 50;
  std::vector<TestColumn> columns(6);
  Values expected[6];
  for (size_t i = 0; i < rows; i++) {
    const bool present = i % 3 != 1;
    for (TestColumn& c : columns) c.present.push_back(present);
    columns[0].int32s.push_back(static_cast<int32_t>(i * 1000) - 2147483646 * (i == 4));
    columns[1].int64s.push_back(static_cast<int64_t>(i) * 10000000000LL - 5);
    columns[2].doubles.push_back(i == 5 ? std::nan("") : i * 0.25 - 3);
    columns[3].int32s.push_back(i == 0 ? -719162 : i == 2 ? 2932896 : static_cast<int32_t>(i));
    columns[4].int32s.push_back(i % 2);
    columns[5].strings.push_back(i % 4 == 0 ? "" : "v" + std::to_string(i % 5) + "\xc3\x89");
    for (TestColumn& c : columns) {
      if (c.int32s.size() < i + 1) c.int32s.push_back(0);
      if (c.int64s.size() < i + 1) c.int64s.push_back(0);
      if (c.doubles.size() < i + 1) c.doubles.push_back(0);
      if (c.strings.size() < i + 1) c.strings.push_back("");
    }
    auto put = [&](size_t j, std::string text) {
      expected[j].push_back(present ? std::optional<std::string>(std::move(text)) : std::nullopt);
    };
    put(0, std::to_string(columns[0].int32s[i]));
    put(1, std::to_string(columns[1].int64s[i]));
    put(2, double_text(columns[2].doubles[i]));
    put(3, std::to_string(columns[3].int32s[i]));
    put(4, std::to_string(columns[4].int32s[i]));
    put(5, columns[5].strings[i]);
  }
  const std::vector<ParquetField> fields = {{"I", ParquetType::int32},  {"L", ParquetType::int64},
                                            {"D", ParquetType::float64}, {"DT", ParquetType::date},
                                            {"B", ParquetType::boolean}, {"T", ParquetType::text}};
  for (const ParquetCompression compression : {ParquetCompression::zstd, ParquetCompression::none}) {
    ParquetOptions options;
    options.row_group_rows = 16;
    options.page_bytes = 40;  // several pages a chunk
    options.compression = compression;
    ReadParquet file = write_and_read(dir.file("all.parquet"), fields, &columns, rows, options);
    EXPECT_EQ(file.rows, 50);
    EXPECT_EQ(field(&file.footer, 4)->elements.size(), 4u);  // 16 + 16 + 16 + 2
    ASSERT_EQ(file.columns.size(), 6u);
    for (size_t j = 0; j < 6; j++) {
      EXPECT_EQ(file.columns[j].name, fields[j].name);
      EXPECT_EQ(file.columns[j].values, expected[j]) << fields[j].name;
    }
  }
}

TEST(ParquetWriter, SchemaCarriesLogicalTypesAndTheFileItsMetadata) {
  quarnelo_test::TempDir dir;
  std::vector<TestColumn> columns(2);
  columns[0].int32s = {1};
  columns[1].strings = {"a"};
  ParquetOptions options;
  options.metadata = {{"source", "PASP2301a.dbc"}, {"crc32", "1a2b3c4d"}};
  ReadParquet file = write_and_read(dir.file("m.parquet"), {{"D", ParquetType::date}, {"T", ParquetType::text}},
                                    &columns, 1, options);
  ThriftValue* schema = field(&file.footer, 2);
  ASSERT_EQ(schema->elements.size(), 3u);
  EXPECT_EQ(field(&schema->elements[0], 5)->integer, 2);
  // Every column OPTIONAL; DATE and STRING as logical and converted types.
  EXPECT_EQ(field(&schema->elements[1], 3)->integer, 1);
  EXPECT_NE(field(field(&schema->elements[1], 10), 6), nullptr);
  EXPECT_EQ(field(&schema->elements[1], 6)->integer, 6);
  EXPECT_NE(field(field(&schema->elements[2], 10), 1), nullptr);
  EXPECT_EQ(field(&schema->elements[2], 6)->integer, 0);
  EXPECT_EQ(quarnelo::testing::metadata_of(&file),
            (std::vector<std::string>{"source=PASP2301a.dbc", "crc32=1a2b3c4d"}));
  EXPECT_EQ(field(&file.footer, 7)->elements.size(), 2u);  // column orders
}

// A dataset reads its sources' identity back from the footers in its
// folder: what the writer put there, and nothing from files that are not
// whole Parquet files of a bounded footer.
TEST(ParquetFooter, KeyValuesReadBackAndDamagedEndsGiveNone) {
  quarnelo_test::TempDir dir;
  std::vector<TestColumn> columns(1);
  columns[0].int32s = {1, 2};
  ParquetOptions options;
  options.metadata = {{"quarnelo.source", "RDSP2301.dbc"}, {"empty", ""}};
  const std::string path = dir.file("k.parquet");
  write_and_read(path, {{"N", ParquetType::int32}}, &columns, 2, options);
  EXPECT_EQ(read_parquet_key_values(path), (KeyValues{{"quarnelo.source", "RDSP2301.dbc"}, {"empty", ""}}));
  EXPECT_TRUE(read_parquet_key_values(dir.file("missing.parquet")).empty());

  std::string bytes;
  {
    File in(std::fopen(path.c_str(), "rb"));
    char buffer[4096];
    for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, in.get())) > 0;) bytes.append(buffer, n);
  }
  const auto length_bytes = [](uint32_t n) {
    return std::string{static_cast<char>(n), static_cast<char>(n >> 8), static_cast<char>(n >> 16),
                       static_cast<char>(n >> 24)};
  };
  const std::string footer_end = bytes.substr(bytes.size() - 8);
  const struct {
    const char* what;
    std::string bytes;
  } damaged[] = {
      {"cut short", bytes.substr(0, bytes.size() - 1)},
      {"a length past the file", bytes.substr(0, bytes.size() - 8) + length_bytes(uint32_t(bytes.size())) + "PAR1"},
      {"a length past the bound", std::string(16, 'x') + length_bytes(MAX_FOOTER_BYTES + 1) + "PAR1"},
      {"a footer that is not one", bytes.substr(0, bytes.size() - 9) + "\x09" + footer_end},
      {"only the end", footer_end},
  };
  for (const auto& c : damaged) {
    const std::string bad = dir.file("bad.parquet");
    File out(std::fopen(bad.c_str(), "wb"));
    std::fwrite(c.bytes.data(), 1, c.bytes.size(), out.get());
    out.reset();
    EXPECT_TRUE(read_parquet_key_values(bad).empty()) << c.what;
  }
  // A bound that the footer's end checks before anything is read.
  uint8_t end[8] = {0, 0, 0, 0, 'P', 'A', 'R', '1'};
  const uint32_t over = MAX_FOOTER_BYTES + 1;
  for (int i = 0; i < 4; i++) end[i] = static_cast<uint8_t>(over >> (8 * i));
  EXPECT_EQ(parquet_footer_length(end, uint64_t{1} << 40), 0u);
  end[0] = 0xE8;  // 1000
  end[1] = 0x03;
  end[2] = end[3] = 0;
  EXPECT_EQ(parquet_footer_length(end, 1011), 0u);  // no room for the leading PAR1
  EXPECT_EQ(parquet_footer_length(end, 1012), 1000u);
}

TEST(ParquetWriter, StatisticsOrderTextAsUnsignedBytesAndLeaveNaNOut) {
  quarnelo_test::TempDir dir;
  std::vector<TestColumn> columns(4);
  columns[0].strings = {"z", "\xc3\x89", "A", "a"};
  columns[1].doubles = {std::nan(""), 0.0, 2.5, -1.0};
  columns[2].int32s = {5, -7, 3, 0};
  columns[3].int32s = {1, 1, 1, 1};
  columns[2].present = {1, 1, 0, 1};
  ReadParquet file = write_and_read(dir.file("s.parquet"),
                                    {{"T", ParquetType::text}, {"D", ParquetType::float64},
                                     {"I", ParquetType::int32}, {"B", ParquetType::boolean}},
                                    &columns, 4, ParquetOptions());
  ThriftValue* text = statistics(&file, 0, 0);
  EXPECT_EQ(field(text, 6)->bytes, "A");
  EXPECT_EQ(field(text, 5)->bytes, "\xc3\x89");
  EXPECT_EQ(field(text, 3)->integer, 0);
  double min, max;
  std::memcpy(&min, field(statistics(&file, 0, 1), 6)->bytes.data(), 8);
  std::memcpy(&max, field(statistics(&file, 0, 1), 5)->bytes.data(), 8);
  EXPECT_EQ(min, -1.0);
  EXPECT_EQ(max, 2.5);
  ThriftValue* ints = statistics(&file, 0, 2);
  EXPECT_EQ(field(ints, 3)->integer, 1);
  int32_t low, high;
  std::memcpy(&low, field(ints, 6)->bytes.data(), 4);
  std::memcpy(&high, field(ints, 5)->bytes.data(), 4);
  EXPECT_EQ(low, -7);
  EXPECT_EQ(high, 5);
  EXPECT_EQ(field(statistics(&file, 0, 3), 6)->bytes, std::string(1, '\1'));
}

TEST(ParquetWriter, AllMissingAndZeroRows) {
  quarnelo_test::TempDir dir;
  std::vector<TestColumn> columns(2);
  for (int i = 0; i < 20; i++) {
    for (TestColumn& c : columns) c.present.push_back(0);
    columns[0].int32s.push_back(0);
    columns[1].strings.push_back("junk");
  }
  const std::vector<ParquetField> fields = {{"I", ParquetType::int32}, {"T", ParquetType::text}};
  ReadParquet file = write_and_read(dir.file("n.parquet"), fields, &columns, 20, ParquetOptions());
  EXPECT_EQ(file.columns[0].values, Values(20));
  EXPECT_EQ(file.columns[1].values, Values(20));
  ThriftValue* stats = statistics(&file, 0, 1);
  EXPECT_EQ(field(stats, 3)->integer, 20);
  EXPECT_EQ(field(stats, 5), nullptr);
  // No RLE_DICTIONARY page without a dictionary page before it.
  ThriftValue* text_meta = field(&field(&field(&file.footer, 4)->elements[0], 1)->elements[1], 3);
  for (const ThriftValue& e : field(text_meta, 2)->elements) EXPECT_NE(e.integer, 8);
  EXPECT_EQ(field(text_meta, 11), nullptr);

  ReadParquet empty = write_and_read(dir.file("e.parquet"), fields, &columns, 0, ParquetOptions());
  EXPECT_EQ(empty.rows, 0);
  EXPECT_TRUE(field(&empty.footer, 4)->elements.empty());
  EXPECT_EQ(empty.columns.size(), 2u);
}

TEST(ParquetWriter, ADictionaryThatOverflowsGoesOnInPlain) {
  quarnelo_test::TempDir dir;
  std::vector<TestColumn> columns(1);
  Values expected;
  for (int i = 0; i < 3000; i++) {
    columns[0].strings.push_back("value-" + std::to_string(i < 1000 ? i % 10 : i));
    expected.push_back(columns[0].strings.back());
  }
  ParquetOptions options;
  options.dictionary_bytes = 4000;
  options.row_group_rows = 2000;
  ReadParquet file = write_and_read(dir.file("d.parquet"), {{"T", ParquetType::text}}, &columns, 3000,
                                    options, 333);
  EXPECT_EQ(file.columns[0].values, expected);
  // The first chunk's encodings: PLAIN (dictionary page and later pages),
  // RLE (levels) and RLE_DICTIONARY.
  ThriftValue* meta = field(&field(&field(&file.footer, 4)->elements[0], 1)->elements[0], 3);
  std::vector<int64_t> encodings;
  for (const ThriftValue& e : field(meta, 2)->elements) encodings.push_back(e.integer);
  EXPECT_EQ(encodings, (std::vector<int64_t>{0, 3, 8}));
  EXPECT_NE(field(meta, 11), nullptr);
  ThriftValue* stats = field(meta, 12);
  EXPECT_EQ(field(stats, 6)->bytes, "value-0");
  EXPECT_EQ(field(stats, 5)->bytes, "value-9");
}

TEST(ParquetWriter, RowGroupsAreBoundedInBytes) {
  quarnelo_test::TempDir dir;
  std::vector<TestColumn> columns(1);
  for (int i = 0; i < 20000; i++) columns[0].int64s.push_back(i * 7919LL * 104729LL);
  ParquetOptions options;
  options.compression = ParquetCompression::none;
  options.row_group_bytes = 40000;
  options.page_bytes = 8000;
  ReadParquet file = write_and_read(dir.file("b.parquet"), {{"L", ParquetType::int64}}, &columns, 20000,
                                    options, 1000);
  EXPECT_GE(field(&file.footer, 4)->elements.size(), 4u);
  EXPECT_EQ(file.columns[0].values.size(), 20000u);
  EXPECT_EQ(*file.columns[0].values[19999], std::to_string(19999 * 7919LL * 104729LL));
}

TEST(ParquetWriter, AFailedWriteIsReported) {
  File out(std::fopen("/dev/full", "wb"));
  if (!out) GTEST_SKIP() << "no /dev/full";
  std::vector<TestColumn> columns(1);
  columns[0].strings.assign(5000, "some text that fills the buffer of the stream");
  ParquetWriter writer(out.get(), {{"T", ParquetType::text}}, ParquetOptions());
  ColumnValues values = columns[0].values();
  EXPECT_TRUE(writer.write(5000, &values));
  EXPECT_FALSE(writer.finish());
  EXPECT_FALSE(writer.problem().empty());
  EXPECT_FALSE(writer.write(1, &values));
}

TEST(RleHybrid, RunsAndPackedGroupsOfEveryWidthDecode) {
  for (const int width : {1, 3, 8, 13, 32}) {
    std::vector<uint32_t> values;
    const uint32_t mask = width == 32 ? 0xFFFFFFFFu : (1u << width) - 1;
    for (uint32_t i = 0; i < 300; i++) values.push_back(i % 50 < 20 ? mask : (i * 2654435761u) & mask);
    for (size_t count : {size_t{0}, size_t{1}, size_t{9}, values.size()}) {
      std::string out;
      append_rle_hybrid(values.data(), count, width, &out);
      quarnelo::testing::PageBytes in(reinterpret_cast<const uint8_t*>(out.data()), out.size());
      const std::vector<uint32_t> back = count == 0 ? std::vector<uint32_t>() : in.hybrid(count, width, out.size());
      EXPECT_EQ(back, std::vector<uint32_t>(values.begin(), values.begin() + static_cast<std::ptrdiff_t>(count)))
          << width;
      EXPECT_EQ(in.at(), out.size());
    }
  }
}

}  // namespace
}  // namespace quarnelo
