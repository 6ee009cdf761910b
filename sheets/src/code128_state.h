// Static state shared by the Code 128 encoder and its bitmap writer.
#pragma once
#include <cstdint>

namespace kv::sheet {

inline constexpr int kCode128MaxValues = 1024;

struct Code128State {
  uint8_t values[kCode128MaxValues];
  int count = 0;
  unsigned start_value = 0;
  uint16_t start_pattern = 0, stop_pattern = 0;
  int start_widths = 6, stop_widths = 7;
  uint8_t symbol[(6 * kCode128MaxValues + 14 + 3) / 4];  // widths, 2 bits each
  int elements = 0;
  int module_width = 1;
  int bar_height = 100;
};
extern Code128State g_code128;

}  // namespace kv::sheet
