// PDF417 classification: which input bytes go to numeric, byte and text
// compaction. The text run keeps counting after it has been committed, so a
// lone byte after five or more text bytes goes as a Byte Shift.
#include "sheets/pdf417.h"

namespace kv::sheet {

int analyse_pdf417_modes(const uint8_t* data, int length, char* classes) {
  int run = 0;     // pending text-or-digit run, counted on after a commit
  int digits = 0;  // current digit run
  int start = 0;   // first byte not yet committed
  auto commit_text = [&](int from, int to) {
    if (to > from) pdf417_text_submode(data + from, to - from, classes + from);
  };
  auto mark = [&](int from, int to, char letter) {
    for (int k = from; k < to; ++k) classes[k] = letter;
  };
  for (int i = 0; i < length; ++i) {
    const int cls = pdf417_char_class(data[i]);
    if (cls == 2) {
      ++run;
      digits = 0;
      if (run >= 5) {
        commit_text(start, i + 1);
        start = i + 1;
      }
    } else if (cls == 3) {
      ++run;
      ++digits;
      if (digits == 13) {
        commit_text(start, i - 12);
        mark(i - 12, i + 1, kPdfClassNumeric);
        start = i + 1;
      } else if (digits > 13) {
        classes[i] = kPdfClassNumeric;
        start = i + 1;
      }
    } else {
      if (run <= 4) {
        mark(start, i + 1, kPdfClassByte);
        if (start > 0 && classes[start - 1] == kPdfClassShift) classes[start - 1] = kPdfClassByte;
      } else if (i > 0 && pdf417_char_class(data[i - 1]) == 3) {
        commit_text(start, i);
        classes[i] = kPdfClassShift;
      } else {
        classes[i] = kPdfClassShift;
      }
      start = i + 1;
      run = 0;
      digits = 0;
    }
  }
  if (start < length) {
    if (start > 0 && (classes[start - 1] == kPdfClassShift || classes[start - 1] == kPdfClassByte)) {
      mark(start, length, kPdfClassByte);
      classes[start - 1] = kPdfClassByte;
    } else {
      commit_text(start, length);
    }
  }
  classes[length] = 0;
  return length;
}

}  // namespace kv::sheet
