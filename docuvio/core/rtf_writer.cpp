// The RTF writer. Every paragraph starts with \pard and its properties and
// ends with \par (or \cell); character properties are written where they
// change; text beyond ASCII goes out as \uN with '?' for older readers.
#include "docuvio/core/rtf_writer.h"

#include <QTextBlock>
#include <QTextDocument>
#include <QTextFrame>
#include <QTextTable>
#include <QVariant>
#include <map>
#include <vector>

#include "docuvio/core/text_document.h"

namespace docuvio {

namespace {

// Layout units (96 dots an inch) to twips.
int twips(qreal px) { return qRound(px * kTwipsPerPixel); }

// Character properties the writer has last put in the body. Its defaults (font 0, 24 half-points,
// nothing set, colour 0) are where cur_ starts, so change_to writes only what differs from them.
struct CharState {
  int font = 0;
  // RTF's \fs counts half-points: 24 is 12 pt.
  int half_points = 24;
  bool bold = false, italic = false, underline = false, strike = false;
  // 1 superscript, -1 subscript, 0 neither.
  int vertical = 0;
  // Index into the colour table; 0 is its leading empty entry, the automatic colour.
  int color = 0;
  int highlight = 0;
};

class Writer {
 public:
  explicit Writer(const QTextDocument& doc) : doc_(doc) {}

  // The body is written first because writing it fills the font and colour tables; the header
  // holding those tables is then put in front of it. The code page is the one build_document
  // stored on the document, or 1252 when none was stored.
  std::string run() {
    walk_frame(doc_.rootFrame());
    std::string out = "{\\rtf1\\ansi\\ansicpg";
    const QVariant cp = doc_.property("rtfCodepage");
    out += std::to_string(cp.isValid() ? cp.toInt() : 1252);
    out += "\\deff0\\deftab" + std::to_string(twips(doc_.defaultTextOption().tabStopDistance()));
    out += "{\\fonttbl";
    // \deff0 names font 0, so a document with no text still gets one table entry (empty name,
    // charset 0).
    if (fonts_.empty()) font_index(QString(), 0);
    for (size_t i = 0; i < fonts_.size(); ++i) {
      out += "{\\f" + std::to_string(i) + "\\fnil\\fcharset" + std::to_string(fonts_[i].second) + " ";
      // With names set, ';' is dropped because it ends a font table entry.
      append_text(out, fonts_[i].first, true);
      out += ";}";
    }
    // The leading ';' is entry 0, so colors_[i] is written as entry i + 1.
    out += "}\n{\\colortbl ;";
    for (const QColor& c : colors_)
      out += "\\red" + std::to_string(c.red()) + "\\green" + std::to_string(c.green()) + "\\blue" +
             std::to_string(c.blue()) + ";";
    out += "}\n\\viewkind4\\uc1\n";
    out += body_;
    out += "}\n";
    return out;
  }

 private:
  // ---- tables of fonts and colours, in order of first use ----
  int font_index(const QString& name, int charset) {
    for (size_t i = 0; i < fonts_.size(); ++i)
      if (fonts_[i].first == name && fonts_[i].second == charset) return static_cast<int>(i);
    fonts_.emplace_back(name, charset);
    return static_cast<int>(fonts_.size()) - 1;
  }

  // No brush maps to 0 (automatic). Equal RGB colours share one entry; the answer is the entry's
  // position after the empty one.
  int color_index(const QBrush& b) {
    if (b.style() == Qt::NoBrush) return 0;
    const QColor c = b.color().toRgb();
    for (size_t i = 0; i < colors_.size(); ++i)
      if (colors_[i] == c) return static_cast<int>(i) + 1;
    colors_.push_back(c);
    return static_cast<int>(colors_.size());
  }

  // An invalid colour, as from an unset property, also maps to the automatic entry.
  int color_index(const QColor& c) { return c.isValid() ? color_index(QBrush(c)) : 0; }

  // The name as read (kFontName) is preferred over the format's families, which font_families may
  // have replaced by a substitute. It falls back to the first family, then the document's default
  // font.
  CharState state_of(const QTextCharFormat& f) {
    CharState s;
    QString name = f.property(kFontName).toString();
    if (!f.hasProperty(kFontName)) {
      const QStringList fams = f.fontFamilies().toStringList();
      name = fams.isEmpty() ? doc_.defaultFont().family() : fams.first();
    }
    s.font = font_index(name, f.intProperty(kFontCharset));
    const double pt = f.hasProperty(QTextFormat::FontPointSize) ? f.fontPointSize() : doc_.defaultFont().pointSizeF();
    // Rounded half-points: 10.5 pt gives 21. A size of zero or less gives 24.
    s.half_points = pt > 0 ? qRound(pt * 2) : 24;
    // Any weight from DemiBold up counts as \b.
    s.bold = f.fontWeight() >= QFont::DemiBold;
    s.italic = f.fontItalic();
    s.underline = f.fontUnderline();
    s.strike = f.fontStrikeOut();
    s.vertical = f.verticalAlignment() == QTextCharFormat::AlignSuperScript ? 1
                 : f.verticalAlignment() == QTextCharFormat::AlignSubScript ? -1
                                                                             : 0;
    s.color = color_index(f.foreground());
    s.highlight = color_index(f.background());
    return s;
  }

