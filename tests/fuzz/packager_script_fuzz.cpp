// Script files the packager adds. The first byte picks the platform (bit 0:
// 2D), the kind (bit 1: a security script, .ssc; else a data script, .ds2
// with bit 2, else .ds1) and how often the file is added (bits 3-4: one to
// four times); the rest is the file.
//
// Every script taken holds the file's stripped body and description; the
// list holds as many as fit the platform's size limit, added in turn, and
// the running size is their bodies and entries; the V2 flag is set exactly
// by a data script with the marker or a body beyond the basic engine's.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "fuzz_support.h"
#include "packager_core/packager.h"
#include "scriptpkg/format.h"
#include "scriptpkg/strip.h"

namespace {

using kv::packager::Packager;

class QuietHost : public kv::packager::PackagerHost {
 public:
  void Box(const std::string&, kv::packager::Icon) override {}
  bool AskOkCancel(const std::string&) override { return true; }
  bool AskYesNo(const std::string&) override { return false; }
  kv::packager::Answer AskYesNoCancel(const std::string&) override { return kv::packager::Answer::kCancel; }
  std::vector<std::string> OpenFiles(const kv::packager::FileFilter&, bool) override { return {}; }
  std::optional<std::string> SaveFile(const kv::packager::FileFilter&) override { return std::nullopt; }
};

class NoRunner : public kv::ProcessRunner {
 public:
  int RunAndWait(const std::vector<std::string>&) override { return -1; }
};

class NoTemp : public kv::TempSpace {
 public:
  std::unique_ptr<kv::TempFolder> make() override { return nullptr; }
};

bool holds(const kv::ScriptListNode& node, const std::string& body, const std::string& description) {
  return node.size == body.size() && (body.empty() || std::memcmp(node.data, body.data(), body.size()) == 0) &&
         std::strcmp(description.c_str(), node.description) == 0 && std::u16string(node.name) == u"fuzz";
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const bool two_d = data[0] & 1, security = data[0] & 2, ds2 = data[0] & 4;
  const int times = 1 + ((data[0] >> 3) & 3);
  const std::string bytes(reinterpret_cast<const char*>(data + 1), size - 1);
  const std::string path = kv::fuzz::scratch_file(security ? "fuzz.ssc" : ds2 ? "fuzz.ds2" : "fuzz.ds1");
  kv::fuzz::write_file(path, data + 1, size - 1);

  QuietHost host;
  NoRunner runner;
  NoTemp temp;
  Packager packager(kv::fuzz::scratch_dir(), host, runner, temp);
  packager.SetPlatform(two_d ? kv::kPlatform2D : kv::kPlatform1D);
  if (security) {
    for (int i = 0; i < times; ++i) packager.AddSecurityScript(path);
  } else {
    packager.AddFiles(std::vector<std::string>(static_cast<size_t>(times), path));
  }

  std::string description;
  const std::string body = kv::StripScript(bytes, &description);
  const uint32_t cost = static_cast<uint32_t>(body.size()) + kv::packager::kEntryCost;
  const uint32_t limit = two_d ? kv::kSizeLimit2D : kv::kSizeLimit1D;
  const bool refused = bytes.empty() || body.size() >= kv::packager::kTooLarge || (!security && ds2 && !two_d);
  // Each add that still fits the limit is taken; the first that does not ends the adds.
  size_t taken = 0;
  if (!refused) {
    if (security)
      taken = cost + kv::kPackageHeaderSize <= limit ? 1 : 0;
    else
      while (taken < static_cast<size_t>(times) && (taken + 1) * cost + kv::kPackageHeaderSize <= limit) ++taken;
  }

  size_t listed = 0;
  for (const kv::ScriptListNode* n = packager.list().head; n != nullptr; n = n->next, ++listed)
    if (!holds(*n, body, description)) std::abort();
  if (listed != (security ? 0 : taken) || packager.row_count() != listed) std::abort();
  if (packager.HasSecurity() != (security && taken == 1)) std::abort();
  if (packager.HasSecurity() && !holds(packager.security_slot(), body, description)) std::abort();
  if (packager.running_size() != taken * cost) std::abort();

  const bool v2 = !security && !(ds2 && !two_d) && !bytes.empty() &&
                  (bytes.compare(0, kv::kV2MarkerLength, kv::kV2Marker) == 0 || body.size() > kv::packager::kLargeScript);
  if ((packager.v2_flag() == kv::kV2Flag) != v2) std::abort();
  return 0;
}
