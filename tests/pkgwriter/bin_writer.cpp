/*
 * Copies the recipe's texts, parameter block and offset into the firmware writer's own recipe. A
 * non-empty result shorter than total_size is padded with 0xFF bytes; a refused one stays empty.
 */
#include "bin_writer.h"

#include "firmware_file.h"

namespace kv::test {

std::vector<uint8_t> build_bin_file(const BinFileRecipe& recipe) {
  kv::FirmwareFileRecipe f;
  f.vendor = recipe.vendor;
  f.model = recipe.model;
  f.identifier = recipe.identifier;
  f.version = recipe.version;
  f.param_block = recipe.param_block;
  f.param_offset = recipe.param_at;
  std::vector<uint8_t> bytes = kv::BuildFirmwareFile(f);
  if (!bytes.empty() && bytes.size() < recipe.total_size) bytes.resize(recipe.total_size, 0xFF);
  return bytes;
}

}  // namespace kv::test
