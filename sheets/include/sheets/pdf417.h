// PDF417 encoder (ISO/IEC 15438): classification of the input into numeric,
// byte and text runs, the three compactions, Reed-Solomon over GF(929),
// and drawing row by row onto the current page. Work memory comes from the
// symbol arena; the rest is the Pdf417Work record of the caller's SheetGenerator.
#pragma once
#include <cstdint>

#include "sheets/bitmap_pages.h"

namespace kv::sheet {

struct Pdf417Options {
  uint16_t columns;       // data columns, 0 to 30; 0 with rows 0 means 4
  uint16_t rows;          // 0 (computed) or 3 to 90
  uint16_t module_width;  // pixels per module
  uint16_t row_height;    // pixels per row
  uint16_t width;         // result: symbol width in pixels
  uint16_t height;        // result: symbol height in pixels
  uint8_t level;          // error-correction level 0 to 8
  uint32_t orientation;   // 0: rows left to right, top to bottom (the only one drawn)
  const uint8_t* data;
  uint16_t length;
};

inline constexpr int kPdfMaxLength = 2710;
inline constexpr int kPdfCodewordBase = 929;
inline constexpr uint16_t kPdfTextLatch = 900, kPdfByteLatch = 901, kPdfNumericLatch = 902,
                          kPdfByteShift = 913, kPdfReaderInit = 921, kPdfByteLatch6 = 924;
// Text sub-modes.
inline constexpr int kPdfUpper = 0, kPdfLower = 1, kPdfMixed = 2, kPdfPunct = 3;

// The arena block of one encoding and the codeword list in it (length
// descriptor first, `count` codewords after the encoding), and the scratch
// row the drawing lays each symbol row out in.
struct Pdf417Work {
  uint8_t* block = nullptr;  // arena block of 4 x length + 384 bytes
  uint16_t* codewords = nullptr;
  int capacity = 0;          // codewords that fit before the class buffer
  char* classes = nullptr;
  int count = 0;
  uint8_t row[kPageBytes + 4]{};
};

class SheetGenerator;

// Classification, compaction and the whole codeword list, on a fresh current page.
// 0 when the codewords are ready, 1 when the preparation failed, 2 when the encoding failed.
int encode_pdf417_slot(SheetGenerator& generator, Pdf417Options* options, const uint8_t* data, int length);
// 1, -1 for a bad length or no arena memory, -2 for bad dimensions.
int prepare_pdf417(SheetGenerator& generator, const Pdf417Options* options);
// The number of codewords, or -2 when the data do not fit.
int encode_pdf417_codewords(Pdf417Work& work, Pdf417Options* options);
void free_pdf417_work(SheetGenerator& generator);

// The class of an input byte, one letter a byte in the class buffer.
enum Pdf417Class : char {
  kPdfClassNumeric = 'N',  // numeric compaction
  kPdfClassByte = 'B',     // byte compaction
  kPdfClassShift = 'b',    // one byte after text, as a Byte Shift
  kPdfClassUpper = 'u',    // text: upper case
  kPdfClassLower = 'l',    // text: lower case
  kPdfClassMixed = 'm',    // text: digits and "&#+%=^"
  kPdfClassPunct = 'p',    // text: punctuation only
  kPdfClassEither = 'w',   // text: in both mixed and punctuation
  kPdfClassSpace = 's',    // text: the space of upper, lower and mixed
};

// Class letters per input byte (Pdf417Class), zero-terminated; returns the
// bytes classified.
int analyse_pdf417_modes(const uint8_t* data, int length, char* classes);
// 3 digit, 2 text (0x20-0x7E, CR, HT, LF), 4 any other byte.
int pdf417_char_class(uint8_t b);
// Text letters for a stretch of text bytes.
void pdf417_text_submode(const uint8_t* data, int length, char* classes);
// u, l, m, p, w, s to 0 .. 5; -1 otherwise.
int pdf417_submode_index(char letter);
// The value of a text byte in the sub-mode(s) that hold it.
int pdf417_text_value(uint8_t b);

// Compaction steps over the input and its class letters. Each writes at
// out[at] and returns the new output position (-1 when `capacity` would be
// passed), and moves the cursor past what it took.
struct Pdf417Cursor {
  const uint8_t* data;
  const char* classes;
  int pos;
  int length;
};
int pdf417_numeric_compaction(Pdf417Cursor& cursor, uint16_t* out, int at, int capacity);
int pdf417_byte_compaction(Pdf417Cursor& cursor, uint16_t* out, int at, int capacity);
int pdf417_text_compaction(Pdf417Cursor& cursor, uint16_t* out, int at, int capacity);

// Error correction: the 2^(level+1) check words of `count` codewords,
// written as 929 minus each remainder term (0 stays 0), highest term first.
void pdf417_reed_solomon(const uint16_t* codewords, int count, int level, uint16_t* check);
// Coefficients g[0 .. k-1] of the generator x^k + ... for the level
// (the product of (x - 3^i), i = 1 .. k, k = 2^(level+1)).
const uint16_t* pdf417_rs_coefficients(int level);

// Bar pattern of a codeword in cluster index 0, 1, 2 (clusters 0, 3, 6):
// 17 modules, the first in bit 16, 1 = bar.
uint32_t pdf417_pattern(int cluster_index, int codeword);
// The 8 bar and space widths of a 17-module pattern.
void pdf417_codeword_bars(uint32_t pattern, uint8_t* widths);
// Left and right row indicator codewords of row r.
void pdf417_row_indicators(int row, int rows, int columns, int level, int* left, int* right);

// Draws the generator's encoded symbol with its top-left corner at pixel
// (x, y) of its current page.
void render_pdf417(SheetGenerator& generator, const Pdf417Options* options, int x, int y);
void draw_pdf417_rows(SheetGenerator& generator, const Pdf417Options* options, int x, int y);

}  // namespace kv::sheet
