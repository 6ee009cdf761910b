// The mask of configured bytes: the bytes of the ParameterImage that the
// setting pages and the engine's special parameters cover. The download
// merges only these bytes into the scanner's parameters. Each generation's
// GetMask builds it with its own Bluetooth device name.
#include <algorithm>
#include <cstring>
#include <iterator>
#include <string_view>

#include <platform/text.h>

#include "scan/config_selection.h"
#include "scan/config_tables.h"
#include "scan/parameter_image.h"

using namespace kv::scan;

namespace {

struct MaskWriter {
  uint8_t* mask;
  size_t size;
  // Marks width bytes from off; bytes at or past the mask end are skipped.
  void mark(int off, size_t width = 1) const {
    if (off < 0) return;
    for (size_t i = static_cast<size_t>(off); i < static_cast<size_t>(off) + width && i < size; ++i) mask[i] = 1;
  }
  void mark_named(std::string_view name, size_t width = 1) const { mark(param_offset_named(name), width); }
};

bool caption_has(const SettingCell& cell, std::u16string_view part) {
  size_t n = 0;
  while (n < std::size(cell.caption) && cell.caption[n]) ++n;
  std::u16string_view caption(cell.caption, n);
  return caption.find(part) != std::u16string_view::npos;
}

}  // namespace

namespace kv::scan {

int32_t BuildParameterMask(uint8_t* mask, int32_t size, int32_t skip, const MaskBtName& bt_name) {
  if (!current_offset_list() || !mask) return 0;
  size_t n = size > 0 ? static_cast<size_t>(size) : 0;
  std::memset(mask, 0, n);
  if (skip) return 0;
  MaskWriter w{mask, n};

  // Every cell's parameter byte; the cells of the record suffixes (ids of
  // 1000 and more, no parameter indices) are covered here by their own
  // parameter like every other cell.
  int highest = 0;
  for (const SettingCell& cell : g_aSetting.rows) {
    if (cell.id == 0) break;
    if (cell.param == 0) continue;
    int off = param_offset(cell.param);
    if (off < 0) continue;
    highest = std::max(highest, off);
    w.mark(off);
    if (caption_has(cell, u"imum Length")) w.mark(off + 1);
  }

  for (const char* name : {"Preamble", "Postamble", "SerialTriggerOn", "SerialTriggerOff", "eFixNGMsg"})
    w.mark_named(name, 16);
  w.mark_named("BTPinCode", kBtPinSize);
  if (bt_name.changed) w.mark_named(bt_name.param, bt_name.width);

  for (const char* name : {"RecordSuffix0", "RecordSuffix1", "UARTXOnOff", "UARTAckNak", "UARTRTSCTSOnOff",
                           "ePostAUSCustomFmtAuto", "ePostAUSCustomFmtHi", "ePostAUSCustomFmtLo", "TriggerMode",
                           "eAimerAutoOn", "eBTMinRSSI2D", "BeeperGROnOff", "eFixMntNGBeepOn",
                           "eBatchOutputFormat", "RereadDelay", "eTriggerDelay", "KeyboardStyle", "Baudrate",
                           "OutputInterface", "NotebookKB", "UsbMergeData", "IBMKeyBoardModel", "LaserEmulation",
                           "KeyboardLayout", "KBSlowOutput"})
    w.mark_named(name);
  // The enable switch of the signal level sits two places before it.
  int rssi = param_index_named("eBTMinRSSI2D");
  if (rssi >= 2) w.mark(param_offset(rssi - 2));

  w.mark(static_cast<int>(kBatchRuleOffset), kBatchRuleSize);
  std::memset(mask, 0, std::min<size_t>(n, 10));
  return highest;
}

}  // namespace kv::scan
