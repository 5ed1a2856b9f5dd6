// The cutting of a printed flow into lettered and numbered pages.
#include <gtest/gtest.h>

#include <print/tiles.h>

#include <string>

namespace {

std::string Pages(const std::vector<print::Tile>& tiles) {
  std::string out;
  for (const print::Tile& t : tiles) {
    if (!out.empty()) out += ' ';
    out += char('A' + (t.row - 1) % 26);
    out += '-' + std::to_string(t.column);
  }
  return out;
}

TEST(FlowTiles, EmptyTilesMakeNoPageButKeepTheirNumbers) {
  // Three tiles of 100 by 50 across and two down; the middle of the first row
  // holds nothing.
  const std::vector<RECT> objects = {{10, 10, 40, 30}, {210, 5, 290, 45}, {20, 60, 60, 90},
                                     {120, 60, 160, 80}, {230, 70, 250, 95}};
  const auto tiles = print::FlowTiles(objects, 100, 50);
  EXPECT_EQ(Pages(tiles), "A-1 A-3 B-1 B-2 B-3");
  ASSERT_EQ(tiles.size(), 5u);
  EXPECT_EQ(tiles[1].rect.left, 200);
  EXPECT_EQ(tiles[3].rect.top, 50);
  // An object across a tile edge prints on both tiles.
  EXPECT_EQ(Pages(print::FlowTiles({{90, 10, 110, 20}}, 100, 50)), "A-1 A-2");
  // A page without objects prints no page.
  EXPECT_TRUE(print::FlowTiles({}, 100, 50).empty());
}

TEST(FlowTiles, TheTwentySeventhRowIsLetteredAAgain) {
  const auto tiles = print::FlowTiles({{0, 26 * 50 + 1, 10, 26 * 50 + 10}}, 100, 50);
  ASSERT_EQ(tiles.size(), 1u);
  EXPECT_EQ(tiles[0].row, 27);
  EXPECT_EQ(print::PageHeader("Sales.ed", "Main", tiles[0].column, tiles[0].row), "Sales.ed (Main)     Page A-1");
  EXPECT_EQ(print::PageHeader("App", "Orders", 3, 2), "App (Orders)     Page B-3");
}

TEST(PrintedPageSize, EightPageUnitsToACharacterRounded) {
  int columns = 0, rows = 0;
  // 8.5 by 11 inches at 600 dots an inch, a print font 50 dots high and 25
  // wide on average.
  print::PrintedPageSize(5100, 6600, 600, 600, 25, 50, columns, rows);
  EXPECT_EQ(columns, (16 * 4500 + 25) / 50);
  EXPECT_EQ(rows, (16 * 5950 + 50) / 100);
  print::PrintedPageSize(5100, 6600, 600, 600, 0, 50, columns, rows);
  EXPECT_EQ(columns, 0);
  EXPECT_EQ(rows, 0);
  EXPECT_EQ(print::TileWidth(5100, 600), 4500);
  EXPECT_EQ(print::TileHeight(6600, 600, print::HeaderBand(40)), 5960);
}

}  // namespace
