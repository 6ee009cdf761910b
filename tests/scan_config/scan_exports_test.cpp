// The exports reach libscan.so under their plain names: the table functions,
// the data symbols and the name queries, against the stored map the build
// places beside the programs.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "map_test_support.h"

using namespace kv::scan;
using kv::test::MapTest;

namespace {

class ScanLibraryTest : public MapTest {
 protected:
  void SetUp() override {
    MapTest::SetUp();
    lib_ = dlopen(KV_SCAN_LIBRARY, RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(lib_, nullptr) << dlerror();
  }
  // The library stays loaded: scan is never unloaded by its callers either.
  template <typename T>
  T sym(const char* name) {
    void* p = dlsym(lib_, name);
    EXPECT_NE(p, nullptr) << name;
    return reinterpret_cast<T>(p);
  }
  void* lib_ = nullptr;
};

TEST_F(ScanLibraryTest, TablesAndQueriesAreExportedByPlainName) {
  std::filesystem::copy_file(KV_PARAM_MMAP, path("param.mmap"));
  std::u16string p = kv::text::from_utf8(path("param.mmap"));
  auto init = sym<int32_t (*)(const char16_t*)>("InitDLLConfig");
  ASSERT_NE(init, nullptr);
  ASSERT_EQ(init(p.c_str()), 0);

  struct Table {
    const char* function;
    const char* data;
  } tables[] = {
      {"GetSettingData", "g_aSetting"},       {"GetConfTabData", "g_aConfTabList"},
      {"GetTreeListData", "g_aTreeList"},     {"GetHostInterfaceData", "g_aHostList"},
      {"GetBarcodeData", "g_BarCode"},        {"GetOffsetData", "g_aOffsetList"},
      {"GetVersionData", "g_VerList"},        {"GetModuelData", "g_ZevoModuelList"},
      {"GetFullData", "g_FullList"},
  };
  for (const Table& t : tables) {
    auto get = sym<void* (*)()>(t.function);
    void* data = sym<void*>(t.data);
    ASSERT_NE(get, nullptr);
    EXPECT_EQ(get(), data) << t.function;
    EXPECT_EQ(get(), get()) << t.function;
  }
  auto full = sym<FullListRow* (*)()>("GetFullData")();
  EXPECT_EQ(narrow(full[0].name), "Kestravon");
  EXPECT_NE(full, GetFullData());  // the library's own tables, not this test's copy

  auto id = sym<int32_t (*)(const char16_t*)>("GetIDByName");
  auto tab = sym<int32_t (*)(const char16_t*)>("GetTabIDByName");
  auto host = sym<int32_t (*)(const char16_t*, const char16_t*, const char16_t*)>("IsHostInterface_UNI");
  auto cells = sym<SettingCell* (*)()>("GetSettingData")();
  int32_t pin = id(u"ID_BT_PINCODE");
  EXPECT_EQ(narrow(cells[pin - 1000].caption), "Bluetooth PIN Code");
  EXPECT_EQ(cells[pin - 1000].id, pin);
  EXPECT_GT(tab(u"TAB_HOST"), 0);
  EXPECT_EQ(host(u"HOST_AD", u"KESTRAVON A334", u"1.00.05"), 1);
  EXPECT_EQ(host(u"HOST_AD_OLD", u"KESTRAVON A334", u"1.00.05"), 0);
}

}  // namespace
