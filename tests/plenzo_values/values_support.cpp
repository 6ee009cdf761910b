/*
 * Builds the fixtures that the setting-value tests share. TestMap::text splices a test's ranges,
 * cells, tabs, tree rows, sections and list entries into the shipped map text. use_library writes
 * each distinct map text to a folder of its own, builds its store with run_mapstore, copies the
 * library file beside it, initialises that copy once under a binding of that folder, and then
 * caches the handle and a snapshot of the rows for the whole process. record_puts saves the bound
 * put_ slots before putting recorders in their place, so each recorder logs a call and then
 * forwards it. map_offset reads a parameter's byte offset back out of a map text from its position
 * among the range lines.
 */
#include "values_support.h"

#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include <map>

#include "platform/dynlib.h"
#include "platform/text.h"
#include "plenzo/values/configuration.h"
#include "run_mapstore.h"
#include "saved_setting_rows.h"
#include "../sim/support/temp_folder.h"

namespace kv::test {

using plenzo::scan_binding;

std::u16string u16(const std::string& s) { return kv::text::from_utf8(s); }
std::string u8(std::u16string_view s) { return kv::text::to_utf8(s); }

// Two upper-case hex digits per byte, separated by single spaces, so the bytes 0x05 and 0xDC give
// "05 DC"; a count of 0 gives an empty string.
std::string hex_of(const uint8_t* p, size_t n) {
  static const char* digits = "0123456789ABCDEF";
  std::string s;
  for (size_t i = 0; i < n; ++i) {
    if (i) s += ' ';
    s += digits[p[i] >> 4];
    s += digits[p[i] & 15];
  }
  return s;
}

std::string shipped_map_text() {
  // Opened in binary and read whole through its buffer, so line endings reach callers exactly as
  // stored.
  std::ifstream in(KV_PARAM_MAP, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

namespace {

// getline splits on '\n' only, so a trailing newline adds no empty last line, and a '\r' before a
// newline stays part of its line.
std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  std::stringstream ss(text);
  for (std::string line; std::getline(ss, line);) lines.push_back(line);
  return lines;
}

// compare clamps the length, so a string shorter than the prefix simply fails rather than
// throwing.
bool starts_with(const std::string& s, const std::string& p) { return s.compare(0, p.size(), p) == 0; }

// "// ---...--- [NAME]" -> "NAME", else "".
std::string section_of(const std::string& line) {
  if (!starts_with(line, "// ---")) return {};
  // The name is whatever lies between the first '[' and the first ']', so "// ---- [CELL]" gives
  // "CELL".
  size_t open = line.find('['), close = line.find(']');
  if (open == std::string::npos || close == std::string::npos) return {};
  return line.substr(open + 1, close - open - 1);
}

}  // namespace

// Works in three steps: whole-line replacements over the shipped lines, then the offset row for
// the added ranges, then one walk that copies lines and splices each addition in at its place.
std::string TestMap::text() const {
  std::vector<std::string> in = lines_of(shipped_map_text());
  for (const auto& [from, to] : replace) {
    bool found = false;
    for (std::string& line : in)
      if (line == from) line = to, found = true;
    // Every matching line is replaced, not only the first; a replacement that matches no line
    // fails the test but lets it go on.
    EXPECT_TRUE(found) << "no line " << from;
  }
  std::string offsets;
  // One entry per added range, taken from extra_offset: three ranges give "320,322,324"; with no
  // ranges the string stays empty and no offset row is added.
  for (size_t i = 0; i < params.size(); ++i) offsets += (i ? "," : "") + std::to_string(extra_offset(static_cast<int>(i)));

  std::vector<std::string> out;
  std::string section;
  // The map opens with range lines ("min,max,name") before any section header; this flag stays
  // true until the first header is met.
  bool in_ranges = true;
  // Appends the additions of the section being left, before its trailing
  // blank lines.
  auto close_section = [&](const std::string& name) {
    std::vector<std::string> add;
    // Each OFFSET_ list gets the same row, so an added range has an offset in every list, while
    // TREE- sections get the tree rows and [Version] and [Moduel] get their own additions.
    if (starts_with(name, "OFFSET_") && !offsets.empty()) add.push_back(offsets);
    if (starts_with(name, "TREE-")) add.insert(add.end(), tree_rows.begin(), tree_rows.end());
    if (name == "Version") add.insert(add.end(), versions.begin(), versions.end());
    if (name == "Moduel") add.insert(add.end(), modules.begin(), modules.end());
    // Inserting above the trailing blank lines keeps the additions inside the section rather than
    // after the gap that separates it from the next.
    size_t at = out.size();
    while (at > 0 && out[at - 1].empty()) --at;
    out.insert(out.begin() + static_cast<std::ptrdiff_t>(at), add.begin(), add.end());
  };
  for (const std::string& line : in) {
    std::string next = section_of(line);
    if (!next.empty()) {
      // The added ranges go after the last shipped range line, so their indices follow the shipped
      // ones, which is how map_offset counts them.
      if (in_ranges) {
        // The range lines end before the first section.
        size_t at = out.size();
        while (at > 0 && (out[at - 1].empty() || starts_with(out[at - 1], "//"))) --at;
        out.insert(out.begin() + static_cast<std::ptrdiff_t>(at), params.begin(), params.end());
        in_ranges = false;
      }
      // On the first header the name being left is empty; no test in close_section matches it, so
      // nothing is added there.
      close_section(section);
      // Whole sections go in ahead of the [Version] header, which is copied only after them.
      if (next == "Version")
        for (const std::string& s : sections) out.push_back(s);
      section = next;
    }
    // Cells go ahead of the ID_RULE_EN0 row and tabs ahead of TAB_DW_ST, because the matched line
    // itself is copied only after the insertion.
    if (section == "CELL" && starts_with(line, "ID_RULE_EN0,")) out.insert(out.end(), cells.begin(), cells.end());
    if (section == "TAB" && starts_with(line, "TAB_DW_ST,")) out.insert(out.end(), tabs.begin(), tabs.end());
    out.push_back(line);
  }
  // The last section has no header after it, so it is closed once the walk ends.
  close_section(section);
  std::string text;
  // Every line ends in '\n', the last one included.
  for (const std::string& line : out) text += line + "\n";
  return text;
}

TempDir::TempDir() {
  // SetUp asserts that the resulting path is not empty.
  dir_ = kv::test::make_temp_folder("kv_values_");
}

TempDir::~TempDir() {
  std::error_code ec;
  // The error_code overload keeps a failed removal from throwing out of a destructor; an empty
  // path is skipped.
  if (!dir_.empty()) std::filesystem::remove_all(dir_, ec);
}

namespace {

// A scanner library initialises its map once: a second InitDLLConfig keeps
// the list counters and names of the first. Each map therefore gets its own
// instance of the library, a copy under a folder of its own, initialised
// the first time and only bound again afterwards, its setting rows put back
// as they were after that first initialisation.
struct LoadedLibrary {
  // Taken from kv::dynlib::load and never closed, so the library stays mapped for the rest of the
  // process.
  void* handle = nullptr;
  // The rows as they stood right after the first initialisation, put back each time this instance
  // is bound again.
  SavedSettingRows rows;
};
struct Instances {
  // Parent of the per-map folders lib1, lib2 and so on; it is removed when the static is destroyed
  // at exit.
  TempDir folders;
  std::map<std::string, LoadedLibrary> loaded;  // generation + map text -> instance
  // Numbers the folders: each new map text takes the next number.
  int count = 0;
};

// A function-local static is made on first use and is shared by every test in the process, so
// instances outlive single tests.
Instances& instances() {
  // The folders go at exit; the libraries stay mapped until then.
  static Instances i;
  return i;
}

}  // namespace

void ValuesTest::use_library(bool first_generation, const std::string& text) {
  Instances& in = instances();
  const char* logical = first_generation ? "scanvira.dll" : "scan.dll";
  // The key is the generation digit followed by the text, so the same text bound under both
  // generations gives two separate instances.
  std::string key = std::string(first_generation ? "1" : "2") + text;
  auto found = in.loaded.find(key);
  // A cached instance is only rebound and its tables cached again; it is not initialised a second
  // time, and put_back restores its rows.
  if (found != in.loaded.end()) {
    plenzo::bind_scan_exports(found->second.handle);
    plenzo::cache_scan_tables();
    found->second.rows.put_back();
  } else {
    // An empty text means the shipped map, which is loaded from KV_BIN_DIR itself with no copy
    // made.
    std::string dir = KV_BIN_DIR;
    if (!text.empty()) {
      // A new folder holds the map, its store and a copy of the library file, so the loader gives
      // this map an instance of its own; a failed ASSERT returns before anything is cached.
      dir = in.folders.path("lib" + std::to_string(++in.count));
      std::filesystem::create_directory(dir);
      std::ofstream(dir + "/param.map", std::ios::binary) << text;
      ASSERT_TRUE(run_mapstore(dir + "/param.map", dir + "/param.mmap"));
      std::string file = first_generation ? "/libscanvira.so" : "/libscan.so";
      std::filesystem::copy_file(KV_BIN_DIR + file, dir + file);
    }
    void* handle = kv::dynlib::load(logical, dir);
    ASSERT_NE(handle, nullptr) << dir;
    {
      // Initialised with the map in its own folder, in a binding over that
      // folder; the library keeps what it read.
      plenzo::BindingSettings settings = plenzo::binding_settings();
      settings.folder = dir;
      plenzo::ScopedScanBinding init(settings);
      plenzo::bind_scan_exports(handle);
      ASSERT_EQ(plenzo::init_scan_library(), 0) << dir;
    }
    // The exports are bound again after the scoped binding has gone, so that the test's own
    // binding holds them.
    plenzo::bind_scan_exports(handle);
    plenzo::cache_scan_tables();
    in.loaded[key].handle = handle;
    // The snapshot is taken here, straight after the first initialisation, for every later
    // put_back.
    in.loaded[key].rows.take();
  }
  // map_text follows the loaded map so that offset() reads the same text the library was given.
  map_text = text.empty() ? shipped_map_text() : text;
  ASSERT_EQ(plenzo::is_2d_library_loaded(), first_generation ? 0 : 1);
}

// The test's own binding over KV_BIN_DIR is in place before SetUp binds a library into it.
ValuesTest::ValuesTest() : binding({.folder = KV_BIN_DIR}) {}

void ValuesTest::SetUp() {
  ASSERT_FALSE(temp.dir().empty());
  // Every test starts on the later generation with the shipped map and no configuration selected.
  use_library(false, "");
  plenzo::set_current_configuration(u"", u"");
}

void ValuesTest::TearDown() {}

// A loaded 2D library means the later generation, so the generation now bound is kept by passing
// the negation.
void ValuesTest::load_map(const std::string& text) { use_library(!plenzo::is_2d_library_loaded(), text); }

void ValuesTest::select(const char16_t* model, const char16_t* revision) {
  std::u16string folder = u16(std::string(KV_BIN_DIR) + "/bin");
  // NewConfig must return 0; the failure message names the model and the revision.
  ASSERT_EQ(scan_binding().NewConfig(u"ZEVO", model, revision, folder.c_str()), 0) << u8(model) << " " << u8(revision);
  plenzo::set_current_configuration(model, revision);
}

void ValuesTest::bind_first_generation() { use_library(true, ""); }

kv::scan::SettingCell& ValuesTest::cell(const char16_t* key) {
  // A missing row fails the test but returns a shared zeroed static cell, so callers need not
  // check for null; writes to that cell carry over to later calls.
  kv::scan::SettingCell* c = rows.row(id(key));
  EXPECT_NE(c, nullptr) << u8(key);
  static kv::scan::SettingCell none{};
  return c != nullptr ? *c : none;
}

std::string ValuesTest::current(const char16_t* key) { return u8(plenzo::current_text(cell(key))); }
std::string ValuesTest::user(const char16_t* key) { return u8(plenzo::user_text(cell(key))); }
void ValuesTest::set_current(const char16_t* key, const std::u16string& text) {
  plenzo::set_current_text(cell(key), text);
}
void ValuesTest::set_user(const char16_t* key, const std::u16string& text) { plenzo::set_user_text(cell(key), text); }

// Only the low byte of get_ConfigParam's result is kept.
int ValuesTest::config_byte(const char16_t* key) { return scan_binding().get_ConfigParam(param(key)) & 0xFF; }

int ValuesTest::tab(const char16_t* key) { return scan_binding().GetTabIDByName(key); }

uint8_t* ValuesTest::image() { return scan_binding().GetCurrentParamBuffer(); }

// Offsets come from map_text, the text last loaded, and by default from the OFFSET_2D list.
int ValuesTest::offset(const std::string& param, const std::string& list) { return map_offset(map_text, param, list); }

// ---- recorders -------------------------------------------------------------------------------
namespace {

// The slots as they were before the recorders went in; every recorder forwards its call here.
plenzo::ScanBindingTable real;
// One record shared by all recorders and reset by each record_puts.
PutRecord record;

void log(const std::string& s) { record.calls.push_back(s); }

int32_t rec_put_ConfigParam(int32_t p, int32_t v) {
  log("put_ConfigParam " + std::to_string(p) + " " + std::to_string(v));
  return real.put_ConfigParam(p, v);
}
int32_t rec_Put2ByteParam(int32_t p, int32_t v) {
  log("Put2ByteParam " + std::to_string(p) + " " + std::to_string(v));
  return real.Put2ByteParam(p, v);
}
int32_t rec_put_UsrDefValue(int32_t v, int32_t p) {
  log("put_UsrDefValue " + std::to_string(v) + " " + std::to_string(p));
  return real.put_UsrDefValue(v, p);
}
int32_t rec_put_eBTPINCode(const uint8_t* pin) {
  log("put_eBTPINCode");
  // Copies exactly 8 bytes from pin, whatever they hold.
  record.pin.assign(pin, pin + 8);
  return real.put_eBTPINCode(pin);
}
int32_t rec_put_eBTDevName(const char* name) {
  log("put_eBTDevName");
  // Copies exactly 32 bytes of the name, including any bytes past its terminating zero.
  record.devname.assign(reinterpret_cast<const uint8_t*>(name), reinterpret_cast<const uint8_t*>(name) + 32);
  return real.put_eBTDevName(name);
}
int32_t rec_put_eSeriRecordSuffix(int32_t n) {
  log("put_eSeriRecordSuffix " + std::to_string(n));
  return real.put_eSeriRecordSuffix(n);
}
int32_t rec_put_eKBRecordSuffix(int32_t n) {
  log("put_eKBRecordSuffix " + std::to_string(n));
  return real.put_eKBRecordSuffix(n);
}
int32_t rec_put_eRecordSuffixUsrDefValue(int32_t b) {
  log("put_eRecordSuffixUsrDefValue " + std::to_string(b));
  return real.put_eRecordSuffixUsrDefValue(b);
}
int32_t rec_put_chars(const char16_t* name, const uint8_t* bytes, int32_t n) {
  // A null byte pointer is logged as "null"; otherwise the n bytes are logged in hex.
  log("put_chars " + u8(name) + " " + (bytes != nullptr ? hex_of(bytes, static_cast<size_t>(n)) : "null"));
  return real.put_chars(name, bytes, n);
}

}  // namespace

// Matches by prefix, so a test can leave off the value, as in "put_eKBRecordSuffix".
bool PutRecord::called(const std::string& prefix) const {
  for (const std::string& c : calls)
    if (starts_with(c, prefix)) return true;
  return false;
}

PutRecord& record_puts() {
  plenzo::ScanBindingTable& t = scan_binding();
  // If put_chars already points at its recorder, the table already holds recorders and real keeps
  // the slots saved before; calling this twice therefore never makes a recorder forward to itself.
  if (t.put_chars != rec_put_chars) real = t;
  // Each call empties the record; every call returns the same object, so an older reference also
  // sees the new calls.
  record = PutRecord{};
  t.put_ConfigParam = rec_put_ConfigParam;
  t.Put2ByteParam = rec_Put2ByteParam;
  t.put_UsrDefValue = rec_put_UsrDefValue;
  t.put_eBTPINCode = rec_put_eBTPINCode;
  t.put_eBTDevName = rec_put_eBTDevName;
  t.put_eSeriRecordSuffix = rec_put_eSeriRecordSuffix;
  t.put_eKBRecordSuffix = rec_put_eKBRecordSuffix;
  t.put_eRecordSuffixUsrDefValue = rec_put_eRecordSuffixUsrDefValue;
  t.put_chars = rec_put_chars;
  return record;
}

// The first pass counts the non-blank, non-comment lines before the first header; a parameter's
// index is its position among these range lines, and a later duplicate name wins.
int map_offset(const std::string& map_text, const std::string& param, const std::string& list) {
  std::vector<std::string> lines = lines_of(map_text);
  int index = -1, count = 0;
  for (const std::string& line : lines) {
    if (!section_of(line).empty()) break;
    if (line.empty() || starts_with(line, "//")) continue;
    // The name is the text after the last comma, so "0,255,Code25Format" gives "Code25Format"; a
    // line with no comma is compared whole, since npos + 1 wraps to 0.
    if (line.substr(line.rfind(',') + 1) == param) index = count;
    ++count;
  }
  if (index < 0) return -1;
  std::vector<std::string> entries;
  std::string section;
  // The second pass flattens every entry of every line in the named list into one sequence, so a
  // list may wrap over several lines and the index still picks the right entry.
  for (const std::string& line : lines) {
    std::string s = section_of(line);
    if (!s.empty()) {
      section = s;
      continue;
    }
    if (section != list || line.empty() || starts_with(line, "//")) continue;
    std::stringstream ss(line);
    for (std::string e; std::getline(ss, e, ',');) entries.push_back(e);
  }
  // An index past the entries, or an entry of "end", gives -1.
  if (index >= static_cast<int>(entries.size()) || entries[index] == "end") return -1;
  return std::stoi(entries[index]);
}

}  // namespace kv::test
