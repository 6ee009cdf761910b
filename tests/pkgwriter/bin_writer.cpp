#include "bin_writer.h"

#include "firmware_file.h"

namespace kv::test {

std::vector<uint8_t> build_bin_file(const BinFileSpec& spec) {
  kv::FirmwareFileSpec f;
  f.vendor = spec.vendor;
  f.model = spec.model;
  f.identifier = spec.identifier;
  f.version = spec.version;
  f.param_block = spec.param_block;
  f.param_offset = spec.param_at;
  std::vector<uint8_t> bytes = kv::BuildFirmwareFile(f);
  if (!bytes.empty() && bytes.size() < spec.total_size) bytes.resize(spec.total_size, 0xFF);
  return bytes;
}

}  // namespace kv::test
