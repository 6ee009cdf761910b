/*
 * Converts rule bytes to display text and back through the ascii name routines, always using
 * keyboard table 0. Decoding caps the output at kDisplayRoom characters, so an over-long
 * conversion comes back shorter than a user text can accept.
 */
#include "plenzo/rules/display_bytes.h"

#include <algorithm>
#include <vector>

#include "ascii/ascii_names.h"
#include "plenzo/rules/setting_rows.h"

namespace plenzo {

namespace {
// Room for more than a user text, so a cut conversion never fits one.
constexpr size_t kDisplayRoom = kUserTextChars + 64;
constexpr int kKeyboardTable = 0;
}  // namespace

std::u16string display_text_of(const uint8_t* bytes, size_t n) {
  if (bytes == nullptr || n == 0) return {};
  std::vector<char16_t> out(kDisplayRoom);
  // No more than kDisplayRoom input bytes are passed on, and the result keeps only as many
  // characters as the converter reports written.
  int count = static_cast<int>(std::min<size_t>(n, kDisplayRoom));
  int written = kv::ui::ascii_to_display_text(bytes, count, out.data(), static_cast<int>(out.size()), kKeyboardTable);
  return std::u16string(out.data(), static_cast<size_t>(written));
}

int bytes_of_display_text(std::u16string_view text, uint8_t* out, int capacity) {
  return kv::ui::display_text_to_ascii(text.data(), static_cast<int>(text.size()), out, capacity);
}

}  // namespace plenzo
