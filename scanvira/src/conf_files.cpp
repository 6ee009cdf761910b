// First-generation configuration files: opening, saving and making
// configurations, with default images from first-generation firmware files.
#include <cstring>
#include <string>

#include "platform/export.h"
#include "platform/text.h"
#include "scan/conf_file.h"
#include "scan/config_selection.h"
#include "scan/parameter_image.h"
#include "scan/plain_errors.h"
#include "scan/text_helpers.h"
#include "scanvira/lookups.h"
#include "scanvira/trace_hook.h"

using namespace kv::scan;

namespace {

std::string utf8(const char16_t* text) { return kv::text::to_utf8(text); }

// Loads the default image of a family from bin/ beside the program; a name
// that could leave that folder loads nothing.
void load_family_defaults(const std::string& family) {
  // Only a family name that passes SafeImageFileName is joined to the program's bin/ folder. A
  // refused name zeroes the whole default image, kImageSize bytes, so no earlier family's defaults
  // remain, and the refusal is traced.
  if (SafeImageFileName(family)) {
    LoadDefaultImage(GetExeDirectory() + "bin/" + family);
    return;
  }
  std::memset(default_image(), 0, kImageSize);
  kv::scanvira::tracef("default image name refused: %s\r\n", family.c_str());
}

}  // namespace

// The steps run in a fixed order, and each nonzero result is returned as it is. A null path gives
// kPlainNoFile and a name not ending in ".conf" (any case) gives kPlainBadFile. Next the header is
// read, then the header's model and version are checked, which yields the family. The file body is
// read only after those checks pass.
KV_EXPORT int32_t OpenConfFile(const char16_t* path) {
  return kv::guarded(kv::scan::kPlainNoFile, [&]() -> int32_t {
    if (!path) return kPlainNoFile;
    if (!EndsWithNoCase(utf8(path), ".conf")) return kPlainBadFile;
    ConfHeader header;
    int r = ReadConfHeader(path, &header);
    if (r != 0) return r;
    std::string family;
    r = kv::scanvira::CheckConfFileModel(header.first.c_str(), header.version.c_str(), &family);
    if (r != 0) return r;
    r = ReadConfFile(path);
    if (r != 0) return r;
    // The selection's result is what the call returns, but the family defaults are loaded whether
    // or not the selection succeeded.
    const int selected = kv::scanvira::SelectConfiguration(header.first.c_str(), nullptr, header.version.c_str());
    load_family_defaults(family);
    return selected;
  });
}

KV_EXPORT int32_t NewConfig(const char16_t* module, const char16_t* host, const char16_t* version,
                            const char16_t* folder) {
  return kv::guarded(kv::scan::kPlainNoFile, [&]() -> int32_t {
    if (!module || !host || !version) return kPlainMismatch;
    if (!folder) return kPlainNoFile;
    const std::string m = WideToNarrow(module), h = WideToNarrow(host), v = WideToNarrow(version);
    std::string family;
    int r = kv::scanvira::CheckNewConfigModel(m.c_str(), h.c_str(), v.c_str(), &family);
    if (r != 0) return r;
    r = kv::scanvira::SelectConfiguration(m.c_str(), h.c_str(), v.c_str());
    if (r != 0) return r;
    // The family name is checked before it becomes part of a path in the caller's folder.
    if (!SafeImageFileName(family)) return kPlainBadFile;
    std::string path = utf8(folder);
    // A separator is added only when the folder lacks one. An empty folder becomes "/", so family
    // "F" gives "/F".
    if (path.empty() || (path.back() != '/' && path.back() != '\\')) path += '/';
    path += family;
    DeleteVirtualStoreCopy(path);
    // The same file is loaded as the new configuration and as the default image. Only the first
    // load's result is returned.
    const int result = LoadNewConfigImage(path);
    LoadDefaultImage(path);
    return result;
  });
}

// Having no selected family is checked before a null path, so it takes precedence. Family "F",
// module "M" and version "V" give the header text "F M|V|".
KV_EXPORT int32_t SaveConfigFileAs(const char16_t* path) {
  return kv::guarded(kv::scan::kPlainCreateFailed, [&]() -> int32_t {
    const SelectedConfiguration sel = selected_configuration();
    if (sel.family.empty()) return kPlainMismatch;
    if (!path) return kPlainCreateFailed;
    return WriteConfFile(path, sel.family + " " + sel.module + "|" + sel.version + "|");
  });
}

KV_EXPORT int32_t get_ConfFileInfo(const char16_t* path, char16_t* out) {
  return kv::guarded(kv::scan::kPlainNoFile, [&]() -> int32_t {
    if (!path) return kPlainNoFile;
    ConfHeader header;
    const int r = ReadConfHeader(path, &header);
    if (r != 0) return r;
    // A null `out` still returns 0 after the header reads. The text copied is the header's first
    // field and version, joined by a space and bounded by kInfoTextChars.
    if (out) copy_text(out, kInfoTextChars, kv::text::from_ansi(header.first + " " + header.version));
    return 0;
  });
}
