// Fuzz target: the bytes set the sheet options, the library's images (mask,
// defaults, current values, formatting image) and the texts of the
// configuration list, then build_nulvo_sheet runs. Nothing may be written
// past the payload record, and a written sheet must be plain ASCII whose
// groups balance: no caption or value can open or close an RTF group.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "fuzz_support.h"
#include "platform/text.h"
#include "plenzo/binding/scan_binding.h"
#include "plenzo/sheetflow/sheet_flow.h"
#include "sheets/nulvo_sheet.h"
#include "sheets/programming_payload.h"
#include "sheets/rtf_sheet.h"
#include "sheets/sheet_options.h"

namespace {

uint8_t g_current[4096], g_defaults[4096], g_formatting[4096], g_mask[2048];
std::vector<std::u16string> g_texts;

class Input {
 public:
  Input(const uint8_t* d, size_t n) : d_(d), n_(n) {}
  uint8_t byte() { return at_ < n_ ? d_[at_++] : 0; }
  size_t left() const { return n_ - at_; }

 private:
  const uint8_t* d_;
  size_t n_, at_ = 0;
};

kv::sheet::SheetFlow make_flow() {
  auto& b = plenzo::scan_binding();
  b.GetMask = [](uint8_t* out, int32_t size, int32_t) -> int32_t {
    std::memcpy(out, g_mask, static_cast<size_t>(size < 2048 ? size : 2048));
    return 1;
  };
  b.GetDefaultParam = []() -> uint8_t* { return g_defaults; };
  b.GetCurrentParamBuffer = []() -> uint8_t* { return g_current; };
  b.get_Ferroquill = []() -> uint8_t* { return g_formatting; };
  kv::sheet::NulvoSheetHooks hooks;
  hooks.model_text = [] { return g_texts.empty() ? u"M" : g_texts[0].c_str(); };
  hooks.came_from_scanner = [] { return 1; };  // the defaults are the scanner's
  hooks.sheet_path = [](char16_t* out, size_t capacity, const char16_t*) {
    const std::u16string p = kv::text::from_utf8(kv::fuzz::scratch_file("sheet.rtf"));
    p.copy(out, capacity - 1);
    out[std::min(p.size(), capacity - 1)] = 0;
    return out;
  };
  kv::sheet::SheetListSource source;
  source.walk = [](kv::sheet::SheetListSink& sink) {
    for (size_t i = 0; i + 1 < g_texts.size(); i += 2) {
      if (i % 6 == 0) sink.tab_title(g_texts[i]);
      sink.row(g_texts[i], g_texts[i + 1]);
    }
    return 0;
  };
  source.product_text = [] { return g_texts.size() > 1 ? g_texts[1].c_str() : u""; };
  return kv::sheet::SheetFlow(plenzo::bound_flow_services(), hooks, source);
}

// One binding (its slots answering from the buffers above) and one flow for
// the whole run, as the program keeps them.
kv::sheet::SheetFlow& flow() {
  static plenzo::ScopedScanBinding binding;
  static kv::sheet::SheetFlow f = make_flow();
  return f;
}

// Plain ASCII, groups never closed before they open and all closed at the end.
bool balanced(const std::string& rtf) {
  int depth = 0;
  for (size_t i = 0; i < rtf.size(); ++i) {
    const unsigned char c = static_cast<unsigned char>(rtf[i]);
    if (c >= 0x80) return false;
    if (c == '\\' && i + 1 < rtf.size() && std::strchr("\\{}", rtf[i + 1])) {
      ++i;
    } else if (c == '{') {
      ++depth;
    } else if (c == '}') {
      if (--depth < 0) return false;
    }
  }
  return depth == 0;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  kv::sheet::SheetFlow& sheet_flow = flow();
  Input in(data, size);
  kv::sheet::SheetOptions& o = kv::sheet::sheet_options();
  o.format = static_cast<int8_t>(in.byte());
  o.model_mode = in.byte() & 3;
  o.list_mode = in.byte() & 3;
  o.default_mode = in.byte() & 3;
  // Changes: runs of positions from a start and a count, each byte a value.
  std::memset(g_mask, 0, sizeof g_mask);
  std::memset(g_current, 0, sizeof g_current);
  std::memset(g_defaults, 0, sizeof g_defaults);
  const int runs = in.byte() % 8;
  for (int r = 0; r < runs; ++r) {
    const int start = (in.byte() << 8 | in.byte()) % 2048;
    const int count = in.byte() * 4;
    const uint8_t from = in.byte(), to = in.byte();
    for (int p = start; p < start + count && p < 2048; ++p) {
      g_mask[p] = 1;
      g_defaults[p] = from;
      g_current[p] = static_cast<uint8_t>(to + p);
    }
  }
  // The formatting image: a list of a given length, maybe without its end.
  std::memset(g_formatting, 0xFF, sizeof g_formatting);
  const int rules = (in.byte() << 4) % 4096;
  for (int i = 0; i < rules; ++i) g_formatting[i] = static_cast<uint8_t>(0x20 + (i * 7) % 0x50);
  if (in.byte() & 1) g_formatting[0] = g_formatting[1] = 0;
  // The rest: list texts, each byte pair a UTF-16 unit, 0 0 between texts.
  g_texts.assign(1, std::u16string());
  while (in.left() >= 2) {
    const char16_t u = static_cast<char16_t>(in.byte() | in.byte() << 8);
    if (u == 0)
      g_texts.emplace_back();
    else
      g_texts.back() += u;
  }

  const auto build = std::make_unique<kv::sheet::NulvoBuild>();
  const int result = sheet_flow.build_nulvo_sheet(*build);
  if (result != 1 && result != 0 && result != -9) std::abort();
  const int slots = build->payload[0];
  if (result == 1 && (slots == 0 || slots > 15)) std::abort();
  if (result == 1) {
    std::ifstream f(kv::fuzz::scratch_file("sheet.rtf"), std::ios::binary);
    std::stringstream s;
    s << f.rdbuf();
    if (!balanced(s.str())) std::abort();
  }
  return 0;
}
