// A symbol picture in the sheet: its caption and the \pict group holding
// the device-independent bitmap as hexadecimal.
#include <string>

#include "sheets/rtf_sheet.h"
#include "sheets/sheet_options.h"

namespace kv::sheet {
namespace {

// Writes the caption "Barcodes index of n", then a \pict group with the size in pixels, the row
// stride in bytes and the goal size in twips. The DIB bytes follow as lowercase hex, with a line
// break after every 40 bytes (80 characters).
void write_picture(std::string& out, int index, int n, int picw, int pich, int stride, int goal_w, int goal_h,
                   const uint8_t* dib, uint32_t dib_bytes) {
  static constexpr char kHex[] = "0123456789abcdef";
  out += "\\qc\\b\\fs25 Barcodes " + std::to_string(index) + " of " + std::to_string(n) + "\\fs21\\par\n";
  out += "\\pard\\nowidctlpar\\sl240\\slmult1\\qc\\lang2052\\kerning0\\fs22{\\pict\\dibitmap0\\picw";
  out += std::to_string(picw) + "\\pich" + std::to_string(pich) + "\\wbmbitspixel1\\wbmplanes1\\wbmwidthbytes" +
         std::to_string(stride) + "\\picwgoal" + std::to_string(goal_w) + "\\pichgoal" + std::to_string(goal_h) +
         "\n";
  // Room for two hex characters per byte, one newline per 40 bytes, and the closing text.
  out.reserve(out.size() + dib_bytes * 2 + dib_bytes / 40 + 64);
  for (uint32_t i = 0; i < dib_bytes; ++i) {
    out += kHex[dib[i] >> 4];
    out += kHex[dib[i] & 15];
    if (i % 40 == 39) out += '\n';
  }
  out += "}\\cf1\\lang1033\\kerning2\\fs21\\par\n";
}

}  // namespace

void write_rtf_data_matrix_pictures(std::string& out, int rows, int stride, int index, int n, const uint8_t* dib,
                                    uint32_t dib_bytes) {
  // The symbol is square, rows by rows pixels, at 15 twips per pixel: 24 rows give a goal of 360
  // by 360 twips.
  write_picture(out, index, n, rows, rows, stride, rows * 15, rows * 15, dib, dib_bytes);
}

void write_rtf_pdf417_pictures(std::string& out, int rows, int stride, int index, int n, const uint8_t* dib,
                               uint32_t dib_bytes) {
  const bool large = sheet_options().format == 3;
  // The width is fixed at 158 pixels. Format 3 draws it larger: 3160 twips wide and 10 twips per
  // row, instead of 2212 and 7.
  write_picture(out, index, n, 158, rows, stride, large ? 3160 : 2212, rows * (large ? 10 : 7), dib, dib_bytes);
}

}  // namespace kv::sheet