  // ---- output ----
  void word(const char* w) {
    body_ += w;
    delim_ = true;
  }
  void word(const char* w, long n) {
    body_ += w;
    body_ += std::to_string(n);
    delim_ = true;
  }

  // Writes only the words whose property differs from cur_, then records s as current. A
  // paragraph's \pard does not reset character state, so cur_ carries across paragraphs.
  void change_to(const CharState& s) {
    if (s.font != cur_.font) word("\\f", s.font);
    if (s.half_points != cur_.half_points) word("\\fs", s.half_points);
    if (s.bold != cur_.bold) word(s.bold ? "\\b" : "\\b0");
    if (s.italic != cur_.italic) word(s.italic ? "\\i" : "\\i0");
    if (s.underline != cur_.underline) word(s.underline ? "\\ul" : "\\ulnone");
    if (s.strike != cur_.strike) word(s.strike ? "\\strike" : "\\strike0");
    if (s.vertical != cur_.vertical) word(s.vertical > 0 ? "\\super" : s.vertical < 0 ? "\\sub" : "\\nosupersub");
    if (s.color != cur_.color) word("\\cf", s.color);
    if (s.highlight != cur_.highlight) word("\\highlight", s.highlight);
    cur_ = s;
  }

  // Text as RTF; `names` for the font table (no \tab or \line there).
  void append_text(std::string& out, const QString& text, bool names) {
    for (QChar qc : text) {
      const char16_t c = qc.unicode();
      auto lead = [&]() {
        if (delim_) out += ' ';
        delim_ = false;
      };
      if (c == u'\\' || c == u'{' || c == u'}') {
        delim_ = false;
        out += '\\';
        out += static_cast<char>(c);
      } else if (c >= 0x20 && c < 0x7F) {
        // Skipped, not escaped, in a font name.
        if (names && c == u';') continue;
        lead();
        out += static_cast<char>(c);
      } else if (!names && c == u'\t') {
        out += "\\tab";
        delim_ = true;
      } else if (!names && (c == 0x2028 || c == u'\n')) {
        out += "\\line";
        delim_ = true;
      } else if (c == 0x00A0) {
        delim_ = false;
        out += "\\~";
      } else if (c == 0x2011) {
        delim_ = false;
        out += "\\_";
      } else if (c < 0x20 || c == 0x7F || c == 0xFFFC || c == 0xFDD0 || c == 0xFDD1 || c == 0x2029) {
        continue;
      } else {
        out += "\\u" + std::to_string(c > 32767 ? static_cast<int>(c) - 65536 : static_cast<int>(c)) + "?";
        delim_ = false;
      }
    }
  }

  // The picture's character state is written first, so the font and colours around it match the
  // reader's. The data goes out as two lowercase hex digits per byte, with a line break after
  // every 40 bytes (80 digits).
  void write_picture(const QTextCharFormat& f) {
    static const char* hex = "0123456789abcdef";
    change_to(state_of(f));
    body_ += "{\\pict";
    if (f.boolProperty(kPictLeftOut)) {
      // Kept as it was read, kind and data alike.
      if (const QString word = f.stringProperty(kPictKindWord); !word.isEmpty()) body_ += "\\" + word.toStdString();
    } else {
      switch (static_cast<rtf::Picture::Kind>(f.intProperty(kPictKind))) {
        case rtf::Picture::Kind::Dib: body_ += "\\dibitmap0"; break;
        case rtf::Picture::Kind::Png: body_ += "\\pngblip"; break;
        case rtf::Picture::Kind::Jpeg: body_ += "\\jpegblip"; break;
      }
    }
    auto num = [&](const char* w, int prop, bool only_if_set) {
      const int v = f.intProperty(prop);
      // only_if_set leaves out a property that is 0; \picw and \pich are always written.
      if (only_if_set && v == 0) return;
      body_ += w + std::to_string(v);
    };
    num("\\picw", kPictPicw, false);
    num("\\pich", kPictPich, false);
    num("\\wbmbitspixel", kPictBits, true);
    num("\\wbmplanes", kPictPlanes, true);
    num("\\wbmwidthbytes", kPictWidthBytes, true);
    num("\\picwgoal", kPictGoalW, true);
    num("\\pichgoal", kPictGoalH, true);
    // 100 is the default scale, so it is left out; a 0 is left out by only_if_set.
    if (f.intProperty(kPictScaleX) != 100) num("\\picscalex", kPictScaleX, true);
    if (f.intProperty(kPictScaleY) != 100) num("\\picscaley", kPictScaleY, true);
    body_ += "\n";
    const QByteArray data = f.property(kPictData).toByteArray();
    for (qsizetype i = 0; i < data.size(); ++i) {
      const auto b = static_cast<uint8_t>(data[i]);
      body_ += hex[b >> 4];
      body_ += hex[b & 15];
      if (i % 40 == 39) body_ += '\n';
    }
    body_ += "}";
    delim_ = false;
  }

