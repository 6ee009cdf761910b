// Cells whose scanner value survives a download: the keep flags of the
// setting cells, and the copy of those values into the block to be written.
// Both generations use these; the Bluetooth name cell is the generation's.
#include <algorithm>
#include <cstring>

#include "scan/config_tables.h"
#include "scan/generation.h"
#include "scan/parameter_image.h"
#include "scan/plain_state.h"

namespace kv::scan {
namespace {

bool caption_empty(const SettingCell& cell) { return cell.caption[0] == 0; }

// The decimal number at the start of a cell's options ("16" for a 16-byte text).
size_t leading_number(const char16_t* text) {
  size_t n = 0;
  for (size_t i = 0; i < 1024 && text[i] >= u'0' && text[i] <= u'9'; ++i) {
    n = n * 10 + static_cast<size_t>(text[i] - u'0');
    if (n > kImageSize) return kImageSize;
  }
  return n;
}

}  // namespace

int KeepScannerValues(uint8_t* block) {
  if (!block) return 1;
  const uint8_t* scanner = scanner_param_copy();
  for (const SettingCell& cell : g_aSetting.rows) {
    if (caption_empty(cell)) break;
    if (!cell.keep_flag) continue;
    int off = param_offset(cell.param);
    if (off < 0) continue;
    size_t width = cell.control_type == kControlCombox ? 1 : leading_number(cell.options);
    width = std::min(width, kImageSize - static_cast<size_t>(off));
    std::memcpy(block + off, scanner + off, width);
  }
  return 1;
}

uint16_t GetBtKeepFlags() {
  int pin = param_index_named("BTPinCode"), name = param_index_named(generation().bt_name_param);
  uint8_t low = 0xFF, high = 0xFF;
  bool have_low = false, have_high = false;
  for (const SettingCell& cell : g_aSetting.rows) {
    if (caption_empty(cell) || (have_low && have_high)) break;
    if (cell.control_type == kControlCombox) continue;
    if (!have_low && pin >= 0 && cell.param == pin) low = cell.keep_flag, have_low = true;
    else if (!have_high && name >= 0 && cell.param == name) high = cell.keep_flag, have_high = true;
  }
  return static_cast<uint16_t>(high << 8 | low);
}

void SetBtKeepFlags(uint16_t flags) {
  int pin = param_index_named("BTPinCode"), name = param_index_named(generation().bt_name_param);
  int set = 0;
  for (SettingCell& cell : g_aSetting.rows) {
    if (caption_empty(cell) || set == 2) break;
    if (cell.control_type == kControlCombox) continue;
    if (pin >= 0 && cell.param == pin) cell.keep_flag = static_cast<uint8_t>(flags & 0xFF), ++set;
    else if (name >= 0 && cell.param == name) cell.keep_flag = static_cast<uint8_t>(flags >> 8), ++set;
  }
}

}  // namespace kv::scan
