// The RTF programming sheet: symbol pages with up to three pictures each,
// then (unless the list mode leaves it out) the pages of the configuration
// list. Docuvio shows and prints the file.
//
// Every text from outside (titles, the utility text, the file name, captions
// and values) is written escaped: '\', '{' and '}' with a backslash, each
// UTF-16 unit above 0x7F as \uN? (N signed 16-bit), so the sheet is plain
// ASCII whatever code page the prolog names; ASCII text stays as it is.
//
// Pieces write into a std::string; the writers put the whole sheet into a
// temporary file beside the sheet and rename it over the sheet at the end.
#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "sheets/sheet_pictures.h"

namespace kv::sheet {

// Writer results: 1 a complete sheet, 0 nothing listed (no file is left),
// -1 the file cannot be created or written, kSheetNoTabList the model has no
// tab list (its message was shown; no file is left).
inline constexpr int kSheetComplete = 1;
inline constexpr int kSheetFileFailed = -1;
inline constexpr int kSheetNoTabList = -3;

// Lines of a list page.
inline constexpr int kListPageLines = 72;

// ---- what the application gives the sheet ----------------------------------

// Receives the configuration list entry by entry.
class SheetListSink {
 public:
  virtual ~SheetListSink() = default;
  virtual void tab_title(std::u16string_view title) = 0;
  virtual void row(std::u16string_view caption, std::u16string_view value) = 0;
};

// The program's SheetFlow hands it to the writers; without a walk the list
// is empty.
struct SheetListSource {
  // Walks the list of the current model into the sink: -1 when the model
  // has no tab list (the walk shows its message), else 0.
  std::function<int(SheetListSink& sink)> walk;
  // The product text of the configuration map (several lines), or null.
  std::function<const char16_t*()> product_text;
};

// ---- the writers (SheetWriter) ---------------------------------------------

// `path` is UTF-8; the header lines are in the system code page. The
// options come from sheet_options(), the list pages from `list`.
int write_data_matrix_sheet(const SheetListSource& list, const SheetPictures& pictures, const char* path,
                            const char* line1, const char* line2);
int write_pdf417_sheet(const SheetListSource& list, const SheetPictures& pictures, const char* path,
                       const char* line1, const char* line2);

// ---- the configuration list -------------------------------------------------

// The title block and information table of a sheet's symbol pages, which
// its list pages repeat. The writer keeps one per sheet.
struct RtfPageHead {
  std::string title_block;
  std::string info_table;
};

// Counting pass (first page 0, no output): the number of list pages, 0 when
// nothing is listed, -1 without a tab list. Writing pass (first page P_s,
// total P, `out`): appends the list pages under the sheet's page head;
// answers the same.
int write_sheet_configuration_list(const SheetListSource& list, int first_page, int total_pages, int line_budget,
                                   std::string* out, const RtfPageHead& head);

// ---- page pieces --------------------------------------------------------------

// The three prolog lines.
std::string_view rtf_sheet_prolog();
// RTF text of UTF-16 text, of system-code-page text and of UTF-8 text.
std::string rtf_escape(std::u16string_view text);
std::string rtf_escape_ansi(std::string_view text);
std::string rtf_escape_utf8(std::string_view text);

// The title block (stored in `head` for the pages that follow), the
// information table, then the section heading with page/total. Without a
// title the stored title block and table are repeated. The title texts are
// RTF already.
void write_rtf_sheet_title(std::string& out, RtfPageHead& head, const std::string* title,
                           const std::string& subtitle, const std::string* info, std::string_view heading, int page,
                           int total);
// The information table for a product text (the utility line; may be
// null), a sheet path (UTF-8) and the two mode texts.
std::string write_rtf_sheet_info(const char16_t* product_text, const char* path, const char* model_text,
                                 const char* default_text);
// One list page: "\page", title block and table, heading, the page buffer
// (with the list row definition first when it begins with a row), the
// closing paragraph and the fill paragraphs for the lines used.
void write_rtf_list_header(std::string& out, const RtfPageHead& head, const std::string& page, bool starts_with_row,
                           int lines_used, int page_no, int total);
// Append to a page buffer; answer its new size.
size_t write_rtf_list_tab_title(std::string& page, std::u16string_view title);
size_t write_rtf_list_row(std::string& page, std::u16string_view caption, std::u16string_view value);
// The row definitions of the information table and of the list.
std::string_view rtf_info_row_definition();
std::string_view rtf_list_row_definition();
// One picture: "Barcodes index of n", the \pict group with the bitmap (the
// record without its head) as hexadecimal. Sizes by format as the options
// give it.
void write_rtf_data_matrix_pictures(std::string& out, int rows, int stride, int index, int n, const uint8_t* dib,
                                    uint32_t dib_bytes);
void write_rtf_pdf417_pictures(std::string& out, int rows, int stride, int index, int n, const uint8_t* dib,
                               uint32_t dib_bytes);
// Today's local date, "%04d/%02d/%02d".
std::string format_sheet_date();
// The utility text of a product text: its first line less the first word,
// a blank, then the next line from after its first '.'.
std::u16string format_model_line(const char16_t* product_text);

// ---- pieces nothing calls ---------------------------------------------------

// A thin shaded separator row with one cell to 8000 twips.
void write_rtf_row_template(std::string& out);
// Appends up to 61440 bytes of a file of the program's "DovoverAviduvor"
// folder (a plain file name); the bytes appended, -1 when it cannot be read.
long copy_generator_file(const char* name, std::string& out);
// Debug dumps of bytes as text, only into KESTRAVON_DEBUG_DIR: "0x%02X," to
// out.txt, "0x%02x," to dbg_param.txt, and "%02x" to a plain file name of
// the caller's. False when nothing was written.
bool dump_bytes_upper(const uint8_t* bytes, size_t n);
bool dump_param_bytes(const uint8_t* bytes, size_t n);
bool dump_bytes_hex(const char* name, const uint8_t* bytes, size_t n);

}  // namespace kv::sheet
