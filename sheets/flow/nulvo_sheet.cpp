// build_nulvo_sheet and the viewer's option commands.
#include "sheets/nulvo_sheet.h"

#include <cstring>
#include <string>

#include "platform/drives.h"
#include "platform/text.h"
#include "sheets/dm_sheet.h"
#include "sheets/flow_services.h"
#include "sheets/pdf417_sheet.h"
#include "sheets/programming_payload.h"
#include "sheets/replace_file.h"
#include "sheets/rtf_sheet.h"
#include "sheets/sheet_options.h"

namespace kv::sheet {
namespace {

NulvoSheetHooks g_hooks;

// The program's build: its builds run one at a time on its one thread.
NulvoBuild& program_build() {
  static NulvoBuild build;
  return build;
}

constexpr size_t kLine1Bytes = 1024;
constexpr size_t kLine2Bytes = 128;
constexpr size_t kPathUnits = 4096;

std::u16string text_of(const char16_t* (*hook)()) {
  const char16_t* s = hook ? hook() : nullptr;
  return s ? std::u16string(s) : std::u16string();
}

// `text` in the system code page, cut at a character so that it fits
// `capacity` bytes with its terminator.
std::string ansi_within(std::u16string text, size_t capacity) {
  for (;;) {
    std::string narrow = kv::text::to_ansi(text);
    if (narrow.size() < capacity) return narrow;
    const bool pair = text.size() >= 2 && text.back() >= 0xDC00 && text.back() <= 0xDFFF;
    text.resize(text.size() - (pair ? 2 : 1));
  }
}

int map_builder_result(int rc) {
  switch (rc) {
    case kSheetComplete: return kNulvoWritten;
    case kSheetNothing: return kNulvoNothing;
    case kSheetNoTabList: return kNulvoNoTabList;
    case kSheetUnencodable: return kNulvoTooManySymbols;
    default: return kNulvoFileError;
  }
}

}  // namespace

void set_nulvo_sheet_hooks(const NulvoSheetHooks& hooks) { g_hooks = hooks; }
const NulvoSheetHooks& nulvo_sheet_hooks() { return g_hooks; }
const char* last_sheet_path() { return program_build().path.c_str(); }

std::u16string sheet_path_for(const char16_t* model) {
  char16_t path[kPathUnits];
  path[0] = 0;
  auto make = g_hooks.sheet_path ? g_hooks.sheet_path : flow_services().sheet_path;
  if (make) make(path, kPathUnits, model ? model : u"");
  return path;
}

int build_nulvo_sheet() { return build_nulvo_sheet(program_build()); }

int build_nulvo_sheet(NulvoBuild& build) {
  if (g_hooks.store_settings) g_hooks.store_settings();
  uint8_t* payload = build.payload;
  build_programming_payload(payload, build.changes);

  const std::u16string model = text_of(g_hooks.model_text);
  const std::string line1 = ansi_within(text_of(g_hooks.family_name) + u" " + model, kLine1Bytes);
  // "%s <%s>" of the revision and the configuration code when the library has one.
  std::string code;
  const ScannerCalls b = scanner_calls();
  if (const char* c = b.GetConfigCodeTxt ? b.GetConfigCodeTxt() : nullptr)
    code = " <" + std::string(c, strnlen(c, kLine2Bytes / 2)) + ">";
  const std::string line2 = ansi_within(text_of(g_hooks.revision_text), kLine2Bytes - code.size()) + code;

  build.path = kv::drives::native_path(kv::text::to_utf8(sheet_path_for(model.c_str())));

  const int32_t format = sheet_options().format;
  int rc;
  if (payload_slot_count(payload) > kPayloadMaxSlots)
    rc = kSheetUnencodable;
  else if (is_data_matrix_format(format))
    rc = build_data_matrix_sheet(build.generator, payload, format, build.path.c_str(), line1.c_str(),
                                 line2.c_str(), &write_data_matrix_sheet);
  else
    rc = build_pdf417_sheet(build.generator, payload, build.path.c_str(), line1.c_str(), line2.c_str(),
                            &write_pdf417_sheet);
  const int result = map_builder_result(rc);
  if (result != kNulvoWritten) remove_file(build.path);
  return result;
}

void on_sheet_option_command(int32_t id, int32_t value) {
  apply_sheet_option(id, value);
  build_nulvo_sheet();
}

}  // namespace kv::sheet
