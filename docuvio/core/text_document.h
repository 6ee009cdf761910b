// The rich-text box's document, built from the RTF reader's model: a
// QTextDocument laid out for 96 dots an inch whatever the screen, so one
// layout unit is 15 twips (what a rich-text box measures against the screen).
// Pictures are text objects of our own that keep the bytes they were read
// from, so the writer gives them back unchanged.
#pragma once
#include <QImage>
#include <QString>
#include <QStringList>
#include <QTextDocument>
#include <QTextFormat>
#include <vector>

#include "docuvio/rtf/rtf_document.h"

namespace docuvio {

inline constexpr int kTwipsPerInch = 1440;
inline constexpr int kTwipsPerPixel = 15;  // the screen's 96 dots an inch

// Properties our formats carry besides Qt's own.
enum FormatProperty : int {
  kFontName = QTextFormat::UserProperty + 1,  // the RTF font name (QString)
  kFontCharset,                               // its \fcharset
  kLineSpacing,                               // \sl as written
  kLineMultiple,                              // \slmult as written
  kRowLeft,                                   // \trleft
  kRowGap,                                    // \trgaph
  kRowBorderWidth,
  kRowBorderColor,  // QColor, invalid for the automatic colour
  kCellRight,       // \cellx of a cell
  kCellBorderWidth,
  kCellBorderColor,
  kPictKind,  // rtf::Picture::Kind
  kPictData,  // QByteArray
  kPictWidth,
  kPictHeight,
  kPictPicw,
  kPictPich,
  kPictGoalW,
  kPictGoalH,
  kPictScaleX,
  kPictScaleY,
  kPictBits,
  kPictPlanes,
  kPictWidthBytes,
  kPictShownW,  // twips
  kPictShownH,
  kPictLeftOut,   // bool: never drawn, told when its page is (rtf::Picture::left_out)
  kPictKindWord,  // QString: a left-out picture's kind word as read
  // bool: a page begins at the paragraph or table (\page). Not Qt's own
  // page break: on the page Qt lays the document out on (format_range.cpp)
  // that would move what follows to the page's foot.
  kPageBreakBefore,
  // bool: a justified paragraph with tabs, laid out left-aligned and
  // stretched after each line's last tab (justify.h)
  kJustifiedAfterTabs,
  // int: which routine put a format in a paragraph's layout only (layout_formats.h)
  kLayoutFormatKind,
  // QVariantList of int (twips): the tab stops a cell's paragraph was read
  // with, where its stops were fitted to the cell (written back as read)
  kTabStopsRead,
  // QVariantList of int (twips): the left, right and first-line indents a
  // cell's paragraph was read with, where they were held within the cell
  // (written back as read)
  kIndentsRead,
};

// Object type of a picture in the text.
inline constexpr int kPictureObject = QTextFormat::UserObject + 1;

// A document ready to be filled: 96-dpi layout, no margin, the picture handler.
QTextDocument* new_text_document(QObject* parent = nullptr);

// Replaces the document's content with the model.
void build_document(const rtf::Document& model, QTextDocument* doc);

// Font families for an RTF font name, best first (Calibri and Arial to
// Liberation Sans, CJK faces to WenQuanYi Micro Hei, which also ends every
// list for characters the first faces lack).
QStringList font_families(const QString& rtf_name);

// The room Qt's layout gives the text of each cell of a table row of the
// document: its column's width less the padding and borders as Qt takes
// them. column_rooms follows Qt's rule for them, as the document is built
// where Qt takes the layout's lengths as pixels (a screen of 96 logical dots
// an inch); measured_column_rooms lays an empty row out in a document of its
// own and reads them.
std::vector<qreal> column_rooms(const rtf::Document& model, const rtf::RowProps& row);
std::vector<qreal> measured_column_rooms(const rtf::Document& model, const rtf::RowProps& row);

bool is_picture(const QTextFormat& f);

// How far the glyph of character c in format f reaches right of its advance
// in the document's layout: Qt counts that in when it tests whether a line
// is full.
qreal glyph_overhang(const QTextDocument& doc, const QTextCharFormat& f, QChar c);

}  // namespace docuvio
