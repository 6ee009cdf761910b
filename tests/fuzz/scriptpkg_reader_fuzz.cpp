// A script package from outside: the index reader, the list it fills, the
// payload cut and the payload header's key start.
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "scriptpkg/builder.h"
#include "scriptpkg/format.h"
#include "scriptpkg/payload.h"

namespace {

// A sink that shows no messages and answers questions without asking anyone: OK/Cancel always gets
// true, Yes/No always false.
class QuietSink : public kv::MessageSink {
 public:
  void error(const std::string&) override {}
  bool ask_ok_cancel(const std::string&) override { return true; }
  bool ask_yes_no(const std::string&) override { return false; }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  kv::PackageView view;
  if (kv::ParsePackage(data, size, &view) == kv::PackageStatus::kOk) {
    // A parse reported as OK must have exactly as many entries as the header counts, and any
    // payload must end exactly at the input's end.
    if (view.entries.size() != view.header.count) std::abort();
    if (view.has_payload && view.payload_offset + view.payload_size != size) std::abort();
    QuietSink sink;
    kv::PackagerState state;
    kv::ScriptListNode slot{};
    // Entries begin right after the fixed header; a load that returns 0 must not list more scripts
    // than the pool holds.
    if (kv::LoadPackageEntries(&state, &sink, data + kv::kPackageHeaderSize, view.header.count, &slot) == 0 &&
        kv::CountScripts(&state.list) > kv::kScriptPoolSize)
      std::abort();
    // The list is cleared whatever the load returned.
    kv::ClearScriptList(&slot, &state.list);
  }
  // Cutting, unscrambling and the key start run on every input, whether it parsed or not.
  const uint8_t* payload = nullptr;
  size_t n = 0;
  if (kv::CutPayload(data, size, &payload, &n)) {
    std::vector<uint8_t> first;
    // An unscrambled payload must be the cut payload less its header, byte for byte in length.
    if (kv::UnscramblePayload(payload, n, &first) && first.size() + kv::kPayloadHeaderSize != n) std::abort();
  }
  kv::ReadKeyStart(data, size);
  return 0;
}
