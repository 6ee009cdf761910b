// The reader's control words in running text, each against the whole model
// it leaves: header, character, paragraph and table words, special
// characters, with and without a parameter.
#include <gtest/gtest.h>

#include <string>

#include "docuvio/rtf/rtf_document.h"

namespace docuvio::test::rtf_words {
namespace {

// Renders UTF-16 text as printable ASCII so expectations stay readable: code units 0x20 to 0x7E
// pass through and every other unit becomes its hex value in angle brackets, e.g. a tab (0x09)
// becomes <9> and U+20AC becomes <20AC>.
std::string text_of(const std::u16string& s) {
  std::string out;
  for (char16_t ch : s) {
    if (ch >= 0x20 && ch < 0x7F) {
      out += static_cast<char>(ch);
    } else {
      // Eight bytes hold the widest form, <FFFF>, plus the terminator.
      char buf[8];
      std::snprintf(buf, sizeof buf, "<%X>", static_cast<unsigned>(ch));
      out += buf;
    }
  }
  return out;
}

// What differs from the defaults, as " name=value".
std::string chars_of(const rtf::CharProps& c) {
  // A default-constructed CharProps is the baseline for font and size; the flags, vertical, color
  // and highlight print whenever they are set or nonzero.
  const rtf::CharProps d;
  std::string out;
  auto field = [&out](bool differs, const char* name, int value) {
    if (differs) out += std::string(" ") + name + "=" + std::to_string(value);
  };
  field(c.font != d.font, "font", c.font);
  field(c.half_points != d.half_points, "fs", c.half_points);
  // Flags print as =1, so a bold run reads b=1.
  field(c.bold, "b", 1);
  field(c.italic, "i", 1);
  field(c.underline, "ul", 1);
  field(c.strike, "strike", 1);
  field(c.vertical != 0, "vertical", c.vertical);
  field(c.color != 0, "cf", c.color);
  field(c.highlight != 0, "highlight", c.highlight);
  return out;
}

// Paragraph properties follow the same scheme: alignment is compared with the default, indents and
// spacing print when nonzero, and tab stops print in stored order.
std::string para_of(const rtf::ParaProps& p) {
  const rtf::ParaProps d;
  std::string out;
  auto field = [&out](bool differs, const char* name, int value) {
    if (differs) out += std::string(" ") + name + "=" + std::to_string(value);
  };
  // Alignment prints as its enum's integer, which the cases show as 1 for \qr, 2 for \qc and 3 for
  // \qj and \qd.
  field(p.align != d.align, "align", static_cast<int>(p.align));
  field(p.left != 0, "li", p.left);
  field(p.right != 0, "ri", p.right);
  field(p.first != 0, "fi", p.first);
  field(p.before != 0, "sb", p.before);
  field(p.after != 0, "sa", p.after);
  field(p.line != 0, "sl", p.line);
  field(p.line_multiple, "slmult", 1);
  // Tab stops print one " tx=" each, with no default to compare against; the limits test searches
  // for these.
  for (int t : p.tabs) out += " tx=" + std::to_string(t);
  field(p.in_table, "intbl", 1);
  return out;
}

// Formats one paragraph as P[paragraph props, page flag | paragraph-mark character props], then
// each content item: runs as quoted text with their differing props, pictures as pict and their
// index. A paragraph with no content ends at the bracket, as empty cells do in the table cases.
std::string paragraph_of(const rtf::Paragraph& p) {
  std::string out = "P[" + para_of(p.props) + (p.page_break_before ? " page" : "") + " |" + chars_of(p.mark) + "]";
  for (const auto& item : p.content) {
    if (const auto* r = std::get_if<rtf::Run>(&item)) {
      out += " \"" + text_of(r->text) + "\"" + chars_of(r->props);
    } else {
      // Any item that is not a Run is taken as a PictureRef; std::get throws if it holds something
      // else.
      out += " pict" + std::to_string(std::get<rtf::PictureRef>(item).index);
    }
  }
  return out;
}

std::string border_of(const rtf::Border& b) {
  // A border prints only when its width or color is nonzero, as width/color; width 20 and color 2
  // give border=20/2.
  return b.width || b.color ? " border=" + std::to_string(b.width) + "/" + std::to_string(b.color) : "";
}

// The whole model, one line per block after a line of document fields.
std::string describe(const rtf::Document& d) {
  // The first line holds code page, default font and default tab width; the cases show 1252, -1
  // and 720 when the body sets none of them.
  std::string out = "cp=" + std::to_string(d.codepage) + " deff=" + std::to_string(d.default_font) +
                    " tab=" + std::to_string(d.default_tab) + "\n";
  for (const auto& block : d.blocks) {
    if (const auto* p = std::get_if<rtf::Paragraph>(&block)) {
      out += paragraph_of(*p) + "\n";
      continue;
    }
    // Blocks that are not paragraphs are rows: a header with left edge, gap, row border and page
    // flag, then each cell definition's right edge and border, then every cell's paragraphs
    // indented by two spaces.
    const auto& row = std::get<rtf::Row>(block);
    out += "R[left=" + std::to_string(row.props.left) + " gap=" + std::to_string(row.props.gap) +
           border_of(row.props.border) + (row.page_break_before ? " page" : "") + "]";
    for (const auto& def : row.props.cells) out += " cellx=" + std::to_string(def.right) + border_of(def.border);
    out += "\n";
    for (const auto& cell : row.cells) {
      for (const auto& p : cell.paragraphs) out += "  " + paragraph_of(p) + "\n";
    }
  }
  return out;
}

std::string read_described(const std::string& body) {
  // Every case shares this header: \deff9 names a font the table lacks, which the cases show as
  // deff=-1; the table lists fonts 0 and 3; the color table has an empty first entry and two
  // colors, so color numbers 1 and 2 are valid.
  const std::string head =
      "{\\rtf1\\deff9{\\fonttbl{\\f0 Arial;}{\\f3 Courier;}}{\\colortbl ;\\red1\\green2\\blue3;\\red4\\green5\\blue6;}";
  // The appended brace closes the group the header opened; a failed read yields "not read", so the
  // mismatch still prints.
  const auto d = rtf::read(head + body + "}");
  return d ? describe(*d) : "not read";
}

// One input body and the exact describe() text it must produce.
struct WordCase {
  const char* body;
  const char* model;
};

// Each case compares the whole model, so a word that leaks into another property fails too.
// Out-of-range parameters are ignored: \ansicpg0, a bare \ansicpg and 65536 keep 1252, \deftab0
// and 31680 keep 720, and \fs0 and \fs3277 keep the previous size while 3276 is taken. \deff3 and
// \f3 store font 1, the font's position in the table, and \deff7 leaves -1.
TEST(RtfWords, EachWordLeavesItsMark) {
  const WordCase cases[] = {
      // Document header
      {"\\ansi a\\par",
       "cp=1252 deff=-1 tab=720\nP[ |] \"a\"\n"},
      {"\\mac a\\par",
       "cp=10000 deff=-1 tab=720\nP[ |] \"a\"\n"},
      {"\\pc a\\par",
       "cp=437 deff=-1 tab=720\nP[ |] \"a\"\n"},
      {"\\pca a\\par",
       "cp=850 deff=-1 tab=720\nP[ |] \"a\"\n"},
      {"\\ansicpg936 a\\par",
       "cp=936 deff=-1 tab=720\nP[ |] \"a\"\n"},
      {"\\ansicpg0\\ansicpg a\\par",
       "cp=1252 deff=-1 tab=720\nP[ |] \"a\"\n"},
      {"\\ansicpg65536 a\\par",
       "cp=1252 deff=-1 tab=720\nP[ |] \"a\"\n"},
      {"\\deff3 a\\par",
       "cp=1252 deff=1 tab=720\nP[ | font=1] \"a\" font=1\n"},
      {"\\deff7 a\\par",
       "cp=1252 deff=-1 tab=720\nP[ |] \"a\"\n"},
      {"\\deftab360 a\\par",
       "cp=1252 deff=-1 tab=360\nP[ |] \"a\"\n"},
      {"\\deftab0 a\\par",
       "cp=1252 deff=-1 tab=720\nP[ |] \"a\"\n"},
      {"\\deftab31680 a\\par",
       "cp=1252 deff=-1 tab=720\nP[ |] \"a\"\n"},
      {"\\uc2\\u8364 ab c\\par",
       "cp=1252 deff=-1 tab=720\nP[ |] \"<20AC> c\"\n"},
      {"\\uc20\\u65 abc\\par",
       "cp=1252 deff=-1 tab=720\nP[ |] \"A\"\n"},
      {"\\uc-1\\u65 bc\\par",
       "cp=1252 deff=-1 tab=720\nP[ |] \"Abc\"\n"},
      {"\\u-10 ?x\\par",
       "cp=1252 deff=-1 tab=720\nP[ |] \"<FFF6>x\"\n"},
      // Character properties
      {"\\b a\\b0 b\\b1 c\\b-1 d\\par",
       "cp=1252 deff=-1 tab=720\nP[ | b=1] \"a\" b=1 \"b\" \"cd\" b=1\n"},
      {"\\i a\\i0 b\\par",
       "cp=1252 deff=-1 tab=720\nP[ |] \"a\" i=1 \"b\"\n"},
      {"\\ul a\\ulnone b\\ul c\\ul0 d\\par",
       "cp=1252 deff=-1 tab=720\nP[ |] \"a\" ul=1 \"b\" \"c\" ul=1 \"d\"\n"},
      {"\\strike a\\strike0 b\\par",
       "cp=1252 deff=-1 tab=720\nP[ |] \"a\" strike=1 \"b\"\n"},
      {"\\super a\\sub b\\nosupersub c\\par",
       "cp=1252 deff=-1 tab=720\nP[ |] \"a\" vertical=1 \"b\" vertical=-1 \"c\"\n"},
      {"\\cf2 a\\cf0 b\\cf\\par",
       "cp=1252 deff=-1 tab=720\nP[ |] \"a\" cf=2 \"b\"\n"},
      {"\\cb1 a\\highlight2 b\\chcbpat0 c\\par",
       "cp=1252 deff=-1 tab=720\nP[ |] \"a\" highlight=1 \"b\" highlight=2 \"c\"\n"},
      {"\\v a\\v0 b\\v1 c\\par",
       "cp=1252 deff=-1 tab=720\nP[ |] \"b\"\n"},
      {"\\f3 a\\f0 b\\f9 c\\f\\par",
       "cp=1252 deff=-1 tab=720\nP[ | font=0] \"a\" font=1 \"b\" font=0 \"c\"\n"},
      {"\\fs30 a\\fs0 b\\fs3277 c\\fs3276 d\\par",
       "cp=1252 deff=-1 tab=720\nP[ | fs=3276] \"abc\" fs=30 \"d\" fs=3276\n"},
      {"\\b\\i\\f3\\v\\fs40\\cf1\\plain a\\par",
       "cp=1252 deff=-1 tab=720\nP[ |] \"a\"\n"},
      // Paragraph properties
      {"\\ql a\\par\\qr b\\par\\qc c\\par\\qj d\\par\\qd e\\par\\pard f\\par",
       "cp=1252 deff=-1 tab=720\nP[ |] \"a\"\nP[ align=1 |] \"b\"\nP[ align=2 |] \"c\"\nP[ align=3 |] \"d\"\nP[ align=3 |] \"e\"\nP[ |] \"f\"\n"},
      {"\\li10\\ri20\\fi-30 a\\par\\pard b\\par",
       "cp=1252 deff=-1 tab=720\nP[ li=10 ri=20 fi=-30 |] \"a\"\nP[ |] \"b\"\n"},
      {"\\sb-5\\sa7 a\\par\\sb5\\sa-7 b\\par",
       "cp=1252 deff=-1 tab=720\nP[ sa=7 |] \"a\"\nP[ sb=5 |] \"b\"\n"},
      {"\\sl1000 a\\par\\sl-240\\slmult1 b\\par\\slmult0 c\\par",
       "cp=1252 deff=-1 tab=720\nP[ |] \"a\"\nP[ sl=-240 slmult=1 |] \"b\"\nP[ sl=-240 |] \"c\"\n"},
      {"\\tx100\\tx200 a\\par",
       "cp=1252 deff=-1 tab=720\nP[ tx=100 tx=200 |] \"a\"\n"},
      {"\\intbl a\\par",
       "cp=1252 deff=-1 tab=720\nR[left=0 gap=0] cellx=1440\n  P[ intbl=1 |] \"a\"\n"},
      // Special characters
      {"a\\par b\\sect c\\page d\\par",
       "cp=1252 deff=-1 tab=720\nP[ |] \"a\"\nP[ |] \"b\"\nP[ |] \"c\"\nP[ page |] \"d\"\n"},
      {"\\tab\\line\\column\\emdash\\endash\\emspace\\enspace\\qmspace\\bullet\\lquote\\rquote\\ldblquote\\rdblquote\\par",
       "cp=1252 deff=-1 tab=720\nP[ |] \"<9><2028><2028><2014><2013><2003><2002><2005><2022><2018><2019><201C><201D>\"\n"},
      {"\\bin3 abcd\\par",
       "cp=1252 deff=-1 tab=720\nP[ |] \"d\"\n"},
      {"\\bin0 x\\bin-1 y\\par",
       "cp=1252 deff=-1 tab=720\nP[ |] \"xy\"\n"},
      {"\\bin999 xy",
       "cp=1252 deff=-1 tab=720\n"},
      // Tables
      {"\\trowd\\trleft-10\\trgaph-5\\cellx100\\cellx200\\intbl a\\cell b\\cell\\row",
       "cp=1252 deff=-1 tab=720\nR[left=-10 gap=0] cellx=100 cellx=200\n  P[ intbl=1 |] \"a\"\n  P[ intbl=1 |] \"b\"\n"},
      {"\\trowd\\trgaph7\\cellx100\\intbl a\\cell\\row\\trowd\\intbl b\\cell\\row c\\par",
       "cp=1252 deff=-1 tab=720\nR[left=0 gap=7] cellx=100\n  P[ intbl=1 |] \"a\"\nR[left=0 gap=0] cellx=1440\n  P[ intbl=1 |] \"b\"\nR[left=0 gap=0] cellx=1440\n  P[ intbl=1 |] \"c\"\n"},
      {"\\trowd\\trbrdrl\\brdrw20\\brdrcf1\\clbrdrt\\brdrw5\\cellx10\\clbrdrb\\brdrnone\\cellx20\\trbrdrr\\brdrcf2\\clbrdrr\\brdrw3\\cellx30\\intbl a\\cell\\row",
       "cp=1252 deff=-1 tab=720\nR[left=0 gap=0 border=20/2] cellx=10 border=5/0 cellx=20 cellx=30 border=3/0\n  P[ intbl=1 |] \"a\"\n  P[ intbl=1 |]\n  P[ intbl=1 |]\n"},
      {"\\trowd\\trbrdrt\\brdrw4\\trbrdrb\\brdrw2\\clbrdrl\\brdrcf2\\cellx10\\brdrw9\\cellx20\\intbl a\\cell\\row",
       "cp=1252 deff=-1 tab=720\nR[left=0 gap=0 border=4/0] cellx=10 border=0/2 cellx=20\n  P[ intbl=1 |] \"a\"\n  P[ intbl=1 |]\n"},
      // Nested tables: each nested cell a paragraph of its cell, their row
      // definitions and the text for readers without them left out
      {"\\trowd\\cellx100\\cellx200\\intbl a\\cell\\itap2 b\\nestcell c\\nestcell{\\*\\nesttableprops\\trowd\\cellx50"
       "\\cellx90\\nestrow}{\\nonesttables b\\tab c\\par}\\itap1\\cell\\row",
       "cp=1252 deff=-1 tab=720\nR[left=0 gap=0] cellx=100 cellx=200\n  P[ intbl=1 |] \"a\"\n  P[ intbl=1 |] \"b\"\n"
       "  P[ intbl=1 |] \"c\"\n  P[ intbl=1 |]\n"},
      {"\\trowd\\cellx100\\intbl\\itap2 a\\nestcell b\\nestrow{\\nesttableprops\\trowd\\cellx50\\nestrow}\\itap1 c\\cell\\row",
       "cp=1252 deff=-1 tab=720\nR[left=0 gap=0] cellx=100\n  P[ intbl=1 |] \"a\"\n  P[ intbl=1 |] \"b\"\n"
       "  P[ intbl=1 |] \"c\"\n"},
      {"\\trowd\\cellx100\\itap1 a\\par\\itap0 b\\cell\\row",
       "cp=1252 deff=-1 tab=720\nR[left=0 gap=0] cellx=100\n  P[ intbl=1 |] \"a\"\n  P[ intbl=1 |] \"b\"\n"},
      // Unknown words leave nothing
      {"\\foo a\\bar1 b\\par",
       "cp=1252 deff=-1 tab=720\nP[ |] \"ab\"\n"},
  };
  // Streaming the body after a failure names the case that failed.
  for (const WordCase& c : cases) EXPECT_EQ(read_described(c.body), c.model) << c.body;
}

// At most 64 tab stops and 63 cells.
TEST(RtfWords, TabsAndCellsStopAtTheirLimits) {
  // Seventy tab stops on one paragraph and seventy cell edges on one row exceed both limits; the
  // earliest entries are the ones kept.
  std::string tabs, cells;
  for (int i = 1; i <= 70; ++i) {
    tabs += "\\tx" + std::to_string(i);
    cells += "\\cellx" + std::to_string(i);
  }
  const std::string model = read_described(tabs + " a\\par\\trowd" + cells + "\\intbl a\\cell\\row");
  // Tab 64 must be there and tab 65 absent.
  EXPECT_NE(model.find(" tx=64 "), std::string::npos) << model;
  EXPECT_EQ(model.find(" tx=65 "), std::string::npos) << model;
  // The newline makes cellx=63 the last definition on the row line.
  EXPECT_NE(model.find(" cellx=63\n"), std::string::npos) << model;
  EXPECT_EQ(model.find(" cellx=64"), std::string::npos) << model;
}

}  // namespace
}  // namespace docuvio::test::rtf_words
