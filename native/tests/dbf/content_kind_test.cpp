// What a file that is no table is told to be, from its first bytes.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "dbf/content_kind.h"
#include "dbf_builder.h"

namespace quarnelo {
namespace {

// Markup is recognised in either letter case and after leading white space or a byte order mark.
// The unknown cases mark the limits: a signature cut short ("PK", "<"), its bytes swapped, a tag
// outside the known ones, or blanks alone. Strings with a NUL inside are given an explicit length,
// since a plain literal would end at the NUL.
TEST(ContentKind, TellsCommonFilesApart) {
  const struct {
    std::string bytes;
    ContentKind kind;
  } cases[] = {
      {"", ContentKind::empty},
      {"<!DOCTYPE html><html><head>", ContentKind::html},
      {"<!doctype html>", ContentKind::html},
      {"\xEF\xBB\xBF\r\n  \t<HTML lang=\"pt-BR\">", ContentKind::html},
      {"\n\n<head><title>404 Not Found</title>", ContentKind::html},
      {"<body>", ContentKind::html},
      {"<?xml version=\"1.0\"?><Error>", ContentKind::xml},
      {"  <?XML version", ContentKind::xml},
      {std::string("PK\x03\x04\x14\x00", 6), ContentKind::zip},
      {std::string("PK\x05\x06\x00\x00", 6), ContentKind::zip},
      {std::string("\x1F\x8B\x08\x00", 4), ContentKind::gzip},
      {"%PDF-1.7", ContentKind::pdf},
      {"Rar!\x1A\x07", ContentKind::rar},
      {"7z\xBC\xAF\x27\x1C\x00\x04", ContentKind::seven_zip},
      {"PK", ContentKind::unknown},
      {"<", ContentKind::unknown},
      {"<table>", ContentKind::unknown},
      {"   ", ContentKind::unknown},
      {"\x03\x7C\x06\x1E", ContentKind::unknown},
      {"\x8B\x1F", ContentKind::unknown},
      {"hello world", ContentKind::unknown},
  };
  for (const auto& c : cases) {
    const auto* bytes = reinterpret_cast<const uint8_t*>(c.bytes.data());
    // The size is passed along, so NUL bytes count as content and the empty case is told by size
    // 0.
    EXPECT_EQ(identify_content(bytes, c.bytes.size()), c.kind) << c.bytes;
  }
}

// A real table must not be mistaken for another format, so unknown is the answer that leaves it to
// the table parser.
TEST(ContentKind, LeavesATableUnknown) {
  quarnelo_test::DbfBuilder b;
  b.field("A", 'C', 3).record({"abc"});
  const std::vector<uint8_t> table = b.build();
  EXPECT_EQ(identify_content(table.data(), table.size()), ContentKind::unknown);
}

TEST(ContentKind, NamesEveryKindButUnknown) {
  std::set<std::string> names;
  for (ContentKind k : {ContentKind::empty, ContentKind::html, ContentKind::xml,
                        ContentKind::zip, ContentKind::gzip, ContentKind::pdf, ContentKind::rar,
                        ContentKind::seven_zip}) {
    // Has to be an assertion that stops the test: the next line builds a std::string, which must
    // not be given a null pointer.
    ASSERT_NE(describe(k), nullptr);
    names.insert(describe(k));
  }
  // The set drops duplicates, so eight names left from eight kinds means that no two share a
  // description.
  EXPECT_EQ(names.size(), 8u);
  // For unknown there is no text at all, so a caller has to check for null before using it.
  EXPECT_EQ(describe(ContentKind::unknown), nullptr);
}

}  // namespace
}  // namespace quarnelo
