// The first byte picks the reader, the rest is its input:
//   0 an INI document: reading never fails, a key set is read back the same,
//     and the text written parses to the same answers;
//   1 a window mask: cut pixels lie in the top four rows and the four
//     corner columns of each side;
//   2 object-description text: the stop position lies within the text.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "libplenzo/core/context/context.h"
#include "libplenzo/core/registry/registry.h"
#include "platform/ini.h"
#include "plenzo/shell/shell.h"

namespace {

void ini(const std::string& text) {
  kv::ini::Document doc(text);
  const auto before = doc.get("ZEVO Ombrelay", "Port");
  const std::vector<std::string> keys = doc.keys("ZEVO Ombrelay");
  const kv::ini::Document again(doc.text());
  if (again.get("ZEVO Ombrelay", "Port") != before || again.keys("ZEVO Ombrelay") != keys) std::abort();
  if (!doc.set("ZEVO Ombrelay", "Fuzz", "v a l")) std::abort();
  const kv::ini::Document after(doc.text());
  if (after.get("zevo ombrelay", "FUZZ") != "v a l") std::abort();
  doc.remove_section("ZEVO Ombrelay");
}

void mask(const std::vector<uint8_t>& bytes) {
  const auto cut = plenzo::mask_cut_pixels(bytes, 0x0000FF, kv::host::kClientWidth);
  if (!cut) return;
  for (const kv::host::Point& p : *cut)
    if (p.y < 0 || p.y > 3 || p.x < 0 || (p.x > 3 && p.x < kv::host::kClientWidth - 4) || p.x >= kv::host::kClientWidth)
      std::abort();
}

void object_text(const std::string& text) {
  // The UI library's context for the whole run holds the registry.
  static kv::ui::Context context({});
  static kv::ui::ContextScope current(context);
  static const bool ready = kv::ui::registry_init() == 0;
  if (!ready) std::abort();
  int stop = -1;
  kv::ui::read_object_text(text.data(), static_cast<int>(text.size()), &stop);
  if (stop < 0 || stop > static_cast<int>(text.size())) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const std::vector<uint8_t> rest(data + 1, data + size);
  const std::string text(rest.begin(), rest.end());
  switch (data[0] % 3) {
    case 0: ini(text); break;
    case 1: mask(rest); break;
    default: object_text(text); break;
  }
  return 0;
}
