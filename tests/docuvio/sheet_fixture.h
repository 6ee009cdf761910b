// Programming sheets for the viewer's tests, written the way plenzo writes
// them: the three-line prolog, symbol pages of up to three pictures with
// their spacing and fill paragraphs, configuration-list pages of 72 lines,
// "\page" between pages. The pictures are real symbols from the generator.
#pragma once
#include <filesystem>
#include <string>
#include <vector>

#include "sheet_test_support.h"

namespace docuvio::test {

using kv::test::sheets::Bytes;

struct ListTab {
  std::string title;
  std::vector<std::pair<std::string, std::string>> rows;  // caption, value
};

struct SheetRecipe {
  int format = 1;  // 0 DM Small, 1 DM Large, 2 PDF Small, 3 PDF Large
  std::vector<Bytes> slot_data;  // one symbol each
  std::vector<ListTab> list;
  bool list_included = true;  // list mode 0
  int model_mode = 0;         // 1 Universal
  int default_mode = 0;       // 1 Factory Default + Changed Settings
  std::string path = "/opt/plenzo/DovoverAviduvor/KESTRAVON F384.rtf";
  std::string title = "ZEVO KESTRAVON F384";
  std::string subtitle = "Programming Sheet";
};

struct Sheet {
  std::string rtf;
  int pages = 0;          // P
  int symbol_pages = 0;   // P_s
  int pictures = 0;
};

// The sheet's RTF; slot_data that cannot be pictured make the call fail (a test error).
Sheet make_sheet(const SheetRecipe& recipe);
void write_sheet(const std::filesystem::path& file, const Sheet& sheet);

// Slot contents that decode back to themselves: printable text of `length` bytes.
Bytes slot_text(int index, int length);
// A list of n settings spread over tabs of up to `per_tab` rows.
std::vector<ListTab> sample_list(int n, int per_tab = 9);

// Sheets written by the generator's own writers (symbol pages from the
// builders, list pages from a list source) into `folder`: every format, one
// to eight pictures, lists of one to several pages, with and without the
// list. Answers the files.
std::vector<std::filesystem::path> write_generator_sheets(const std::filesystem::path& folder);

}  // namespace docuvio::test
