// The downloader's readers of outside bytes. The first byte picks one, the
// rest is its input:
//   even: a package file (.scp). Browse takes exactly the files whose first
//         24 bytes carry the magic, with the platform byte and v2 flag of
//         that header; the payload is the file from the header's payload
//         offset on, and nothing for an offset inside the header or at or
//         past the end.
//   odd:  a scanner's identity block as GetDeviceInfo fills it (zeros after
//         the input, cut at its 272 bytes): its class is 0, 1 or 3, and 3
//         for a vendor tag that names no table.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "downloader_core/downloader.h"
#include "downloader_core/model_table.h"
#include "fuzz_support.h"
#include "scriptpkg/format.h"

namespace {

void package(const uint8_t* data, size_t size) {
  const std::string path = kv::fuzz::scratch_file("fuzz.scp");
  kv::fuzz::write_file(path, data, size);
  const bool header = size >= kv::kPackageHeaderSize;
  const kv::PackageHeader h = header ? kv::DecodeHeader(data) : kv::PackageHeader{};
  const bool known = header && h.magic == kv::kPackageMagic;

  const kv::downloader::BrowseResult browsed = kv::downloader::BrowsePackage(path);
  if (browsed.package.has_value() != known) std::abort();
  if (known && (browsed.package->platform != h.platform || browsed.package->v2 != h.v2 ||
                browsed.package->path != path || !browsed.error.empty()))
    std::abort();
  if (!known && browsed.error != "Error: Unknown Package file.") std::abort();

  const kv::downloader::Payload payload = kv::downloader::LoadPackagePayload(path);
  if (!payload.opened) std::abort();
  const bool has = known && h.payload_offset >= kv::kPackageHeaderSize && h.payload_offset < size;
  const std::vector<uint8_t> expected = has ? std::vector<uint8_t>(data + h.payload_offset, data + size)
                                            : std::vector<uint8_t>();
  if (payload.bytes != expected) std::abort();
}

void identity(const uint8_t* data, size_t size) {
  // Exactly the block's size, so a read past it is caught.
  std::vector<uint8_t> block(kv::downloader::kIdentityBlockSize, 0);
  std::memcpy(block.data(), data, std::min(size, block.size()));
  const int model_class = kv::downloader::LookupModelClass(block.data());
  if (model_class != kv::downloader::kClass1D && model_class != kv::downloader::kClass2D &&
      model_class != kv::downloader::kClassNone)
    std::abort();
  const bool tagged = std::memcmp(block.data(), "ZEVO", 4) == 0 || std::memcmp(block.data(), "VORN", 4) == 0 ||
                      std::memcmp(block.data(), "MOVRA", 5) == 0;
  if (!tagged && model_class != kv::downloader::kClassNone) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  if (data[0] % 2 == 0)
    package(data + 1, size - 1);
  else
    identity(data + 1, size - 1);
  return 0;
}
