// pkgwriter: writes a firmware package for manual tests.
//   pkgwriter OUT [--vendor V] [--model M] [--version VER] [--flag N]
//             [--size BYTES] [--seed N] [--no-info]
//             [--damage magic|crc|tags|code|truncate]
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "package_writer.h"

int main(int argc, char** argv) {
  // The output path is argv[1], so options start at index 2, and --help is recognised only in
  // first place.
  if (argc < 2 || std::strcmp(argv[1], "--help") == 0) {
    std::fprintf(stderr,
                 "usage: pkgwriter OUT [--vendor V] [--model M] [--version VER] [--flag N]\n"
                 "                 [--size BYTES] [--seed N] [--no-info]\n"
                 "                 [--damage magic|crc|tags|code|truncate]\n");
    return 2;
  }
  kv::test::PackageRecipe recipe;
  std::string damage;
  for (int i = 2; i < argc; ++i) {
    std::string a = argv[i];
    // Takes the next argument as this option's value and advances i past it; a missing value ends
    // the process at once with status 2.
    auto value = [&]() -> std::string {
      if (i + 1 >= argc) {
        std::fprintf(stderr, "pkgwriter: %s needs a value\n", a.c_str());
        std::exit(2);
      }
      return argv[++i];
    };
    if (a == "--vendor") recipe.vendor = value();
    else if (a == "--model") recipe.model = value();
    else if (a == "--version") recipe.version = value();
    else if (a == "--flag") recipe.info_flag = static_cast<uint32_t>(std::strtoul(value().c_str(), nullptr, 0));
    else if (a == "--size") recipe.total_size = std::strtoull(value().c_str(), nullptr, 0);
    else if (a == "--seed") recipe.seed = static_cast<uint32_t>(std::strtoul(value().c_str(), nullptr, 0));
    else if (a == "--no-info") recipe.info_section = false;
    else if (a == "--damage") damage = value();
    else {
      std::fprintf(stderr, "pkgwriter: unknown option %s\n", a.c_str());
      return 2;
    }
  }
  // The "tags" and "code" damage go into the recipe before building, so the package is scrambled
  // and checksummed around the wrong content. The other kinds alter the finished bytes.
  if (damage == "tags") recipe.info_tags = "DRTNX06F";
  if (damage == "code") recipe.check_code = "ZZZZZZZ";
  auto pkg = kv::test::build_package(recipe);
  // These change the built bytes without refresh_crc: "magic" replaces byte 0, "crc" flips every
  // bit of byte 4, and "truncate" keeps the first half.
  if (damage == "magic") pkg[0] = 'X';
  else if (damage == "crc") pkg[4] ^= 0xFF;
  else if (damage == "truncate") pkg.resize(pkg.size() / 2);
  else if (!damage.empty() && damage != "tags" && damage != "code") {
    std::fprintf(stderr, "pkgwriter: unknown damage %s\n", damage.c_str());
    return 2;
  }
  // A write failure exits with 1, while usage errors exit with 2.
  if (!kv::test::write_file(argv[1], pkg)) {
    std::fprintf(stderr, "pkgwriter: cannot write %s\n", argv[1]);
    return 1;
  }
  return 0;
}
