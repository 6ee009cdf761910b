// Virtual-key codes to the UI library's key codes.
#include <array>
#include <atomic>

#include "plenzo/shell/shell.h"

namespace plenzo {

namespace {

std::array<uint8_t, 256> g_table;
std::atomic<bool> g_built{false};

}  // namespace

void build_key_table() {
  g_table.fill(kKeyOther);
  for (int i = 0; i < 26; ++i) g_table['A' + i] = static_cast<uint8_t>(kKeyA + i);
  for (int i = 0; i < 10; ++i) g_table['0' + i] = static_cast<uint8_t>(kKey0 + i);
  for (int i = 0; i < 12; ++i) g_table[vk::kF1 + i] = static_cast<uint8_t>(kKeyF1 + i);
  g_table[vk::kPrior] = kKeyPageUp;
  g_table[vk::kNext] = kKeyPageDown;
  g_table[vk::kLeft] = kKeyLeft;
  g_table[vk::kUp] = kKeyUp;
  g_table[vk::kDown] = kKeyDown;
  g_table[vk::kRight] = kKeyRight;
  g_table[vk::kTab] = kKeyTab;
  g_table[vk::kShift] = kKeyShift;
  g_table[vk::kHome] = kKeyHome;
  g_table[vk::kEnd] = kKeyEnd;
  g_table[vk::kBack] = kKeyBackspace;
  g_table[vk::kDelete] = kKeyDelete;
  g_table[vk::kReturn] = kKeyReturn;
  g_table[vk::kControl] = kKeyControl;
  g_table[vk::kSpace] = kKeySpace;
  g_table[vk::kEscape] = kKeyEscape;
  g_built = true;
}

int32_t key_code(int vk) {
  if (!g_built) build_key_table();
  return g_table[static_cast<uint8_t>(vk)];
}

}  // namespace plenzo
