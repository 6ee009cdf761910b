// build_nulvo_sheet end to end, as the Nulvo button and every option
// command of the viewer run it: payload from the library's images, 15
// symbols, the RTF sheet with its list pages written and renamed into
// place. Two cases: 15 DM Large slots with 4 list pages, and 15 PDF417
// slots. Target: each under 200 ms (the viewer reloads after 1000 ms).
//
// bench_nulvo_sheet [folder]: with a folder the two sheets are kept there.
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "sheets/nulvo_sheet.h"
#include "sheets/programming_payload.h"
#include "sheets/rtf_sheet.h"
#include "sheets/sheet_options.h"
#include "platform/text.h"
#include "plenzo/binding/scan_binding.h"
#include "plenzo/sheetflow/sheet_flow.h"
#include "bench_report.h"

namespace {

using Clock = std::chrono::steady_clock;

uint8_t g_current[4096], g_defaults[4096], g_formatting[4096], g_mask[2048];
char g_nulvo[160];
std::string g_folder;
const char16_t* g_model = u"KESTRAVON A334";
int g_list_rows = 0;

void bind_library(int changes, int rule_bytes) {
  std::mt19937 rng(7);
  std::memset(g_defaults, 0, sizeof g_defaults);
  std::memset(g_mask, 0, sizeof g_mask);
  std::memset(g_formatting, 0xFF, sizeof g_formatting);
  for (int p = 0; p < 4096; ++p) g_current[p] = 0;
  for (int p = 0; p < changes; ++p) {
    g_mask[p] = 1;
    g_current[p] = static_cast<uint8_t>(1 + rng() % 200);
  }
  for (int i = 0; i < rule_bytes - 2; ++i) g_formatting[i] = static_cast<uint8_t>(0x20 + rng() % 0x50);
  std::strcpy(g_nulvo, "KESTRAVON A334");
  std::strcpy(g_nulvo + 48, "HID");
  std::strcpy(g_nulvo + 96, "1.00");
  g_nulvo[144] = 1;
  g_nulvo[145] = 2;
  auto& b = plenzo::scan_binding();
  b = plenzo::ScanBindingTable{};
  b.GetMask = [](uint8_t* out, int32_t size, int32_t) -> int32_t {
    std::memcpy(out, g_mask, static_cast<size_t>(std::min<int32_t>(size, 2048)));
    return 1;
  };
  b.GetDefaultParam = []() -> uint8_t* { return g_defaults; };
  b.GetCurrentParamBuffer = []() -> uint8_t* { return g_current; };
  b.get_Ferroquill = []() -> uint8_t* { return g_formatting; };
  b.GetNulvo = []() -> char* { return g_nulvo; };
  b.GetConfigCodeTxt = []() -> const char* { return "A3.05"; };
}

kv::sheet::SheetFlow make_flow() {
  kv::sheet::NulvoSheetHooks hooks;
  hooks.family_name = [] { return u"ZEVO"; };
  hooks.model_text = [] { return g_model; };
  hooks.revision_text = [] { return u"1.00.05"; };
  hooks.came_from_scanner = [] { return 1; };  // the defaults are the scanner's
  hooks.sheet_path = [](char16_t* out, size_t capacity, const char16_t* model) {
    const std::u16string p = kv::text::from_utf8(g_folder) + u"/" + model + u".rtf";
    const size_t n = std::min(p.size(), capacity - 1);
    p.copy(out, n);
    out[n] = 0;
    return out;
  };
  kv::sheet::SheetListSource source;
  source.walk = [](kv::sheet::SheetListSink& sink) {
    sink.tab_title(u"Trigger");
    for (int i = 0; i < g_list_rows; ++i) sink.row(u"Trigger Mode", u"Auto Sense (No Aimer)");
    return 0;
  };
  source.product_text = [] { return u"Kestravon 2D Scanners\nConfiguration Utility\n\n"; };
  return kv::sheet::SheetFlow(plenzo::bound_flow_services(), hooks, source);
}

struct Figures {
  double best, median;
  int slots, result;
  long bytes;
};

Figures run(kv::sheet::SheetFlow& flow, int format, int rounds) {
  std::vector<double> ms;
  int result = 0;
  const auto build = std::make_unique<kv::sheet::NulvoBuild>();
  for (int r = 0; r < rounds; ++r) {
    kv::sheet::sheet_options() = {format, 0, 0, 1};
    const auto t0 = Clock::now();
    result = flow.build_nulvo_sheet(*build);
    ms.push_back(std::chrono::duration<double, std::milli>(Clock::now() - t0).count());
  }
  std::sort(ms.begin(), ms.end());
  std::error_code ec;
  const long bytes = static_cast<long>(std::filesystem::file_size(build->path, ec));
  return {ms.front(), ms[ms.size() / 2], build->payload[0], result, bytes};
}

}  // namespace

int main(int argc, char** argv) {
  const bool short_run = kv::bench::short_mode(argc, argv);
  const bool keep = argc > 1 && !short_run;
  std::string made;
  if (keep) {
    g_folder = argv[1];
  } else {
    std::string tmpl = (std::filesystem::temp_directory_path() / "bench-nulvo-XXXXXX").string();
    if (!mkdtemp(tmpl.data())) return 1;
    g_folder = made = tmpl;
  }
  plenzo::ScopedScanBinding binding;  // the stand-in library is written into its slots
  kv::sheet::SheetFlow flow = make_flow();
  const int rounds = short_run ? 2 : 30;

  // DM Large: 1792 changes (form 0, 2048 data bytes) and a 900-byte rule
  // list: 15 slots of 200; 139 list rows under one title: 4 list pages.
  g_list_rows = 139;
  g_model = u"KESTRAVON A334 DM";
  bind_library(1792, 900);
  const Figures dm = run(flow, 1, rounds);
  // PDF Large: 1500 changes and a 100-byte rule list: 15 slots of 128.
  g_model = u"KESTRAVON A334 PDF";
  bind_library(1500, 100);
  const Figures pdf = run(flow, 3, rounds);

  std::printf("build_nulvo_sheet, best / median of %d (target < 200 ms each)\n", rounds);
  std::printf("  DM Large, %2d slots, 4 list pages: %7.2f / %7.2f ms  (result %d, %ld bytes)\n", dm.slots, dm.best,
              dm.median, dm.result, dm.bytes);
  std::printf("  PDF Large, %2d slots:               %7.2f / %7.2f ms  (result %d, %ld bytes)\n", pdf.slots, pdf.best,
              pdf.median, pdf.result, pdf.bytes);
  if (!made.empty()) std::filesystem::remove_all(made);
  return dm.result == 1 && pdf.result == 1 && dm.slots == 15 && pdf.slots == 15 ? 0 : 1;
}
