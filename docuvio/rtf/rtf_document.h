// An RTF document as the reader understands it: paragraphs of text runs and
// pictures, table rows of cells, page breaks, with their fonts and colours.
// Plain C++; the rich-text box turns it into a QTextDocument.
#pragma once
#include <climits>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace docuvio::rtf {

enum class Align { Left, Right, Center, Justify };

struct Font {
  int number = 0;       // \fN
  std::string name;     // UTF-8, as written
  int charset = 0;      // \fcharsetN
  int codepage = 0;     // code page of its bytes (0: the document's)
  bool symbol = false;  // a symbol font (charset 2): bytes are glyph numbers
};

struct Color {
  uint8_t r = 0, g = 0, b = 0;
  bool automatic = true;  // the empty first entry of the table
  bool operator==(const Color&) const = default;
};

struct CharProps {
  int font = -1;  // index into Document::fonts, -1 none
  int half_points = 24;
  bool bold = false, italic = false, underline = false, strike = false;
  int vertical = 0;   // 1 superscript, -1 subscript
  int color = 0;      // index into Document::colors, 0 automatic
  int highlight = 0;  // index into Document::colors, 0 none
  bool operator==(const CharProps&) const = default;
};

struct ParaProps {
  Align align = Align::Left;
  int left = 0, right = 0, first = 0;  // indents, twips (within kMaxPageTwips)
  int before = 0, after = 0;           // spacing, twips (within kMaxSpacingTwips)
  int line = 0;                        // \sl: 0 single, > 0 at least, < 0 exactly (twips or 240ths, within kMaxSpacingTwips)
  bool line_multiple = false;          // \slmult1: \sl counts 240ths of a line
  std::vector<int> tabs;               // left tab stops, twips (within kMaxPageTwips)
  bool in_table = false;
  bool operator==(const ParaProps&) const = default;
};

struct Picture {
  enum class Kind { Dib, Png, Jpeg };
  Kind kind = Kind::Dib;
  std::vector<uint8_t> data;  // a checked DIB (information header, palette, rows) or the PNG/JPEG file; as read for one left out
  int width = 0, height = 0;  // pixels: its header's (for one left out, from \picw, \pich)
  // A picture that cannot be shown: a kind not drawn here (a metafile), or
  // data that do not hold what their header claims or more pixels than
  // kMaxPicturePixels. It stays in the text, never decoded, so that its
  // room on the page stays and it is told when the page is drawn, and is
  // written back as it was read, under its kind's word as written
  // ("emfblip", "wmetafile8"; empty when it had none).
  bool left_out = false;
  std::string kind_word;
  int picw = 0, pich = 0;     // as written
  int goal_w = 0, goal_h = 0; // \picwgoal, \pichgoal as written (0 when absent)
  int scale_x = 100, scale_y = 100;
  int bits_per_pixel = 0, planes = 0, width_bytes = 0;  // \wbm... as written (0 when absent)
  // The size shown, twips: the goal (or the pixels at 15 twips each) times the scale.
  int shown_w() const;
  int shown_h() const;
};

struct Run {
  std::u16string text;  // '\t' for \tab, U+2028 for \line
  CharProps props;
};
struct PictureRef {
  int index = 0;  // into Document::pictures
  CharProps props;
};
using Inline = std::variant<Run, PictureRef>;

struct Paragraph {
  ParaProps props;
  CharProps mark;  // the character properties of the paragraph mark (an empty line's height)
  std::vector<Inline> content;
  bool page_break_before = false;
};

struct Border {
  int width = 0;  // twips, 0 none
  int color = 0;  // colour index
  bool operator==(const Border&) const = default;
};

struct RowProps {
  int left = 0;  // \trleft
  int gap = 0;   // \trgaph (within kMaxPageTwips)
  Border border; // the row's outer border (the widest of its sides)
  struct CellDef {
    int right = 0;  // \cellx
    Border border;  // the widest of its sides
    bool operator==(const CellDef&) const = default;
  };
  std::vector<CellDef> cells;
  bool operator==(const RowProps&) const = default;
};

struct Cell {
  std::vector<Paragraph> paragraphs;  // at least one
};

struct Row {
  RowProps props;
  std::vector<Cell> cells;  // as many as props.cells
  bool page_break_before = false;
};

using Block = std::variant<Paragraph, Row>;

struct Document {
  int codepage = 1252;  // \ansicpgN (or the code page of \ansi, \mac, \pc, \pca)
  int default_font = -1;  // index into fonts of \deffN, -1 none
  int default_tab = 720;
  std::vector<Font> fonts;
  std::vector<Color> colors;  // colors[0] is the automatic colour
  std::vector<Picture> pictures;
  std::vector<Block> blocks;
};

// Limits that keep any file harmless.
inline constexpr int kMaxGroupDepth = 200;   // deeper groups are skipped whole
inline constexpr int kMaxCells = 63;         // cells of one row
inline constexpr int kMaxPageTwips = 31680;  // 22 inches: a tab stop, an indent, a cell, its gap, a row's indent either way
// Spacing and line spacing, either way: as tall as Qt lays a document out
// (INT_MAX / 256 pixels of 15 twips in its 26.6 fixed point). A sheet that
// needs more is too tall to show anyway, and within it the layout negates
// a line's height and takes four times it in 1/64 pixels without overflow.
inline constexpr int kMaxSpacingTwips = INT_MAX / 256 * 15;
// Each picture is read a row at a time at every size it is drawn at: what
// that holds grows with the picture's width and the pixels drawn, and is
// checked against the memory there is (a progressive JPEG's coefficients,
// which grow with its pixels, too; kvcodecs bounds those and a JPEG's scans
// tighter). The pixels bound the time each drawing takes, every row being
// read: 256 M (a 12000 x 9000 phone photo is 108 M).
inline constexpr int kMaxPicturePixels = 1 << 28;
inline constexpr int kMaxPictureSide = 32767;

// The longest file read as a document. A programming sheet is some
// kilobytes and an RTF document with pictures some megabytes; a longer file
// is refused unread, as one that cannot be read.
inline constexpr uint64_t kMaxFileBytes = 64u << 20;

// Reads an RTF file's bytes. nullopt when they do not begin with "{\rtf"
// (blanks and a UTF-8 byte-order mark before it allowed). Truncated or
// unbalanced input keeps what was read.
std::optional<Document> read(std::string_view bytes);
// Reads the RTF file at `path` (a regular file only). nullopt as well when
// it cannot be read or is longer than kMaxFileBytes.
std::optional<Document> read_file(const std::string& path);

// The characters of a symbol font's glyph number in Unicode (Wingdings 'l' is
// U+25CF); 0 when the font has no such table or the glyph none.
char16_t symbol_to_unicode(std::string_view font_name, uint8_t glyph);

// The Windows code page of a \fcharset value; 0 for "the document's".
int charset_codepage(int charset);

}  // namespace docuvio::rtf