  // \page must come before \pard. Alignment is chosen in the order right, centre, justify, and
  // left is written as nothing. kJustifiedAfterTabs turns back into \qj a paragraph that
  // block_format built as left-aligned.
  void write_para_props(const QTextBlockFormat& f, bool in_table, bool page_break) {
    if (page_break) word("\\page");
    word("\\pard");
    if (in_table) word("\\intbl");
    const Qt::Alignment a = f.alignment() & Qt::AlignHorizontal_Mask;
    if (a & Qt::AlignRight) word("\\qr");
    else if (a & Qt::AlignHCenter) word("\\qc");
    else if ((a & Qt::AlignJustify) || f.boolProperty(kJustifiedAfterTabs)) word("\\qj");
    // A length that rounds to 0 twips is not written.
    auto length = [&](const char* w, double v) {
      if (twips(v) != 0) word(w, twips(v));
    };
    // kIndentsRead holds the twips as read before hold_indents_in_cell clamped them for the cell,
    // so the file keeps the original indents.
    if (f.hasProperty(kIndentsRead)) {
      const QVariantList read = f.property(kIndentsRead).toList();
      const char* const words[] = {"\\li", "\\ri", "\\fi"};
      for (int i = 0; i < 3; ++i)
        if (read.value(i).toInt() != 0) word(words[i], read.value(i).toInt());
    } else {
      length("\\li", f.leftMargin());
      length("\\ri", f.rightMargin());
      length("\\fi", f.textIndent());
    }
    length("\\sb", f.topMargin());
    length("\\sa", f.bottomMargin());
    int line = 0;
    bool multiple = false;
    // kLineSpacing is \sl as read. Without it the value is derived: fixed height gives negative
    // twips, minimum height positive twips, and proportional 150% gives 150 * 240 / 100 = 360 with
    // \slmult1.
    if (f.hasProperty(kLineSpacing)) {
      line = f.intProperty(kLineSpacing);
      multiple = f.boolProperty(kLineMultiple);
    } else {
      switch (f.lineHeightType()) {
        case QTextBlockFormat::FixedHeight: line = -twips(f.lineHeight()); break;
        case QTextBlockFormat::MinimumHeight: line = twips(f.lineHeight()); break;
        case QTextBlockFormat::ProportionalHeight:
          line = qRound(f.lineHeight() * 240 / 100);
          multiple = true;
          break;
        default: break;
      }
    }
    if (line != 0) {
      word("\\sl", line);
      word("\\slmult", multiple ? 1 : 0);
    }
    // kTabStopsRead holds the stops as read, before fit_tabs_to_cell added stops of its own.
    if (f.hasProperty(kTabStopsRead)) {
      for (const QVariant& t : f.property(kTabStopsRead).toList()) word("\\tx", t.toInt());
    } else {
      for (const QTextOption::Tab& t : f.tabPositions()) word("\\tx", twips(t.position));
    }
  }

  void write_block(const QTextBlock& b, bool in_table, const char* end) {
    const QTextBlockFormat bf = b.blockFormat();
    // Inside a table the page break is written once, by write_table before the first row.
    write_para_props(bf, in_table, !in_table && bf.boolProperty(kPageBreakBefore));
    for (QTextBlock::iterator it = b.begin(); !it.atEnd(); ++it) {
      const QTextFragment frag = it.fragment();
      if (!frag.isValid()) continue;
      const QTextCharFormat f = frag.charFormat();
      const QString text = frag.text();
      if (is_picture(f)) {
        // One fragment can hold several adjacent pictures with one format; each U+FFFC writes the
        // picture once.
        for (QChar c : text)
          if (c == QChar::ObjectReplacementCharacter) write_picture(f);
        continue;
      }
      change_to(state_of(f));
      append_text(body_, text, false);
    }
    // The block's own character format is the paragraph mark's; it is written just before the
    // ending word so the mark keeps its formatting.
    change_to(state_of(b.charFormat()));
    word(end);
    body_ += '\n';
    delim_ = false;
  }

