// PDF417 numeric, byte and text compaction.
#include <cstring>

#include "sheets/pdf417.h"

namespace kv::sheet {
namespace {

// Appends with a bound; false once the output is full.
struct Out {
  // `at` is the next free index below `capacity`. `ok` turns false at the first put that finds no
  // room.
  uint16_t* out;
  int at;
  int capacity;
  bool ok = true;
  void put(int cw) {
    // With the buffer full, the value is dropped; every later put is dropped too, since `at` no
    // longer moves.
    if (at >= capacity) {
      ok = false;
      return;
    }
    out[at++] = static_cast<uint16_t>(cw);
  }
  // -1 reports an overflow to the caller; otherwise the result is the next free index.
  int result() const { return ok ? at : -1; }
};

// Any nonzero class other than numeric, byte or shift counts as text, so the class string's
// terminating 0 ends a text run.
bool is_text_letter(char c) { return c && c != kPdfClassNumeric && c != kPdfClassByte && c != kPdfClassShift; }

}  // namespace

// Emits a latch, then the numeric-class run at c.pos in groups of up to 44 digits, each group as
// base-900 codewords with the most significant first.
int pdf417_numeric_compaction(Pdf417Cursor& c, uint16_t* out, int at, int capacity) {
  Out o{out, at, capacity};
  o.put(kPdfNumericLatch);
  int end = c.pos;
  while (end < c.length && c.classes[end] == kPdfClassNumeric) ++end;
  while (c.pos < end) {
    const int n = end - c.pos < 44 ? end - c.pos : 44;
    // "1" followed by the group's digits, as a decimal number to base 900.
    uint8_t dec[45];
    // The leading 1 keeps the group's leading zeros in the value.
    dec[0] = 1;
    for (int k = 0; k < n; ++k) dec[k + 1] = static_cast<uint8_t>(c.data[c.pos + k] - '0');
    int len = n + 1;
    // Sixteen base-900 digits hold any 45-digit decimal number, since 10^45 < 900^16.
    uint16_t digits900[16];
    int count = 0;
    int first = 0;
    // Each pass divides the decimal array by 900 and yields the lowest remaining base-900 digit;
    // `first` skips the zero digits the quotient leaves at the front. Digit "5" gives dec {1, 5} =
    // 15, one codeword 15.
    while (first < len) {
      int rem = 0;
      for (int k = first; k < len; ++k) {
        const int v = rem * 10 + dec[k];
        dec[k] = static_cast<uint8_t>(v / 900);
        rem = v % 900;
      }
      digits900[count++] = static_cast<uint16_t>(rem);
      while (first < len && dec[first] == 0) ++first;
    }
    while (count > 0) o.put(digits900[--count]);
    c.pos += n;
  }
  return o.result();
}

// Emits a placeholder for the latch, then each group of six bytes as five codewords and any
// shorter remainder as one codeword per byte.
int pdf417_byte_compaction(Pdf417Cursor& c, uint16_t* out, int at, int capacity) {
  Out o{out, at, capacity};
  const int latch_at = o.at;
  o.put(0);  // the latch, once the run length is known
  const int start = c.pos;
  while (c.pos < c.length && c.classes[c.pos] == kPdfClassByte) {
    // A six-byte group is taken only when six class letters remain and none of them is 0.
    if (c.length - c.pos >= 6 && std::memchr(c.classes + c.pos, 0, 6) == nullptr &&
        std::strncmp(c.classes + c.pos, "BBBBBB", 6) == 0) {
      uint64_t v = 0;
      // The six bytes form a 48-bit big-endian value, split into five base-900 digits with the
      // most significant in d[0].
      for (int k = 0; k < 6; ++k) v = v << 8 | c.data[c.pos + k];
      uint16_t d[5];
      for (int k = 4; k >= 0; --k) {
        d[k] = static_cast<uint16_t>(v % 900);
        v /= 900;
      }
      for (uint16_t x : d) o.put(x);
      c.pos += 6;
    } else {
      // The final group of fewer than six bytes: one codeword each, ending the run.
      while (c.pos < c.length && c.classes[c.pos] == kPdfClassByte) o.put(c.data[c.pos++]);
    }
  }
  // kPdfByteLatch6 is used when the bytes taken are a multiple of six, else kPdfByteLatch. After
  // an overflow the placeholder stays 0 and the result is -1.
  if (o.ok) out[latch_at] = (c.pos - start) % 6 == 0 ? kPdfByteLatch6 : kPdfByteLatch;
  return o.result();
}

// Emits a text latch, then text values paired into codewords 30 * a + b, inserting sub-mode
// latches and shifts as the classes require, starting in upper case. A Shift-class byte right
// after the run is emitted as a Byte Shift plus the raw byte.
int pdf417_text_compaction(Pdf417Cursor& c, uint16_t* out, int at, int capacity) {
  Out o{out, at, capacity};
  o.put(kPdfTextLatch);
  int pending = -1;  // first value of a pair
  auto value = [&](int v) {
    if (pending < 0) {
      pending = v;
    } else {
      o.put(30 * pending + v);
      pending = -1;
    }
  };
  // Past the end, look-ahead answers 0 instead of reading beyond length.
  auto next = [&](int k) -> char { return c.pos + k < c.length ? c.classes[c.pos + k] : 0; };
  // Four punctuation classes in a row, from the current one, latch to punctuation rather than
  // shift.
  auto pppp = [&] {
    for (int k = 0; k < 4; ++k)
      if (next(k) != kPdfClassPunct) return false;
    return true;
  };
  int sub = kPdfUpper;
  while (c.pos < c.length && is_text_letter(c.classes[c.pos])) {
    const char k = c.classes[c.pos];
    switch (sub) {
      case kPdfUpper:
      case kPdfLower:
        if (k == kPdfClassLower && sub == kPdfUpper) {
          value(27);
          sub = kPdfLower;
        } else if (k == kPdfClassUpper && sub == kPdfLower) {
          // Three upper-case classes in a row (this one and the next two) latch back to upper with
          // 28, 28.
          if (next(1) == kPdfClassUpper && next(2) == kPdfClassUpper) {
            value(28);
            value(28);
            sub = kPdfUpper;
          } else {
            value(27);  // shift to upper for one character
          }
        } else if (k == kPdfClassMixed) {
          value(28);
          sub = kPdfMixed;
        } else if (k == kPdfClassPunct) {
          if (pppp()) {
            value(28);
            value(25);
            sub = kPdfPunct;
          } else {
            value(29);  // shift to punctuation for one character
          }
        } else if (k == kPdfClassEither) {
          // Shifts for one character with 29 when the next class stays in the current case;
          // otherwise latches to mixed.
          if (next(1) == (sub == kPdfUpper ? kPdfClassUpper : kPdfClassLower)) {
            value(29);
          } else {
            value(28);
            sub = kPdfMixed;
          }
        }
        break;
      case kPdfMixed:
        if (k == kPdfClassUpper) {
          value(28);
          sub = kPdfUpper;
        } else if (k == kPdfClassLower) {
          value(27);
          sub = kPdfLower;
        } else if (k == kPdfClassPunct) {
          // Mixed latches to punctuation with 25 only when the next class is punctuation and the
          // one after is upper or punctuation.
          if (next(1) == kPdfClassPunct && (next(2) == kPdfClassUpper || next(2) == kPdfClassPunct)) {
            value(25);
            sub = kPdfPunct;
          } else {
            value(29);
          }
        }
        break;
      default:  // punctuation
        // From punctuation, 29 returns to upper; lower and mixed are reached through upper.
        if (k == kPdfClassUpper || k == kPdfClassSpace) {
          value(29);
          sub = kPdfUpper;
        } else if (k == kPdfClassLower) {
          value(29);
          value(27);
          sub = kPdfLower;
        } else if (k == kPdfClassMixed) {
          value(29);
          value(28);
          sub = kPdfMixed;
        }
        break;
    }
    value(pdf417_text_value(c.data[c.pos]));
    ++c.pos;
  }
  // An odd value count is completed with 29.
  if (pending >= 0) value(29);
  if (c.pos < c.length && c.classes[c.pos] == kPdfClassShift) {
    o.put(kPdfByteShift);
    o.put(c.data[c.pos++]);
  }
  return o.result();
}

}  // namespace kv::sheet
