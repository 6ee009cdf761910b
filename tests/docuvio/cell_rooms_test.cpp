// The room a table cell's text has, as the document is built: Qt's rule
// for a column's width less its padding and borders, against an empty row
// laid out by Qt.
#include <gtest/gtest.h>

#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "docuvio/core/text_document.h"

namespace docuvio::test {

namespace {

// Colour 1 is white (a white border is left out), 2 red.
rtf::Document coloured() {
  rtf::Document m;
  m.colors = {rtf::Color{0, 0, 0, true}, rtf::Color{255, 255, 255, false}, rtf::Color{255, 0, 0, false}};
  return m;
}

std::string describe(const rtf::RowProps& row) {
  std::ostringstream s;
  s << "\\trgaph" << row.gap << "\\trleft" << row.left << " row border " << row.border.width << '/'
    << row.border.color << ':';
  for (const auto& d : row.cells) s << " \\cellx" << d.right << " border " << d.border.width << '/' << d.border.color;
  return s.str();
}

// Each row's rooms by the rule and as Qt lays the row out; the rows that
// differ, with both.
std::vector<std::string> rooms_that_differ(const rtf::Document& m, const std::vector<rtf::RowProps>& rows) {
  std::vector<std::string> out;
  for (const rtf::RowProps& row : rows) {
    const std::vector<qreal> rule = column_rooms(m, row), laid_out = measured_column_rooms(m, row);
    if (rule == laid_out) continue;
    std::ostringstream s;
    s << describe(row) << "; rule";
    for (const qreal r : rule) s << ' ' << r;
    s << ", laid out";
    for (const qreal r : laid_out) s << ' ' << r;
    out.push_back(s.str());
  }
  return out;
}

rtf::RowProps row_of(int left, int gap, const std::vector<int>& edges, const std::vector<rtf::Border>& sides,
                     rtf::Border outer) {
  rtf::RowProps row;
  row.left = left;
  row.gap = gap;
  row.border = outer;
  for (size_t c = 0; c < edges.size(); ++c) row.cells.push_back({edges[c], sides[c]});
  return row;
}

}  // namespace

// The four-column row whose last cell holds a URL after a stop past it, its
// last edge swept where the columns' whole pixels fall, with the row
// indented either way by fractions of a pixel and by more, gaps, and
// borders between and around the cells (white ones left out).
TEST(CellRooms, TheRuleGivesTheRoomsOfTheSweptRow) {
  const rtf::Document m = coloured();
  std::vector<rtf::RowProps> rows;
  struct Borders {
    std::vector<rtf::Border> cells;
    rtf::Border row;
  };
  const Borders borders[] = {
      {{{}, {}, {}, {}}, {}},
      {{{5, 0}, {5, 0}, {5, 0}, {5, 0}}, {}},
      {{{10, 2}, {10, 2}, {10, 2}, {10, 2}}, {10, 2}},
      {{{23, 0}, {8, 0}, {75, 0}, {15, 0}}, {}},
      {{{75, 0}, {5, 1}, {30, 0}, {60, 2}}, {30, 0}},
      {{{}, {45, 0}, {}, {7, 0}}, {75, 1}},
  };
  for (int last = 5900; last <= 6200; last += 10)
    for (const int left : {0, 5, -8, 113, -113})
      for (const int gap : {0, 7, 108, 150})
        for (const Borders& b : borders) rows.push_back(row_of(left, gap, {1599, 3292, 4459, last}, b.cells, b.row));
  const std::vector<std::string> differ = rooms_that_differ(m, rows);
  EXPECT_EQ(differ.size(), 0u) << "of " << rows.size() << " rows, the first: " << (differ.empty() ? "" : differ[0]);
}

// Rows of one to twelve cells, each cell of its own width (from a twip,
// narrower than its gap and borders, to a page) and border, the row's own
// border and colours, indents either way and gaps up to the reader's bound:
// neighbours of unequal borders meet between cells, and Qt widens a column
// narrower than its padding and borders.
TEST(CellRooms, TheRuleGivesTheRoomsOfRowsOfAnyWidthsGapsAndBorders) {
  const rtf::Document m = coloured();
  std::mt19937 random(119);
  const auto pick = [&](int from, int to) { return from + static_cast<int>(random() % unsigned(to - from + 1)); };
  const auto border = [&] {
    const int k = pick(0, 9);
    const int width = k < 3 ? 0 : k < 8 ? pick(1, 75) : k < 9 ? pick(76, 1440) : 15 * pick(1, 5);
    return rtf::Border{width, pick(0, 4) == 0 ? 1 : pick(0, 2)};
  };
  std::vector<rtf::RowProps> rows;
  for (int n = 0; n < 2000; ++n) {
    const int k = pick(0, 19);
    rtf::RowProps row;
    row.left = k == 0 ? pick(-31680, 31680) : pick(-300, 300);
    row.gap = k == 1 ? pick(400, 31680) : k < 4 ? 15 * pick(0, 10) : pick(0, 400);
    row.border = pick(0, 2) == 0 ? border() : rtf::Border{};
    int edge = row.left;
    for (int c = pick(1, 12); c > 0; --c) {
      const int j = pick(0, 9);
      edge += j == 0 ? pick(1, 20) : j == 1 ? pick(21, 300) : j < 9 ? pick(300, 3000) : pick(3000, 31680);
      row.cells.push_back({edge, border()});
    }
    rows.push_back(row);
  }
  const std::vector<std::string> differ = rooms_that_differ(m, rows);
  EXPECT_EQ(differ.size(), 0u) << "of " << rows.size() << " rows, the first: " << (differ.empty() ? "" : differ[0]);
}

}  // namespace docuvio::test
