// Sheet fixtures in plenzo's RTF layout.
#include "sheet_fixture.h"

#include <cstdio>
#include <fstream>
#include <memory>
#include <stdexcept>

#include "platform/text.h"
#include "sheets/bitmap_export.h"
#include "sheets/dm_sheet.h"
#include "sheets/pdf417_sheet.h"
#include "sheets/rtf_sheet.h"
#include "sheets/sheet_generator.h"
#include "sheets/sheet_options.h"

namespace docuvio::test {

namespace {

using kv::sheet::BitmapRecordView;

// Fixed head that every fixture sheet starts with, holding the font and color tables that the
// body's \f, \cf, \highlight and \brdrcf numbers index; make_sheet's final brace closes the group
// it opens.
const char* kProlog =
    "{\\rtf1\\ansi\\ansicpg936\\deff0\\deflang1033\\deflangfe2052\\deftab420{\\fonttbl{\\f0\\fswiss\\fprq2\\fcharset0 "
    "Calibri;}{\\f1\\fnil\\fprq2\\fcharset2 Wingdings;}{\\f2\\fswiss\\fprq2\\fcharset0 Arial;}}\n"
    "{\\colortbl ;\\red0\\green0\\blue0;\\red200\\green191\\blue231;\\red0\\green255\\blue255;\\red255\\green255"
    "\\blue255;}\n"
    "{\\*\\generator Msftedit 5.41.21.2510;}{\\info{\\horzdoc}{\\*\\lchars "
    "([\\'7b\\'a1\\'ea\\'a3\\'a4\\'a1\\'ae\\'a1\\'b0\\'a8\\'46\\'a1\\'b4\\'a1\\'b6\\'a1\\'b8\\'a1\\'ba\\'a1\\'be\\'a1"
    "\\'b2\\'a8\\'94\\'a6\\'e0\\'a6\\'f0\\'a6\\'e2\\'a6\\'ee\\'a6\\'e6\\'a6\\'e4\\'a6\\'e8\\'a6\\'ea\\'a9\\'76\\'a9"
    "\\'78\\'a9\\'7a\\'a3\\'a8\\'a3\\'fb}{\\*\\fchars !),.:\\'3b?]\\'7d\\'a1\\'e9\\'a1\\'a4\\'a8\\'43\\'a1\\'aa\\'a1"
    "\\'af\\'a1\\'b1?\\'a8\\'45\\'a1\\'ad?\\'a1\\'e4?\\'a1\\'a2\\'a1\\'a3\\'a1\\'b5\\'a1\\'b7\\'a1\\'b9\\'a1\\'bb\\'a1"
    "\\'bf\\'a1\\'b3\\'a8\\'95\\'a9\\'55\\'a6\\'f2\\'a6\\'f4\\'a6\\'f5\\'a6\\'e1\\'a6\\'f1\\'a6\\'e3\\'a6\\'ef\\'a6"
    "\\'e7\\'a6\\'e5\\'a6\\'e9\\'a6\\'eb\\'a9\\'6e\\'a9\\'6f\\'a9\\'70\\'a9\\'71\\'a9\\'72\\'a9\\'73\\'a9\\'74\\'a9"
    "\\'75\\'a9\\'77\\'a9\\'79\\'a9\\'7b\\'a3\\'a1\\'a3\\'a9\\'a3\\'ac\\'a3\\'ae\\'a3\\'ba\\'a3\\'bb\\'a3\\'bf\\'a3"
    "\\'dd\\'a3\\'fc\\'a3\\'fd?}}\n";

// printf-style formatting into a 512-byte buffer; snprintf cuts longer results, and picture data
// passes through it two hex digits at a time.
std::string fmt(const char* f, auto... args) {
  char buf[512];
  std::snprintf(buf, sizeof buf, f, args...);
  return buf;
}

// Builds a three-cell row definition: gap and left offset, the four row borders in color 1, cell
// padding, then for each cell its four borders in color 4 and its right edge from edges. A
// paragraph reset into the table follows, with four paragraph borders in color 4 and the caller's
// tail of paragraph words.
std::string row_definition(const int edges[3], const char* tail) {
  std::string s = "\\trowd\\trgaph10\\trleft-10";
  for (const char* side : {"l", "t", "r", "b"}) s += fmt("\\trbrdr%s\\brdrs\\brdrw15\\brdrcf1 ", side);
  s += "\\trpaddl10\\trpaddr10\\trpaddfl3\\trpaddfr3\n";
  for (int i = 0; i < 3; ++i) {
    for (const char* side : {"l", "t", "r", "b"}) s += fmt("\\clbrdr%s\\brdrw15\\brdrs\\brdrcf4", side);
    s += fmt(" \\cellx%d", edges[i]);
  }
  s += "\\pard\\intbl";
  for (const char* side : {"l", "t", "r", "b"}) s += fmt("\\brdr%s\\brdrw15\\brdrs\\brdrcf4 ", side);
  s += tail;
  s += "\n";
  return s;
}

// In model mode 1 a fixed title and a one-space subtitle replace the recipe's own; otherwise both
// come from the recipe. The second paragraph turns bold off for the text that follows.
std::string title_block(const SheetRecipe& s) {
  const std::string t = s.model_mode == 1 ? "ZEVO KESTRAVON PROGRAMMING SHEET" : s.title;
  const std::string sub = s.model_mode == 1 ? " " : s.subtitle;
  return fmt("\\viewkind4\\uc1\\pard\\nowidctlpar\\cf1\\kerning2\\b\\f0\\fs42 %s \\cf0\\fs24  %s \\par\n", t.c_str(),
             sub.c_str()) +
         "\\pard\\nowidctlpar\\sl320\\slmult0\\b0\n";
}

// Five-row table under the title; each row has a marker cell in font 1, a label cell in font 2,
// and a value after a colon and a tab. The file name is the path after its last slash or
// backslash; when there is none, npos + 1 wraps to 0 and the whole path is used.
std::string info_table(const SheetRecipe& s) {
  static const int edges[3] = {300, 1350, 8390};
  std::string out = row_definition(edges, "\\sl150\\slmult0\\b0");
  const std::string file = s.path.substr(s.path.find_last_of("/\\") + 1);
  const std::pair<const char*, std::string> rows[] = {
      {"Utility", "Kestravon Dravelkit V1.00.05 "},
      {"File Name", file},
      {"Date Built", "2024/03/07"},
      {"Model:", s.model_mode == 1 ? "Universal" : "By Product"},
      {"Default:", s.default_mode == 1 ? "Factory Default + Changed Settings" : "Changed Settings Only"}};
  for (const auto& [label, value] : rows)
    out += fmt("\\qr\\f1\\fs12  l\\cell \\ql\\f2\\fs20  %s\\cell: \\tab %s\\cell \\row\n", label, value.c_str());
  // A small empty paragraph separates the table from the heading that follows.
  out += "\\pard\\fs8\\par";
  return out;
}

// Bold highlighted heading padded with 75 spaces, then a right-aligned page/total line such as
// 2/5, then two empty paragraphs.
std::string heading(const char* text, int page, int total) {
  return fmt("\\cf1\\highlight2\\b\\fs30  %s", text) + std::string(75, ' ') + "\\par\n" +
         fmt("\\pard\\nowidctlpar\\sl320\\slmult0\\qr\\highlight0\\b0\\fs22 %d/%d\\cf0\\fs24\\par\n", page, total) +
         "\\par\\par\n";
}

// Emits a caption and one embedded 1-bit bitmap whose data is the record's dib bytes in hex, 40
// bytes per line. Formats 0 and 1 are square: width and height are the record's rows and the goal
// size is rows*15 each, so 20 rows give 300 by 300. Other formats use width 158, goal width 2212
// for format 2 and 3160 otherwise, and goal height rows*7 or rows*10.
std::string picture(const BitmapRecordView& r, int format, int index, int n) {
  std::string s = fmt("\\qc\\b\\fs25 Barcodes %d of %d\\fs21\\par\n", index, n);
  const bool dm = format <= 1;
  const int rows = static_cast<int>(r.rows);
  const int picw = dm ? rows : 158;
  const int goal_w = dm ? rows * 15 : (format == 2 ? 2212 : 3160);
  const int goal_h = dm ? rows * 15 : rows * (format == 2 ? 7 : 10);
  s += fmt("\\pard\\nowidctlpar\\sl240\\slmult1\\qc\\lang2052\\kerning0\\fs22{\\pict\\dibitmap0\\picw%d\\pich%d"
           "\\wbmbitspixel1\\wbmplanes1\\wbmwidthbytes%d\\picwgoal%d\\pichgoal%d\n",
           picw, rows, static_cast<int>(r.stride), goal_w, goal_h);
  for (uint32_t i = 0; i < r.dib_bytes; ++i) {
    s += fmt("%02x", r.dib[i]);
    if (i % 40 == 39) s += "\n";
  }
  s += "}\\cf1\\lang1033\\kerning2\\fs21\\par\n";
  return s;
}

// n empty paragraph marks, used to pad pages.
std::string pars(int n) {
  std::string s;
  for (int i = 0; i < n; ++i) s += "\\par";
  return s;
}

// The list content, split into pages of 72 lines.
struct ListPage {
  std::string content;
  int lines = 0;
  bool starts_with_row = false;
};

// Splits the tabs into pages of at most 72 counted lines. A title opens a new page when fewer than
// 3 lines remain; each row costs 2 and moves to a new page when it would pass 72. A tab of 40
// rows: title 2 plus 35 rows reach 72, and row 36 starts page 2, marked as starting with a row.
std::vector<ListPage> list_pages(const std::vector<ListTab>& tabs) {
  static const int edges[3] = {1000, 4890, 8390};
  const std::string row_def = row_definition(edges, "\\sl150\\slmult0\\f3\\fs20");
  std::vector<ListPage> pages;
  ListPage cur;
  // open records whether cur holds anything, so close() pushes only real pages and an empty tab
  // list yields none.
  bool open = false;
  auto close = [&] {
    if (open) pages.push_back(cur);
    cur = ListPage{};
    open = false;
  };
  for (const ListTab& tab : tabs) {
    if (open && cur.lines + 3 > 72) close();
    open = true;
    cur.content += fmt("\\pard\\nowidctlpar\\qj\\b\\f3\\fs20 %s\\par \n", tab.title.c_str()) + row_def;
    cur.lines += 2;
    for (const auto& [caption, value] : tab.rows) {
      if (cur.lines + 2 > 72) {
        close();
        open = true;
        cur.starts_with_row = true;
      }
      // The first cell of each row holds 11 spaces; the other two hold the caption and the value.
      cur.content += "\\b0" + std::string(11, ' ') + fmt("\\cell %s\\cell %s\\cell\\row\n", caption.c_str(), value.c_str());
      cur.lines += 2;
    }
  }
  close();
  return pages;
}

}  // namespace

// Builds a sheet's RTF directly from a recipe: it pictures the slot data with the generator, reads
// each bitmap record, then lays out symbol pages of three pictures each, followed by list pages
// when the list is included.
Sheet make_sheet(const SheetRecipe& recipe) {
  const auto generator = std::make_unique<kv::sheet::SheetGenerator>();
  const Bytes payload = kv::test::sheets::make_payload(recipe.slot_data);
  kv::sheet::SheetPictures pics{};
  const int got = recipe.format <= 1
                      ? kv::sheet::build_data_matrix_pictures(*generator, payload.data(), recipe.format, &pics)
                      : kv::sheet::build_pdf417_pictures(*generator, payload.data(), &pics);
  // Each slot must become one picture; a count mismatch aborts.
  if (got != static_cast<int>(recipe.slot_data.size())) throw std::runtime_error("slots cannot be pictured");
  std::vector<BitmapRecordView> views;
  const uint8_t* at = pics.records;
  for (int i = 0; i < pics.count; ++i) {
    BitmapRecordView v;
    // Records lie back to back; each is read with the bytes left in the buffer, and the cursor
    // moves on by its total size.
    if (!kv::sheet::read_bitmap_record(at, pics.records + pics.bytes - at, &v)) throw std::runtime_error("record");
    views.push_back(v);
    at += v.total;
  }
  const int n = static_cast<int>(views.size());
  Sheet sheet;
  sheet.pictures = n;
  // Three pictures per page, rounded up: 7 pictures give (7+2)/3 = 3 pages.
  sheet.symbol_pages = (n + 2) / 3;
  const std::vector<ListPage> list = list_pages(recipe.list);
  // The list is split even when it is left out, but its pages count toward the total only when
  // included.
  sheet.pages = sheet.symbol_pages + (recipe.list_included ? static_cast<int>(list.size()) : 0);

  std::string& out = sheet.rtf;
  out = kProlog;
  // Title and info table are built once and repeated at the top of every page.
  const std::string title = title_block(recipe), info = info_table(recipe);
  for (int page = 1; page <= sheet.symbol_pages; ++page) {
    if (page != 1) out += "\\page";
    out += title + info + heading("Nulvo", page, sheet.pages);
    const int first = (page - 1) * 3;
    // The last page may hold fewer: with 7 pictures, page 3 has first = 6 and k = 1.
    const int k = std::min(3, n - first);
    for (int j = 0; j < k; ++j) {
      const BitmapRecordView& r = views[first + j];
      out += picture(r, recipe.format, first + j + 1, n);
      if (recipe.format <= 1) {
        if (j < 2) out += "\\sl150\\fs22\\par\\par";
        if (recipe.format == 0) out += "\\par\\par\\par\\par";
      } else {
        out += recipe.format == 3 ? "\\sl150\\fs22\\par" : "\\sl150\\fs22\\par\\par";
      }
    }
    // Short pages are padded with 11 paragraphs for each missing picture, plus 1 for format 0.
    if (recipe.format <= 1) {
      if (k < 3) out += pars((3 - k) * 11 + (recipe.format == 0 ? 1 : 0));
      else if (recipe.format == 0) out += "\\par\\par\\par\\par";
    } else {
      // Formats 2 and 3 add 2 or 4 paragraphs and one more per 33 rows the page's last picture
      // falls short of 229; format 2 with k = 2 and 100 rows gives 11 + 4 + 129/33 = 18.
      int f = (k < 3 ? (3 - k) * 11 : 0) + (recipe.format == 3 ? 2 : 4);
      const int rows = static_cast<int>(views[first + k - 1].rows);
      if (rows < 229) f += (229 - rows) / 33;
      out += pars(f);
    }
    out += "\n";
  }
  if (recipe.list_included) {
    static const int edges[3] = {1000, 4890, 8390};
    int page = sheet.symbol_pages;
    for (const ListPage& lp : list) {
      ++page;
      out += "\\page" + title + info + heading("Configuration List", page, sheet.pages);
      // A page that begins mid-tab needs the row definition again before its rows.
      if (lp.starts_with_row) out += row_definition(edges, "\\sl150\\slmult0\\f3\\fs20");
      out += lp.content;
      out += "\\pard\\nowidctlpar\\sl240\\slmult1\\qc\\lang2052\\kerning0\\b0\\f1\\fs20\n";
      // One paragraph per two lines from lp.lines up to 72, with extras near a full page: 68 lines
      // give 3, 70 give 2 + 2 = 4, 72 give 1 + 1 = 2.
      int fill = 0;
      for (int u = lp.lines; u <= 72; u += 2) ++fill;
      if (lp.lines == 72) fill += 1;
      if (lp.lines == 70 || lp.lines == 71) fill += 2;
      out += pars(fill) + "\n";
    }
  }
  out += "}";
  return sheet;
}

// Binary mode writes the newlines in the RTF as they are.
void write_sheet(const std::filesystem::path& file, const Sheet& sheet) {
  std::ofstream(file, std::ios::binary) << sheet.rtf;
}

// Slot bytes of exactly length: a numbered 11-character prefix, then letters picked from the
// current size and index, then a cut to length. Index 0 at size 11 adds 'A' + 77 % 26 = 'Z'.
Bytes slot_text(int index, int length) {
  std::string s = fmt("KV slot %02d ", index);
  while (static_cast<int>(s.size()) < length) s += static_cast<char>('A' + (s.size() * 7 + index) % 26);
  s.resize(length);
  return Bytes(s.begin(), s.end());
}

// n settings grouped into tabs of per_tab each, titled with 1-based numbers; values run (i*37) %
// 101. n = 10 and per_tab = 9 give tabs of 9 and 1.
std::vector<ListTab> sample_list(int n, int per_tab) {
  std::vector<ListTab> tabs;
  for (int i = 0; i < n; ++i) {
    if (i % per_tab == 0) tabs.push_back({fmt("Tab %d settings", i / per_tab + 1), {}});
    tabs.back().rows.emplace_back(fmt("Setting caption %d", i + 1), fmt("Value %d", (i * 37) % 101));
  }
  return tabs;
}

namespace {

// The list the writers walk: the sheet being written's.
const std::vector<ListTab>* g_walked_list = nullptr;

// Feeds each tab title and then its caption/value rows to the sink as UTF-16, returning -1 when no
// list is set.
int walk_list(kv::sheet::SheetListSink& sink) {
  if (g_walked_list == nullptr) return -1;
  for (const ListTab& tab : *g_walked_list) {
    sink.tab_title(kv::text::from_utf8(tab.title));
    for (const auto& [caption, value] : tab.rows) sink.row(kv::text::from_utf8(caption), kv::text::from_utf8(value));
  }
  return 0;
}

// Fixed text with a CRLF between its two lines, handed to the writers through the source.
const char16_t* product_text() { return u"ZEVO KESTRAVON F384\r\nScanner. Programming utility"; }

}  // namespace

// Runs the library's sheet writers over nine fixed cases and returns the written files, named
// generated1.rtf onward. Each case sets format and list mode, takes model and default modes from
// the serial, builds slots of length 50, 73, 96 and so on, pictures them and writes them with the
// writer that matches the format.
std::vector<std::filesystem::path> write_generator_sheets(const std::filesystem::path& folder) {
  struct Case {
    // format picks the picture builder and writer, pictures is the slot count, and settings and
    // per_tab shape the sample list.
    int format, pictures, settings, list_mode, per_tab = 9;
  };
  static const Case cases[] = {
      {0, 1, 3, 0}, {1, 4, 40, 0}, {1, 8, 150, 0}, {2, 2, 10, 0},     {3, 5, 75, 0},
      {3, 3, 20, 1}, {0, 7, 1, 0}, {1, 3, 60, 0, 1}, {2, 2, 40, 0, 2},
  };
  std::vector<std::filesystem::path> files;
  int serial = 0;
  for (const Case& c : cases) {
    const auto generator = std::make_unique<kv::sheet::SheetGenerator>();
    // Options are global, so each case starts from defaults; the final reset leaves defaults for
    // later tests.
    kv::sheet::sheet_options() = kv::sheet::SheetOptions{};
    kv::sheet::SheetOptions& o = kv::sheet::sheet_options();
    o.format = c.format;
    o.list_mode = c.list_mode;
    // Serials 0 to 3 give model/default 0/0, 1/0, 0/1, 1/1, and the pattern repeats.
    o.model_mode = serial % 2;
    o.default_mode = (serial / 2) % 2;
    const std::vector<ListTab> list = sample_list(c.settings, c.per_tab);
    g_walked_list = &list;
    const kv::sheet::SheetListSource source{&walk_list, &product_text};

    std::vector<Bytes> slot_bytes;
    for (int i = 0; i < c.pictures; ++i) slot_bytes.push_back(slot_text(i, 50 + 23 * i));
    const Bytes payload = kv::test::sheets::make_payload(slot_bytes);
    kv::sheet::SheetPictures pics{};
    const int got = kv::sheet::is_data_matrix_format(c.format)
                        ? kv::sheet::build_data_matrix_pictures(*generator, payload.data(), c.format, &pics)
                        : kv::sheet::build_pdf417_pictures(*generator, payload.data(), &pics);
    if (got != c.pictures) throw std::runtime_error("slots cannot be pictured");
    // ++serial makes file names start at 1.
    const std::filesystem::path file = folder / ("generated" + std::to_string(++serial) + ".rtf");
    const int r = kv::sheet::is_data_matrix_format(c.format)
                      ? kv::sheet::write_data_matrix_sheet(source, pics, file.c_str(), "ZEVO KESTRAVON F384", "1.00.05")
                      : kv::sheet::write_pdf417_sheet(source, pics, file.c_str(), "ZEVO KESTRAVON F384", "1.00.05");
    // Cleared once the writer returns, before its result is checked.
    g_walked_list = nullptr;
    if (r != kv::sheet::kSheetComplete) throw std::runtime_error("the writer failed: " + std::to_string(r));
    files.push_back(file);
  }
  kv::sheet::sheet_options() = kv::sheet::SheetOptions{};
  return files;
}

}  // namespace docuvio::test
