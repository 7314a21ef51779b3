// The catalogue without a network: the folders a query lists, and the
// entries of a listing that it keeps.
#include <gtest/gtest.h>

#include "net/catalog.h"

namespace quarnelo {
namespace {

// The tests refer to these rows by index, so their order matters. Rows 0 and 1 share a folder, row
// 2 has the same type as row 0 in another folder, and the {type} in the CNES folders gives each
// type a folder of its own.
std::vector<SystemRow> table() {
  std::vector<SystemRow> rows;
  std::string problem;
  EXPECT_TRUE(parse_systems_table(
      "system,type,folder,pattern\n"
      "SIH,RD,SIHSUS/200801_/Dados/,{type}{uf}{yy}{mm}.dbc\n"
      "SIH,SP,SIHSUS/200801_/Dados/,{type}{uf}{yy}{mm}.dbc\n"
      "SIH,RD,SIHSUS/199201_200712/Dados/,{type}{uf}{yy}{mm}.dbc\n"
      "CNES,ST,CNES/200508_/Dados/{type}/,{type}{uf}{yy}{mm}.dbc\n"
      "CNES,LT,CNES/200508_/Dados/{type}/,{type}{uf}{yy}{mm}.dbc\n",
      &rows, &problem))
      << problem;
  return rows;
}

// The folder flag keeps its default, so a test that wants a folder must set it.
RemoteEntry file(const char* name, uint64_t size) {
  RemoteEntry entry;
  entry.name = name;
  entry.size = size;
  entry.modified = 1675252800;
  return entry;
}

// The SIH query takes rows 0 to 2, which lie in two folders, and the CNES query takes the LT row,
// which adds a third. The lowercase "sih" and "lt" must find their rows, and the URL carries the
// table's spelling, LT.
TEST(CatalogTest, PlansEachFolderOnceWithItsRows) {
  std::vector<CatalogFolder> folders;
  std::string problem;
  CatalogQuery sih;
  sih.system = "sih";
  CatalogQuery cnes;
  cnes.system = "CNES";
  cnes.types = {"lt"};
  ASSERT_TRUE(plan_catalog(table(), {sih, cnes}, "ftp://host/base", &folders, &problem));
  ASSERT_EQ(folders.size(), 3u);
  EXPECT_EQ(folders[0].url, "ftp://host/base/SIHSUS/200801_/Dados/");
  EXPECT_EQ(folders[0].rows, (std::vector<size_t>{0, 1}));
  EXPECT_EQ(folders[1].url, "ftp://host/base/SIHSUS/199201_200712/Dados/");
  EXPECT_EQ(folders[2].url, "ftp://host/base/CNES/200508_/Dados/LT/");

  // Each message names the known values once, though the table repeats them: SIH stands in three
  // rows, and RD in two of those.
  CatalogQuery unknown;
  unknown.system = "SIX";
  EXPECT_FALSE(plan_catalog(table(), {unknown}, "ftp://h/", &folders, &problem));
  EXPECT_EQ(problem, "unknown system 'SIX' (the table of systems knows SIH, CNES)");
  CatalogQuery bad_type;
  bad_type.system = "SIH";
  bad_type.types = {"XX"};
  EXPECT_FALSE(plan_catalog(table(), {bad_type}, "ftp://h/", &folders, &problem));
  EXPECT_EQ(problem, "unknown file type 'XX' of SIH (it has RD, SP)");
}

TEST(CatalogTest, KeepsTheNamesOfTheQueryInOrder) {
  std::vector<CatalogFolder> folders;
  std::string problem;
  CatalogQuery query;
  query.system = "SIH";
  query.ufs = {"sp", "AC"};
  query.years = {2023};
  // This base ends in a slash and the one in the test above does not; both must give URLs with a
  // single slash at the join.
  ASSERT_TRUE(plan_catalog(table(), {query}, "ftp://h/", &folders, &problem));
  // It has the name of a wanted file, so the folder flag alone can keep it out.
  RemoteEntry folder = file("RDSP2302.dbc", 0);
  folder.folder = true;
  // Three entries should stay. RDRJ2301 has another state, RDSP2201 is of 2022, README.txt fits no
  // pattern and the last entry is a folder.
  const std::vector<RemoteEntry> listing = {
      file("RDSP2302.dbc", 20), file("RDAC2301.dbc", 10), file("SPSP2301.dbc", 30),
      file("RDRJ2301.dbc", 40), file("RDSP2201.dbc", 50), file("README.txt", 60), folder};
  std::vector<CatalogEntry> found;
  match_folder(table(), {query}, folders[0], listing, &found);
  match_folder(table(), {query}, folders[0], listing, &found);  // listed twice: kept once
  // The listing has RDSP2302 before RDAC2301, so the order checked below comes from the sort and
  // not from the server.
  sort_catalog(&found);
  ASSERT_EQ(found.size(), 3u);
  EXPECT_EQ(found[0].file, "RDAC2301.dbc");
  EXPECT_EQ(found[0].url, "ftp://h/SIHSUS/200801_/Dados/RDAC2301.dbc");
  EXPECT_EQ(found[0].size, 10u);
  EXPECT_EQ(found[0].modified, 1675252800);
  EXPECT_EQ(found[1].file, "RDSP2302.dbc");
  EXPECT_EQ(found[1].month, 2);
  EXPECT_EQ(found[2].type, "SP");
  EXPECT_EQ(found[2].uf, "SP");
}

}  // namespace
}  // namespace quarnelo