  void write_table(const QTextTable* t) {
    const QTextTableFormat tf = t->format();
    // Each value prefers the twips stored when the table was built and otherwise converts the Qt
    // length. Every row gets the same \trowd properties, since one QTextTable holds rows with
    // equal row properties.
    const int left = tf.hasProperty(kRowLeft) ? tf.intProperty(kRowLeft) : twips(tf.leftMargin());
    const int gap = tf.hasProperty(kRowGap) ? tf.intProperty(kRowGap) : twips(tf.cellPadding());
    const int bw = tf.hasProperty(kRowBorderWidth) ? tf.intProperty(kRowBorderWidth) : twips(tf.border());
    const int bc = color_index(tf.property(kRowBorderColor).value<QColor>());
    const QList<QTextLength> widths = tf.columnWidthConstraints();
    for (int r = 0; r < t->rows(); ++r) {
      if (r == 0 && tf.boolProperty(kPageBreakBefore)) word("\\page");
      word("\\trowd");
      word("\\trgaph", gap);
      word("\\trleft", left);
      if (bw > 0)
        for (const char* side : {"\\trbrdrt", "\\trbrdrl", "\\trbrdrb", "\\trbrdrr"}) border(side, bw, bc);
      int edge = left;
      for (int c = 0; c < t->columns(); ++c) {
        const QTextTableCellFormat cf = t->cellAt(r, c).format().toTableCellFormat();
        // Edges accumulate from the row's left: with left 108 and widths of 100 and 50 units (1500
        // and 750 twips) they are 1608 and 2358. A column without a width constraint adds 1440. A
        // stored kCellRight overrides the edge, and later columns continue from it.
        edge += c < widths.size() ? twips(widths[c].rawValue()) : 1440;
        const int right = cf.hasProperty(kCellRight) ? cf.intProperty(kCellRight) : edge;
        edge = right;
        const int w = cf.hasProperty(kCellBorderWidth) ? cf.intProperty(kCellBorderWidth) : 0;
        if (w > 0) {
          const int col = color_index(cf.property(kCellBorderColor).value<QColor>());
          for (const char* side : {"\\clbrdrt", "\\clbrdrl", "\\clbrdrb", "\\clbrdrr"}) border(side, w, col);
        }
        word("\\cellx", right);
      }
      body_ += '\n';
      delim_ = false;
      for (int c = 0; c < t->columns(); ++c) {
        const QTextTableCell cell = t->cellAt(r, c);
        // A cell spanning several columns is written once, where it begins.
        if (cell.row() != r || cell.column() != c) {
          word("\\pard\\intbl\\cell");
          body_ += '\n';
          delim_ = false;
          continue;
        }
        for (QTextFrame::iterator it = cell.begin(); !it.atEnd(); ++it) {
          const QTextBlock b = it.currentBlock();
          if (!b.isValid()) continue;
          QTextFrame::iterator next = it;
          ++next;
          // The cell's last block ends with \cell, and every earlier block with \par.
          write_block(b, true, next.atEnd() ? "\\cell" : "\\par");
        }
      }
      word("\\row");
      body_ += '\n';
      delim_ = false;
    }
  }

  // Single line, width in twips; colour 0 (automatic) is left out.
  void border(const char* side, int width, int color) {
    word(side);
    word("\\brdrs");
    word("\\brdrw", width);
    if (color) word("\\brdrcf", color);
  }

  // Frames other than tables are walked recursively, so their blocks come out as ordinary
  // paragraphs in document order.
  void walk_frame(const QTextFrame* frame) {
    for (QTextFrame::iterator it = frame->begin(); !it.atEnd(); ++it) {
      if (const QTextFrame* child = it.currentFrame()) {
        if (const auto* table = qobject_cast<const QTextTable*>(child))
          write_table(table);
        else
          walk_frame(child);
      } else if (it.currentBlock().isValid()) {
        write_block(it.currentBlock(), false, "\\par");
      }
    }
  }

  const QTextDocument& doc_;
  std::string body_;
  bool delim_ = false;
  CharState cur_;
  std::vector<std::pair<QString, int>> fonts_;
  std::vector<QColor> colors_;
};

}  // namespace

// A fresh Writer per call, so its font and colour tables start empty and follow this document's
// order of first use.
std::string write_rtf(const QTextDocument& doc) { return Writer(doc).run(); }

QString plain_text(const QTextDocument& doc) {
  QString s = doc.toPlainText();
  // Removing U+FFFC is what leaves the pictures out.
  s.remove(QChar::ObjectReplacementCharacter);
  return s;
}

}  // namespace docuvio
