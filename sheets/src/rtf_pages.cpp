// The pieces of a sheet page: title block, information table, section
// heading, list page with its rows, the fill paragraphs.
#include <cstdio>
#include <string>

#include "platform/local_time.h"
#include "sheets/rtf_sheet.h"

namespace kv::sheet {
namespace {

// Single 15-twip borders of a row in colour 1, of cells and paragraphs in colour 4.
constexpr std::string_view kRowStart =
    R"(\trowd\trgaph10\trleft-10\trbrdrl\brdrs\brdrw15\brdrcf1\trbrdrt\brdrs\brdrw15\brdrcf1)"
    R"(\trbrdrr\brdrs\brdrw15\brdrcf1\trbrdrb\brdrs\brdrw15\brdrcf1\trpaddl10\trpaddr10\trpaddfl3\trpaddfr3)";
// Repeated once per cell by row_definition.
constexpr std::string_view kCellBorders =
    R"(\clbrdrl\brdrw15\brdrs\brdrcf4\clbrdrt\brdrw15\brdrs\brdrcf4\clbrdrr\brdrw15\brdrs\brdrcf4)"
    R"(\clbrdrb\brdrw15\brdrs\brdrcf4)";
constexpr std::string_view kRowEnd =
    R"(\pard\intbl\brdrt\brdrs\brdrw15\brdrcf4 \brdrl\brdrs\brdrw15\brdrcf4 \brdrb\brdrs\brdrw15\brdrcf4 )"
    R"(\brdrr\brdrs\brdrw15\brdrcf4 )";

// Builds a three-cell table row definition whose cells end at the given edges (in twips), then the
// bordered row-end paragraph and the trailing formatting in tail.
std::string row_definition(int edge1, int edge2, int edge3, std::string_view tail) {
  std::string s(kRowStart);
  for (int edge : {edge1, edge2, edge3}) {
    s += kCellBorders;
    s += " \\cellx" + std::to_string(edge);
  }
  s += kRowEnd;
  s += tail;
  return s;
}

void append_pars(std::string& out, int n) {
  for (int i = 0; i < n; ++i) out += "\\par";
}

// The first line of `text`, without its line end.
std::u16string_view line_at(std::u16string_view text) {
  const size_t end = text.find_first_of(u"\r\n");
  return end == std::u16string_view::npos ? text : text.substr(0, end);
}

// The page head, then the section heading with page/total.
void write_heading(std::string& out, const RtfPageHead& head, std::string_view heading, int page, int total) {
  // Both fields are empty until write_rtf_sheet_title has filled the head.
  out += head.title_block;
  out += head.info_table;
  out += R"(\cf1\highlight2\b\fs30  )";
  out += heading;
  out.append(75, ' ');
  out += "\\par\n\\pard\\nowidctlpar\\sl320\\slmult0\\qr\\highlight0\\b0\\fs22 ";
  out += std::to_string(page) + "/" + std::to_string(total);
  out += "\\cf0\\fs24\\par\n\\par\\par\n";
}

}  // namespace

std::string_view rtf_info_row_definition() {
  // Built once on first call and kept, so the returned view stays valid.
  static const std::string s = row_definition(300, 1350, 8390, R"(\sl150\slmult0\b0)");
  return s;
}

std::string_view rtf_list_row_definition() {
  static const std::string s = row_definition(1000, 4890, 8390, R"(\sl150\slmult0\f3\fs20)");
  return s;
}

// With title null the head keeps its earlier contents. write_rtf_list_header later reuses the same
// head, so list pages repeat the title block and info table.
void write_rtf_sheet_title(std::string& out, RtfPageHead& head, const std::string* title,
                           const std::string& subtitle, const std::string* info, std::string_view heading, int page,
                           int total) {
  if (title) {
    head.title_block = R"(\viewkind4\uc1\pard\nowidctlpar\cf1\kerning2\b\f0\fs42 )" + *title + R"( \cf0\fs24  )" +
                       subtitle + " \\par\n\\pard\\nowidctlpar\\sl320\\slmult0\\b0\n";
    head.info_table = info ? *info : std::string();
  }
  write_heading(out, head, heading, page, total);
}

std::string write_rtf_sheet_info(const char16_t* product_text, const char* path, const char* model_text,
                                 const char* default_text) {
  const std::u16string utility = format_model_line(product_text);
  std::string_view p = path ? path : "";
  const size_t slash = p.rfind('/');
  // Only the part after the last '/' is shown: "a/b/c.rtf" gives "c.rtf". A null path gives an
  // empty name.
  const std::string_view file_name = slash == std::string_view::npos ? p : p.substr(slash + 1);
  // The two texts from outside are escaped; the date and the model and default texts are inserted
  // as given.
  const std::string values[5] = {rtf_escape(utility), rtf_escape_utf8(file_name), format_sheet_date(),
                                 model_text ? model_text : "", default_text ? default_text : ""};
  static constexpr const char* kLabels[5] = {"Utility", "File Name", "Date Built", "Model:", "Default:"};
  std::string info(rtf_info_row_definition());
  for (int i = 0; i < 5; ++i) {
    // Each row has a narrow cell with one character in font 1 at size 12 half-points, the label
    // cell, and the value after a tab.
    info += R"(\qr\f1\fs12  l\cell \ql\f2\fs20  )";
    info += kLabels[i];
    info += R"(\cell: \tab )";
    info += values[i];
    info += "\\cell \\row\n";
  }
  info += R"(\pard\fs8\par)";
  return info;
}

// The returned size is the page buffer's length after appending; ListPager does not use it.
size_t write_rtf_list_tab_title(std::string& page, std::u16string_view title) {
  page += R"(\pard\nowidctlpar\qj\b\f3\fs20 )";
  page += rtf_escape(title);
  page += "\\par \n";
  // The row definition follows the title so the rows that come after it form a table.
  page += rtf_list_row_definition();
  return page.size();
}

size_t write_rtf_list_row(std::string& page, std::u16string_view caption, std::u16string_view value) {
  page += "\\b0";
  page.append(11, ' ');
  page += "\\cell ";
  page += rtf_escape(caption);
  page += "\\cell ";
  page += rtf_escape(value);
  page += "\\cell\\row\n";
  return page.size();
}

// Every list page starts with \page, because symbol pages or earlier list pages always come before
// it.
void write_rtf_list_header(std::string& out, const RtfPageHead& head, const std::string& page, bool starts_with_row,
                           int lines_used, int page_no, int total) {
  out += "\\page";
  write_heading(out, head, "Configuration List", page_no, total);
  if (starts_with_row) out += rtf_list_row_definition();
  out += page;
  out += "\\pard\\nowidctlpar\\sl240\\slmult1\\qc\\lang2052\\kerning0\\b0\\f1\\fs20\n";
  int fill = 0;
  // One paragraph for each step of 2 from lines_used up to kListPageLines. With L =
  // kListPageLines: L-10 gives 6, L-2 gives 2+2 = 4 and L gives 1+1 = 2.
  for (int v = lines_used; v <= kListPageLines; v += 2) ++fill;
  if (lines_used == kListPageLines) fill += 1;
  if (lines_used == kListPageLines - 2 || lines_used == kListPageLines - 1) fill += 2;
  append_pars(out, fill);
  out += '\n';
}

std::string format_sheet_date() {
  const kv::LocalTime t = kv::local_time_now();
  char buf[32];
  // Year, month and day from local time, zero-padded to 4, 2 and 2 digits and separated by '/'.
  std::snprintf(buf, sizeof buf, "%04d/%02d/%02d", t.year, t.month, t.day);
  return buf;
}

// Takes the text after the first space of the first line, then a space, then the text after the
// first '.' of the second line, up to that line's end. u"Tool Alpha 1\nVersion 2.5.1" gives
// u"Alpha 1 5.1". Null gives a single space.
std::u16string format_model_line(const char16_t* product_text) {
  if (!product_text) return u" ";
  const std::u16string_view text(product_text);
  const std::u16string_view first = line_at(text);
  const size_t blank = first.find(u' ');
  std::u16string out(blank == std::u16string_view::npos ? std::u16string_view() : first.substr(blank + 1));
  out += u' ';
  // Only '\n' starts a second line; a "\r\n" ending works because the rest begins after the '\n'.
  const size_t next = text.find(u'\n');
  if (next != std::u16string_view::npos) {
    const std::u16string_view rest = text.substr(next + 1);
    const size_t dot = rest.find(u'.');
    if (dot != std::u16string_view::npos) out += line_at(rest.substr(dot + 1));
  }
  return out;
}

void write_rtf_row_template(std::string& out) {
  // A one-cell row 40 twips high, shaded in colour 2, spanning to 8000 twips.
  out += R"(\trowd\trgaph10\trleft-10\trrh40\clcbpat2\cellx8000\pard\intbl\sl0\slmult0\fs4\cell\row)";
  out += "\n\\pard";
}

}  // namespace kv::sheet
