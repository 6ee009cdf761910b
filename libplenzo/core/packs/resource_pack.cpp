// The pack scrambler and the resource-pack writer.
#include <sys/stat.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "libplenzo/core/files/dir_listing.h"
#include "libplenzo/core/packs/packs.h"
#include "platform/named_file.h"
#include "platform/replace_file.h"

namespace kv::ui {

void scramble_block(uint8_t* data, size_t length) {
  if (!data) return;
  // A 32-bit linear congruential sequence seeded from the length; each key
  // byte is the top byte of the next state.
  uint32_t state = static_cast<uint32_t>(length) * 2654435761u ^ 0x5DEECE66u;
  for (size_t i = 0; i < length; ++i) {
    state = state * 1664525u + 1013904223u;
    data[i] ^= static_cast<uint8_t>(state >> 24);
  }
}

namespace {

constexpr size_t kSlot = 256;

void put32(uint8_t* at, uint32_t v) {
  for (int i = 0; i < 4; ++i) at[i] = static_cast<uint8_t>(v >> (8 * i));
}

std::string slot_text(const char* names, int i) {
  const char* s = names + static_cast<size_t>(i) * kSlot;
  return std::string(s, strnlen(s, kSlot));
}

bool starts_ft(const std::vector<uint8_t>& b) { return b.size() >= 2 && b[0] == 'f' && b[1] == 't'; }

bool write_file(const std::string& path, const std::vector<uint8_t>& bytes) {
  return kv::replace_file::replace(path, std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
}

}  // namespace

int write_resource_pack(const char* output, int count, const char* names) {
  if (!output || !names || count <= 0 || count >= 256) return 1;
  std::vector<std::string> paths;
  std::vector<uint64_t> sizes;
  for (int i = 0; i < count; ++i) {
    paths.push_back(native_path_a(slot_text(names, i).c_str()));
    struct stat st;
    if (stat(paths.back().c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return i + 2;
    sizes.push_back(static_cast<uint64_t>(st.st_size));
  }
  // The table, then the contents each padded with zeros to a multiple of 16.
  std::vector<uint8_t> pack((static_cast<size_t>(count) + 1) * 16, 0);
  uint64_t offset = pack.size();
  for (int i = 0; i <= count; ++i) {
    uint8_t* e = &pack[static_cast<size_t>(i) * 16];
    e[0] = 'd';
    e[1] = 'r';
    if (i == count) {
      e[4] = 255;
      break;
    }
    const uint64_t rounded = (sizes[i] + 15) & ~uint64_t{15};
    if (offset + rounded > 0xFFFFFFFFu) return 1;
    e[4] = 1;
    put32(e + 8, static_cast<uint32_t>(offset));
    put32(e + 12, static_cast<uint32_t>(rounded));
    offset += rounded;
  }
  const std::string out = native_path_a(output);
  for (int i = 0; i < count; ++i) {
    const auto bytes = kv::named_file::read_all(paths[i], UINT32_MAX);  // offsets are 32-bit
    if (!bytes || bytes->size() != sizes[i]) return 1;  // changed while being read
    std::vector<uint8_t> content(bytes->begin(), bytes->end());
    content.resize((sizes[i] + 15) & ~uint64_t{15}, 0);
    if (!starts_ft(content)) {
      scramble_block(content.data(), content.size());
      if (!starts_ft(content)) return 1;
    }
    pack.insert(pack.end(), content.begin(), content.end());
  }
  // The pack is put together in memory and replaces the output whole; no
  // work file of a fixed name beside it (another user could plant one).
  if (pack.size() > 2) scramble_block(pack.data() + 2, pack.size() - 2);
  return write_file(out, pack) ? 0 : 1;
}

}  // namespace kv::ui
