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

// Byte capacities of the two header lines, each including the terminator, and the UTF-16 capacity
// of the sheet path buffer.
constexpr size_t kLine1Bytes = 1024;
constexpr size_t kLine2Bytes = 128;
constexpr size_t kPathUnits = 4096;

// Gives an empty string both when the hook is unset and when it returns null.
std::u16string text_of(const std::function<const char16_t*()>& hook) {
  const char16_t* s = hook ? hook() : nullptr;
  return s ? std::u16string(s) : std::u16string();
}

// `text` in the system code page, cut at a character so that it fits
// `capacity` bytes with its terminator.
std::string ansi_within(std::u16string text, size_t capacity) {
  // Each pass converts the whole text and, when the result is too long, drops the last UTF-16
  // unit, or two when it ends in a low surrogate, so a pair is never split. Example: capacity 4
  // and "abcd" give 4 bytes, which is not below 4, so "abc" is returned.
  for (;;) {
    std::string narrow = kv::text::to_ansi(text);
    if (narrow.size() < capacity) return narrow;
    const bool pair = text.size() >= 2 && text.back() >= 0xDC00 && text.back() <= 0xDFFF;
    text.resize(text.size() - (pair ? 2 : 1));
  }
}

// Any builder code not listed, including a writer's failure, becomes kNulvoFileError.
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

SheetFlow::SheetFlow(FlowServices services, NulvoSheetHooks hooks, SheetListSource list)
    : services_(services),
      hooks_(std::move(hooks)),
      list_(std::move(list)),
      build_(std::make_unique<NulvoBuild>()) {}
SheetFlow::SheetFlow(SheetFlow&&) noexcept = default;
SheetFlow& SheetFlow::operator=(SheetFlow&&) noexcept = default;
SheetFlow::~SheetFlow() = default;

// The pointer refers to build_->path, so the next build_nulvo_sheet() call replaces it.
const char* SheetFlow::last_sheet_path() const { return build_->path.c_str(); }

std::u16string SheetFlow::sheet_path_for(const char16_t* model) const {
  char16_t path[kPathUnits];
  path[0] = 0;
  // The hook's sheet_path wins over the service's. With neither, the path stays empty. A null
  // model is passed on as an empty text.
  if (hooks_.sheet_path)
    hooks_.sheet_path(path, kPathUnits, model ? model : u"");
  else if (services_.sheet_path)
    services_.sheet_path(path, kPathUnits, model ? model : u"");
  return path;
}

int SheetFlow::build_nulvo_sheet() { return build_nulvo_sheet(*build_); }

int SheetFlow::build_nulvo_sheet(NulvoBuild& build) {
  // Runs before anything is read for the payload.
  if (hooks_.store_settings) hooks_.store_settings();
  uint8_t* payload = build.payload;
  // The scanner's defaults are used only when the hook exists and returns non-zero; otherwise the
  // configuration's defaults are used.
  const bool scanner = hooks_.came_from_scanner && hooks_.came_from_scanner() != 0;
  build_programming_payload(services_, payload, build.changes,
                            scanner ? DefaultsOf::kScanner : DefaultsOf::kConfiguration);

  const std::u16string model = text_of(hooks_.model_text);
  const std::string line1 = ansi_within(text_of(hooks_.family_name) + u" " + model, kLine1Bytes);
  // "%s <%s>" of the revision and the configuration code when the library has one.
  std::string code;
  const ScannerCalls b = scanner_calls(services_);
  // The code is read up to 64 bytes, so the suffix is at most 67 bytes. The revision then still
  // gets 128 - 67 = 61 bytes with its terminator.
  if (const char* c = b.GetConfigCodeTxt ? b.GetConfigCodeTxt() : nullptr)
    code = " <" + std::string(c, strnlen(c, kLine2Bytes / 2)) + ">";
  const std::string line2 = ansi_within(text_of(hooks_.revision_text), kLine2Bytes - code.size()) + code;

  // The path is stored before any builder runs, so a failed build can remove whatever file was
  // written.
  build.path = kv::drives::native_path(kv::text::to_utf8(sheet_path_for(model.c_str())));

  const int32_t format = sheet_options().format;
  int rc;
  // record[0] may count more slots than the record holds, so this check comes before either
  // builder.
  if (payload_slot_count(payload) > kPayloadMaxSlots)
    rc = kSheetUnencodable;
  else if (is_data_matrix_format(format))
    rc = build_data_matrix_sheet(build.generator, payload, format, build.path.c_str(), line1.c_str(),
                                 line2.c_str(), [this](const SheetPictures& p, const char* path, const char* l1,
                                                       const char* l2) {
                                   return write_data_matrix_sheet(list_, p, path, l1, l2);
                                 });
  else
    rc = build_pdf417_sheet(build.generator, payload, build.path.c_str(), line1.c_str(), line2.c_str(),
                            [this](const SheetPictures& p, const char* path, const char* l1, const char* l2) {
                              return write_pdf417_sheet(list_, p, path, l1, l2);
                            });
  const int result = map_builder_result(rc);
  // Every outcome other than kNulvoWritten, kNulvoNothing included, removes the file.
  if (result != kNulvoWritten) remove_file(build.path);
  return result;
}

// Each option change rebuilds the sheet at once into the flow's own build record.
void SheetFlow::on_sheet_option_command(int32_t id, int32_t value) {
  apply_sheet_option(id, value);
  build_nulvo_sheet();
}

}  // namespace kv::sheet
