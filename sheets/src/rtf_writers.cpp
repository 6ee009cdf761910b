// The two sheet writers: prolog, symbol pages, list pages, written beside
// the sheet and renamed over it when complete.
#include <string>
#include <vector>

#include "sheets/bitmap_export.h"
#include "sheets/replace_file.h"
#include "sheets/rtf_sheet.h"
#include "sheets/sheet_options.h"

namespace kv::sheet {
namespace {

// Chooses the picture writer and the spacing and fill rules used for each page.
enum class Symbols { kDataMatrix, kPdf417 };

void append_pars(std::string& out, int n) {
  for (int i = 0; i < n; ++i) out += "\\par";
}

// Spacing after picture `j` (0-based) of a page.
void picture_spacing(std::string& out, Symbols symbols, int32_t format, int j) {
  // The first two Data Matrix pictures of a page get two spacing paragraphs and the third gets
  // none; format 0 adds four more after every picture.
  if (symbols == Symbols::kDataMatrix) {
    if (j < 2) out += "\\sl150\\fs22\\par\\par";
    if (format == 0) out += "\\par\\par\\par\\par";
  } else {
    out += format == 3 ? "\\sl150\\fs22\\par" : "\\sl150\\fs22\\par\\par";
  }
}

// Fill paragraphs after the `k` pictures of a page; `last_rows` are the rows
// of its last picture.
void page_fill(std::string& out, Symbols symbols, int32_t format, int k, int last_rows) {
  if (symbols == Symbols::kDataMatrix) {
    if (k < 3) {
      // Each empty picture slot is filled with 11 paragraphs: a page holding 1 picture gets 22.
      append_pars(out, (3 - k) * 11);
      if (format == 0) out += "\\par";
    } else if (format == 0) {
      out += "\\par\\par\\par\\par";
    }
    return;
  }
  // PDF417 example: k = 2, format 0, last picture 163 rows gives 11 + 4 + (229 - 163) / 33 = 17
  // paragraphs.
  int fill = (k < 3 ? (3 - k) * 11 : 0) + (format == 3 ? 2 : 4);
  if (last_rows < 229) fill += (229 - last_rows) / 33;
  append_pars(out, fill);
}

int write_sheet(const SheetListSource& list, Symbols symbols, const SheetPictures& pictures, const char* path,
                const char* line1, const char* line2) {
  const SheetOptions options = sheet_options();
  // Only the pictures the buffer holds: a writer never reads one that was not made.
  std::vector<BitmapRecordView> views;
  const uint8_t* p = pictures.records;
  // A null record buffer counts as empty, so any nonzero count fails at the first read.
  size_t left = p ? pictures.bytes : 0;
  for (int i = 0; i < pictures.count; ++i) {
    BitmapRecordView v;
    // A malformed record fails the whole sheet before the file is opened.
    if (!read_bitmap_record(p, left, &v)) return kSheetUnencodable;
    views.push_back(v);
    p += v.total;
    left -= v.total;
  }

  const std::string sheet_path = path ? path : "";
  ReplacingFile file(sheet_path);
  if (!file.ok()) return kSheetFileFailed;
  std::string out(rtf_sheet_prolog());

  const int n = static_cast<int>(views.size());
  // Three pictures per page, rounded up: 7 pictures need 3 pages, and 0 pictures need none.
  const int symbol_pages = (n + 2) / 3;
  // A dry run with no output, only to learn the page count of the list.
  const int counted = write_sheet_configuration_list(list, 0, 0, kListPageLines, nullptr, RtfPageHead{});
  // An empty list drops the sheet and returns 0, even when there are pictures.
  if (counted == 0) {
    file.discard();
    remove_file(sheet_path);
    return 0;
  }
  if (counted < 0) {
    file.discard();
    remove_file(sheet_path);
    return kSheetNoTabList;
  }
  const bool with_list = options.list_mode != 1;
  // The total is known before any page is written, so every heading can show page/total.
  const int total = symbol_pages + (with_list ? counted : 0);

  const std::string info =
      write_rtf_sheet_info(list.product_text ? list.product_text() : nullptr, path, options.model_mode == 1 ? "Universal" : "By Product",
                           options.default_mode == 1 ? "Factory Default + Changed Settings" : "Changed Settings Only");
  std::string title, subtitle;
  if (options.model_mode == 1) {
    title = "ZEVO KESTRAVON PROGRAMMING SHEET";
    subtitle = " ";
  } else {
    title = rtf_escape_ansi(line1 ? line1 : "");
    subtitle = rtf_escape_ansi(line2 ? line2 : "");
  }

  RtfPageHead head;
  for (int page = 1; page <= symbol_pages; ++page) {
    if (page > 1) out += "\\page";
    write_rtf_sheet_title(out, head, &title, subtitle, &info, "Nulvo", page, total);
    const int first = 3 * (page - 1);
    // The last page may hold fewer pictures: with n = 7, page 3 has k = 1. k is at least 1 on
    // every page, so the index used by page_fill stays in range.
    const int k = n - first < 3 ? n - first : 3;
    for (int j = 0; j < k; ++j) {
      const BitmapRecordView& v = views[first + j];
      if (symbols == Symbols::kDataMatrix)
        write_rtf_data_matrix_pictures(out, static_cast<int>(v.rows), static_cast<int>(v.stride), first + j + 1, n,
                                       v.dib, v.dib_bytes);
      else
        write_rtf_pdf417_pictures(out, static_cast<int>(v.rows), static_cast<int>(v.stride), first + j + 1, n,
                                  v.dib, v.dib_bytes);
      picture_spacing(out, symbols, options.format, j);
    }
    page_fill(out, symbols, options.format, k, static_cast<int>(views[first + k - 1].rows));
  }
  // List pages are numbered after the symbol pages and reuse the last symbol page's head. With no
  // pictures, that head is still empty.
  if (with_list) write_sheet_configuration_list(list, symbol_pages, total, kListPageLines, &out, head);
  // Closes the group opened by the prolog.
  out += '}';

  // Nothing reaches the sheet path until commit succeeds.
  if (!file.write(out) || !file.commit()) return kSheetFileFailed;
  return kSheetComplete;
}

}  // namespace

int write_data_matrix_sheet(const SheetListSource& list, const SheetPictures& pictures, const char* path,
                            const char* line1, const char* line2) {
  return write_sheet(list, Symbols::kDataMatrix, pictures, path, line1, line2);
}

int write_pdf417_sheet(const SheetListSource& list, const SheetPictures& pictures, const char* path,
                       const char* line1, const char* line2) {
  return write_sheet(list, Symbols::kPdf417, pictures, path, line1, line2);
}

}  // namespace kv::sheet
