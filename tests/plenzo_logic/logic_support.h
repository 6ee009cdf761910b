// Shared fixtures of the plenzo logic tests: a setting table of the test's
// own, and libscan.so bound as plenzo binds it.
#pragma once
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "plenzo/binding/scan_binding.h"
#include "fake_rows.h"
#include "plenzo/rules/setting_rows.h"

namespace kv::test {

// Binds libscan.so from the build's program folder, as plenzo does at
// start-up, in a binding of the test's own; the rows are then its
// GetSettingData table. `lookup` finds the names in the libraries (null:
// as plenzo does).
class ScanBound : public ::testing::Test {
 protected:
  explicit ScanBound(plenzo::SymbolLookup lookup = nullptr);
  void SetUp() override;
  plenzo::ScopedScanBinding binding;
  plenzo::BoundSettingRows rows;
};

std::u16string u16(const std::string& s);
std::string u8(std::u16string_view s);
// "7E 80" <-> bytes.
std::vector<uint8_t> bytes_of(const std::string& spaced_hex);
std::string hex_of(const uint8_t* p, size_t n);

// Until the first-generation library exports Upgrade itself, the tests give
// it a stand-in so that it counts as complete.
int upgrade_stand_in(const char16_t*);

}  // namespace kv::test
