// The files the Upgrav run's fuzz target sends, chosen by its input's first
// byte (kind % 4), and which the seed maker sends to scanner-sim playing a
// KESTRAVON A334 with firmware 1-2.07-2.01:
//   0  a firmware package whose OS part is compared too (info flag 0)
//   1  a firmware package whose OS part is not compared (info flag 1)
//   2  a script package (.scp): no identity checks
//   3  the first package under another extension (.dat): sub-command 1
// Small files: one 128-kilobyte YMODEM block, or a few of 1 kilobyte.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "package_writer.h"

namespace kv::fuzz {

constexpr int kUpgravFileKinds = 4;

struct UpgravFile {
  std::string name;
  std::vector<uint8_t> bytes;
};

inline UpgravFile upgrav_run_file(uint8_t kind) {
  kind %= kUpgravFileKinds;
  if (kind == 2) return {"script.scp", kv::test::pseudo_random_bytes(1000, 2)};
  kv::test::PackageRecipe r;
  r.vendor = "ZEVO";
  r.model = "KESTRAVON A334";
  r.version = "1-2.07-2.01";
  r.info_flag = kind == 1 ? 1 : 0;
  r.total_size = 5000;
  return {kind == 0 ? "os_check.pkg" : kind == 1 ? "no_os_check.pkg" : "other.dat", kv::test::build_package(r)};
}

}  // namespace kv::fuzz
