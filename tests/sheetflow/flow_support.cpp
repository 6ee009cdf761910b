/*
 * Supplies the test fixtures for the sheet flow. FakeLibrary keeps static byte images and binds
 * capture-free lambdas into scan_binding() slots, so the flow reads whatever a test writes into
 * those images. FakeList drives a walk over static entries. FlowTest::SetUp resets the options and
 * installs both fakes before it constructs the flow, then points the flow's sheet path at the
 * scratch folder. RealConfig loads libscan.so once per process, restores the setting rows saved at
 * that load before each test, and answers the configuration services from static fields.
 */
#include "flow_support.h"

#include <sys/resource.h>
#include <unistd.h>

#include <csignal>
#include <cstring>
#include <fstream>
#include <sstream>

#include "platform/text.h"
#include "plenzo/binding/scan_binding.h"
#include "plenzo/rules/batch_rules.h"
#include "plenzo/sheetflow/configuration_services.h"
#include "plenzo/sheetflow/sheet_flow.h"
#include "saved_setting_rows.h"
#include "sheets/nulvo_sheet.h"
#include "sheets/sheet_options.h"

namespace kv::test::flow {

// These are static because the slot lambdas take no captures and can reach the images only as
// statics.
uint8_t FakeLibrary::current[4096];
uint8_t FakeLibrary::scanner_defaults[4096];
uint8_t FakeLibrary::map_defaults[4096];
uint8_t FakeLibrary::formatting[4096];
uint8_t FakeLibrary::mask[2048];
char FakeLibrary::nulvo[160];
bool FakeLibrary::has_scanner_defaults = true;
int FakeLibrary::mask_result = 1;
namespace {
std::string g_code_text;
std::filesystem::path g_sheet_folder;
}  // namespace

void FakeLibrary::install() {
  std::memset(current, 0, sizeof current);
  std::memset(scanner_defaults, 0, sizeof scanner_defaults);
  std::memset(map_defaults, 0, sizeof map_defaults);
  // Each rule list written by rule_list ends in FF FF, so an all-0xFF image holds an empty rule
  // list.
  std::memset(formatting, 0xFF, sizeof formatting);
  std::memset(mask, 0, sizeof mask);
  std::memset(nulvo, 0, sizeof nulvo);
  has_scanner_defaults = true;
  mask_result = 1;
  // Empty slots.
  plenzo::scan_binding() = plenzo::ScanBindingTable{};
  auto& b = plenzo::scan_binding();
  // The lambda zeroes the whole output first. A nonzero flag returns 0 with that zeroed output.
  // Otherwise at most 2048 bytes are copied, so a size of 4096 copies 2048 and leaves the rest
  // zero.
  b.GetMask = [](uint8_t* out, int32_t size, int32_t flag) -> int32_t {
    std::memset(out, 0, static_cast<size_t>(size));
    if (flag) return 0;
    std::memcpy(out, mask, std::min<size_t>(static_cast<size_t>(size), sizeof mask));
    return mask_result;
  };
  // Setting has_scanner_defaults to false makes this slot return null.
  b.GetDefaultParam = []() -> uint8_t* { return has_scanner_defaults ? scanner_defaults : nullptr; };
  b.GetDefaultBuffer = []() -> uint8_t* { return map_defaults; };
  b.GetCurrentParamBuffer = []() -> uint8_t* { return current; };
  b.get_Ferroquill = []() -> uint8_t* { return formatting; };
}

// Positions index the 2048-byte mask, so they must be below 2048.
void FakeLibrary::change(int position, uint8_t from, uint8_t to) {
  scanner_defaults[position] = from;
  current[position] = to;
  mask[position] = 1;
}

void FakeLibrary::changes(int n) {
  // For example, changes(3) marks positions 0, 1 and 2 with default 0, current 0x5A and mask 1.
  for (int p = 0; p < n; ++p) change(p, 0x00, 0x5A);
}

// Bytes past the list keep their earlier content, which is 0xFF after install.
void FakeLibrary::rules(const Bytes& list) { std::memcpy(formatting, list.data(), list.size()); }

Bytes FakeLibrary::rule_list(int length) {
  Bytes b(static_cast<size_t>(length));
  // The fill cycles through 0x10..0x6F and never reaches 0xFF, so only the last two bytes end the
  // list. For example, length 5 gives 10 11 12 FF FF. The length must be at least 2.
  for (int i = 0; i < length - 2; ++i) b[static_cast<size_t>(i)] = static_cast<uint8_t>(0x10 + i % 0x60);
  b[static_cast<size_t>(length - 2)] = 0xFF;
  b[static_cast<size_t>(length - 1)] = 0xFF;
  return b;
}

void FakeLibrary::bind_nulvo(const char* host, const char* version, uint8_t c0, uint8_t c1) {
  std::memset(nulvo, 0, sizeof nulvo);
  // The record is laid out as 48-byte fields at offsets 0, 48 and 96, each given at most 47
  // characters so that it keeps a terminating zero. The two code bytes sit at 144 and 145.
  std::strncpy(nulvo, "KESTRAVON A334", 47);
  std::strncpy(nulvo + 48, host, 47);
  std::strncpy(nulvo + 96, version, 47);
  nulvo[144] = static_cast<char>(c0);
  nulvo[145] = static_cast<char>(c1);
  plenzo::scan_binding().GetNulvo = []() -> char* { return nulvo; };
}

void FakeLibrary::bind_code_text(const char* text) {
  // The text is kept in a file-scope string so the capture-free lambda can return its c_str; the
  // pointer holds until the next bind.
  g_code_text = text;
  plenzo::scan_binding().GetConfigCodeTxt = []() -> const char* { return g_code_text.c_str(); };
}

std::vector<ListEntry> FakeList::entries;
bool FakeList::no_tab_list = false;
int FakeList::walks = 0;

void FakeList::install() {
  // One title entry is followed by one caption/value row.
  entries = {{true, u"Trigger", u""}, {false, u"Trigger Mode", u"Level"}};
  no_tab_list = false;
  walks = 0;
}

kv::sheet::SheetListSource FakeList::source() {
  kv::sheet::SheetListSource source;
  source.walk = [](kv::sheet::SheetListSink& sink) {
    ++walks;
    // The walk fails before calling the sink, but it is still counted in walks.
    if (no_tab_list) return -1;
    for (const ListEntry& e : entries) {
      if (e.title)
        sink.tab_title(e.caption);
      else
        sink.row(e.caption, e.value);
    }
    return 0;
  };
  source.product_text = []() -> const char16_t* { return u"Kestravon 2D Scanners\nConfiguration Utility v.1.2\n\n"; };
  return source;
}

void FakeList::rows(int rows) {
  // rows(n) leaves n + 1 entries, because the title comes first.
  entries = {{true, u"Settings", u""}};
  for (int i = 0; i < rows; ++i)
    entries.push_back({false, u"Caption " + kv::text::from_utf8(std::to_string(i)), u"Value"});
}

void set_sheet_folder(kv::sheet::SheetFlow& flow, const std::filesystem::path& folder) {
  g_sheet_folder = folder;
  flow.hooks().sheet_path = [](char16_t* out, size_t capacity, const char16_t* model) {
    // This produces <folder>/<model>.rtf.
    const std::u16string p = kv::text::from_utf8(g_sheet_folder.string()) + u"/" + model + u".rtf";
    // The path is cut to capacity - 1 units so the terminator always fits; capacity must be
    // nonzero.
    const size_t n = std::min(p.size(), capacity - 1);
    p.copy(out, n);
    out[n] = 0;
    return out;
  };
}

const std::filesystem::path& sheet_folder() { return g_sheet_folder; }

void FlowTest::SetUp() {
  kv::sheet::sheet_options() = kv::sheet::SheetOptions{};
  FakeLibrary::install();
  FakeList::install();
  kv::sheet::NulvoSheetHooks hooks;
  hooks.family_name = [] { return u"ZEVO"; };
  hooks.model_text = [] { return u"MODEL X"; };
  hooks.revision_text = [] { return u"1.00.05"; };
  hooks.came_from_scanner = [] { return 1; };  // the changes are made against the scanner's defaults
  // The flow is built after the fakes, so it sees their slots and list.
  flow = kv::sheet::SheetFlow(plenzo::bound_flow_services(), hooks, FakeList::source());
  set_sheet_folder(flow, scratch.path());
}

void FlowTest::TearDown() {
  kv::sheet::sheet_options() = kv::sheet::SheetOptions{};
}

std::filesystem::path FlowTest::sheet(const std::string& model) const { return scratch.file(model + ".rtf"); }

std::u16string RealConfig::model;
std::u16string RealConfig::revision;
int RealConfig::errors = 0;
int RealConfig::last_error = 0;
int RealConfig::stores = 0;
int RealConfig::refreshes = 0;
int RealConfig::came_from_scanner = 0;
int RealConfig::interface_changed = 0;
std::vector<int32_t> RealConfig::changed_ids;

namespace {

// The page tree of the test's model and revision: the module by name, the
// version by exact name (the configuration's own lookup belongs to the
// setting pages).
const kv::scan::TreeRow* test_tab_list() {
  const plenzo::ScanTables& t = plenzo::scan_tables();
  // The module rows end at the first empty name or at kModuleRows, and each version list ends at a
  // negative index or after 64 entries.
  for (int m = 0; m < kv::scan::kModuleRows && t.modules[m].name[0]; ++m) {
    if (RealConfig::model != t.modules[m].name) continue;
    for (int i = 0; i < 64 && t.modules[m].versions[i] >= 0; ++i) {
      const kv::scan::VersionRow& v = t.versions[t.modules[m].versions[i]];
      // Each version's tree occupies kTreeRows rows starting at v.tree * kTreeRows.
      if (RealConfig::revision == v.name) return t.trees + v.tree * kv::scan::kTreeRows;
    }
  }
  // Null is returned when no module or version matches, as with the model "KESTRAVON NONE".
  return nullptr;
}

}  // namespace

void RealConfig::SetUp() {
  // libscan.so is initialised once per process, as plenzo does: a second
  // InitDLLConfig of the same library leaves its trees empty. So these tests
  // share one binding for the test program, as plenzo's Program holds one:
  // the first loads it, the others bind it again.
  static plenzo::ScopedScanBinding binding({.folder = KV_BIN_DIR});
  ASSERT_EQ(plenzo::load_scan_library(), plenzo::LoadOutcome::kBound);
  ASSERT_NE(plenzo::scan_tables().trees, nullptr);
  // Each test starts from the rows as the library made them.
  static const SavedSettingRows rows_at_load = [] {
    SavedSettingRows r;
    r.take();
    return r;
  }();
  rows_at_load.put_back();
  kv::sheet::sheet_options() = kv::sheet::SheetOptions{};
  plenzo::set_batch_element_count(0);
  errors = last_error = stores = refreshes = came_from_scanner = interface_changed = 0;
  changed_ids.clear();
  plenzo::ConfigurationServices& s = services;
  s.model_name = [] { return model.c_str(); };
  s.revision = [] { return revision.c_str(); };
  s.tab_list = &test_tab_list;
  s.came_from_scanner = [] { return came_from_scanner; };
  s.store_settings_to_device = [] { ++stores; };
  // The refresh sets every flag to 1, then clears the flags of changed_ids. A row sits at id -
  // 1000, so id 1005 clears row 5.
  s.refresh_default_flags = [] {
    ++refreshes;
    kv::scan::SettingCell* rows = plenzo::scan_tables().settings;
    for (int i = 0; i < kv::scan::kSettingRows; ++i) rows[i].default_flag = 1;
    for (int32_t id : changed_ids) rows[id - 1000].default_flag = 0;
  };
  s.has_changed_interface_settings = [] { return interface_changed; };
  s.show_error_message = [](int code) {
    ++errors;
    last_error = code;
  };
  // The flow is made only after every service is filled in.
  flow = plenzo::make_sheet_flow(services);
  set_sheet_folder(flow, scratch.path());
  open(u"KESTRAVON A334", u"1.00.05");
}

void RealConfig::TearDown() {
  plenzo::set_batch_element_count(0);
  kv::sheet::sheet_options() = kv::sheet::SheetOptions{};
}

void RealConfig::open(const std::u16string& model_name, const std::u16string& revision_text) {
  model = model_name;
  revision = revision_text;
  const std::u16string folder = kv::text::from_utf8(scratch.path().string());
  // NewConfig must return 0, or the test stops here.
  ASSERT_EQ(plenzo::scan_binding().NewConfig(u"ZEVO", model.c_str(), revision.c_str(), folder.c_str()), 0);
}

kv::scan::SettingCell& RealConfig::cell(const char16_t* key, int offset) {
  // A missing row throws instead of returning a dangling reference.
  kv::scan::SettingCell* c = rows.row(rows.id_by_name(key) + offset);
  if (!c) throw std::runtime_error("no such setting");
  return *c;
}

std::filesystem::path RealConfig::sheet() const {
  return scratch.path() / (kv::text::to_utf8(model) + ".rtf");
}

std::string read_text(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

int count_of(const std::string& text, const std::string& what) {
  int n = 0;
  // Matches are counted without overlap, so "aa" occurs twice in "aaaa".
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + what.size())) ++n;
  return n;
}

