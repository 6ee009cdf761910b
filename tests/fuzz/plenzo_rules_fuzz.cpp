// The input is a formatting image (padded with 0xFF to 4096 bytes) whose
// first 256 bytes are also taken as a batch area. Decoding never reads past
// either, never writes a row outside the table, and leaves every user text
// terminated; the list encoded from what was decoded decodes to the same
// bytes again. The input read as UTF-16 display text gives at most the
// capacity in bytes.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "ascii/ascii_names.h"
#include "fake_rows.h"
#include "plenzo/rules/batch_rules.h"
#include "plenzo/rules/rule_list_codec.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static kv::test::FakeRows rows = kv::test::FakeRows::with_rules(10, 10);
  std::vector<uint8_t> image(plenzo::kFormattingImageSize, 0xFF);
  if (size > 0) std::memcpy(image.data(), data, std::min(size, image.size()));
  plenzo::decode_rule_list(rows, image.data());
  plenzo::decode_batch_rules(rows, image.data());
  for (const kv::scan::SettingCell& c : rows.cells())
    if (plenzo::user_text(c).size() >= plenzo::kUserTextChars) std::abort();

  std::vector<uint8_t> list(plenzo::kFormattingImageSize);
  int n = plenzo::encode_rule_list(rows, list.data());
  if (n > 0) {
    std::vector<uint8_t> again(plenzo::kFormattingImageSize, 0xFF);
    std::memcpy(again.data(), list.data(), static_cast<size_t>(n));
    plenzo::decode_rule_list(rows, again.data());
    std::vector<uint8_t> second(plenzo::kFormattingImageSize);
    if (plenzo::encode_rule_list(rows, second.data()) != n || std::memcmp(list.data(), second.data(), n) != 0)
      std::abort();
  }
  std::vector<uint8_t> area(plenzo::kBatchAreaSize);
  if (plenzo::encode_batch_rules(rows, area.data()) > plenzo::kBatchAreaSize) std::abort();

  std::vector<char16_t> text(size / 2);
  if (!text.empty()) std::memcpy(text.data(), data, text.size() * 2);
  uint8_t out[17];
  out[16] = 0x5A;
  if (kv::ui::display_text_to_ascii(text.data(), static_cast<int>(text.size()), out, 16) > 16 || out[16] != 0x5A)
    std::abort();
  return 0;
}
