/*
 * Moves the rule list and the batch rules between the setting rows and the bound scan library.
 * Loading copies each image the library returns into a local vector before decoding it. Storing
 * encodes into freshly zeroed buffers and hands them to whichever put functions are bound.
 */
#include "plenzo/rules/library_rules.h"

#include <cstring>
#include <vector>

#include "plenzo/binding/scan_binding.h"
#include "plenzo/rules/batch_rules.h"
#include "plenzo/rules/rule_list_codec.h"

namespace plenzo {

void load_rules_from_library(SettingRows& rows) {
  const ScanBindingTable& t = scan_binding();
  if (t.get_Ferroquill != nullptr) {
    if (const uint8_t* image = t.get_Ferroquill()) {
      // The decoder reads from the local copy, not from the library's buffer.
      std::vector<uint8_t> copy(image, image + kFormattingImageSize);
      decode_rule_list(rows, copy.data());
    }
  }
  if (t.get_BatchRule != nullptr) {
    if (const uint8_t* area = t.get_BatchRule()) {
      std::vector<uint8_t> copy(area, area + kBatchAreaSize);
      decode_batch_rules(rows, copy.data());
    }
  }
}

int store_rules_to_library(SettingRows& rows) {
  const ScanBindingTable& t = scan_binding();
  std::vector<uint8_t> list(kFormattingImageSize);
  int length = encode_rule_list(rows, list.data());
  // A length of 0 means the list overflowed the image, so nothing is stored and the library keeps
  // its old list.
  if (length > 0 && t.put_Ferroquill != nullptr) t.put_Ferroquill(list.data(), length);
  if (t.put_BatchRule != nullptr) {
    std::vector<uint8_t> area(kBatchAreaSize);
    int n = encode_batch_rules(rows, area.data());
    t.put_BatchRule(area.data(), n);
  }
  // When put_Ferroquill is unbound the answer is 0, even though the list was encoded.
  return t.put_Ferroquill != nullptr ? length : 0;
}

}  // namespace plenzo