UnrtfResult run_unrtf(const std::filesystem::path& sheet) {
  UnrtfResult r;
  ScratchDir text_dir, html_dir;
  // Each run gets its own folder, so the pictures written by --html are not mixed with other
  // output.
  r.text = kv::test::sheets::run_program({"unrtf", "--text", sheet.string()}, text_dir.path().string()).out;
  r.html = kv::test::sheets::run_program({"unrtf", "--html", sheet.string()}, html_dir.path().string()).out;
  // Pictures are read from pict001.bmp upward until the first missing number.
  for (int i = 1;; ++i) {
    char name[32];
    std::snprintf(name, sizeof name, "pict%03d.bmp", i);
    const auto file = html_dir.file(name);
    if (!std::filesystem::exists(file)) break;
    r.pictures.push_back(kv::test::sheets::read_file(file));
  }
  return r;
}

FileSizeLimit::FileSizeLimit(long bytes) {
  getrlimit(RLIMIT_FSIZE, &old_);
  // SIGXFSZ is ignored so a write past the limit fails with EFBIG instead of ending the process;
  // the previous handler is kept for the destructor.
  old_handler_ = std::signal(SIGXFSZ, SIG_IGN);
  rlimit now = old_;
  // Only the soft limit changes; the hard limit stays as it was.
  now.rlim_cur = static_cast<rlim_t>(bytes);
  setrlimit(RLIMIT_FSIZE, &now);
}

FileSizeLimit::~FileSizeLimit() {
  // The old limit and then the old handler are put back.
  setrlimit(RLIMIT_FSIZE, &old_);
  std::signal(SIGXFSZ, old_handler_);
}

}  // namespace kv::test::flow
