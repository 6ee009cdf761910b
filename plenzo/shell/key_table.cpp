// Virtual-key codes to the UI library's key codes.
#include <array>
#include <atomic>

#include "plenzo/shell/shell.h"

namespace plenzo {

using namespace kv::host;

namespace {

std::array<uint8_t, 256> g_table;
std::atomic<bool> g_built{false};

}  // namespace

// Every code starts as kKeyOther. Letters and digits are indexed by their uppercase ASCII value,
// so 'C' (67) maps to kKeyA + 2. F1 to F12 are taken as twelve consecutive codes from VK_F1.
void build_key_table() {
  g_table.fill(kKeyOther);
  for (int i = 0; i < 26; ++i) g_table['A' + i] = static_cast<uint8_t>(kKeyA + i);
  for (int i = 0; i < 10; ++i) g_table['0' + i] = static_cast<uint8_t>(kKey0 + i);
  for (int i = 0; i < 12; ++i) g_table[kv::keys::VK_F1 + i] = static_cast<uint8_t>(kKeyF1 + i);
  g_table[kv::keys::VK_PRIOR] = kKeyPageUp;
  g_table[kv::keys::VK_NEXT] = kKeyPageDown;
  g_table[kv::keys::VK_LEFT] = kKeyLeft;
  g_table[kv::keys::VK_UP] = kKeyUp;
  g_table[kv::keys::VK_DOWN] = kKeyDown;
  g_table[kv::keys::VK_RIGHT] = kKeyRight;
  g_table[kv::keys::VK_TAB] = kKeyTab;
  g_table[kv::keys::VK_SHIFT] = kKeyShift;
  g_table[kv::keys::VK_HOME] = kKeyHome;
  g_table[kv::keys::VK_END] = kKeyEnd;
  g_table[kv::keys::VK_BACK] = kKeyBackspace;
  g_table[kv::keys::VK_DELETE] = kKeyDelete;
  g_table[kv::keys::VK_RETURN] = kKeyReturn;
  g_table[kv::keys::VK_CONTROL] = kKeyControl;
  g_table[kv::keys::VK_SPACE] = kKeySpace;
  g_table[kv::keys::VK_ESCAPE] = kKeyEscape;
  g_built = true;
}

// The table is built on first use if build_key_table has not run yet. The code is cut to its low
// byte before lookup, so 0x141 reads entry 0x41 and -1 reads entry 255.
int32_t key_code(int vk) {
  if (!g_built) build_key_table();
  return g_table[static_cast<uint8_t>(vk)];
}

}  // namespace plenzo
