// The configuration map of the plain-layer tests.
#pragma once
#include <gtest/gtest.h>

#include <platform/text.h>

#include "plain_test_support.h"
#include "scan/config_map.h"
#include "scan/plain_errors.h"
#include "scan/plain_state.h"

namespace plain_test {

// A small map: family ZEVO with three modules; 2D and non-2D versions, an
// "above" row, a row with a configuration code and one on the old host list.
inline const char* const kTestMap =
    "0,255,P0\n"
    "0,255,P1\n"
    "// [OFFSET_MAIN]\n"
    "10,11,end\n"
    "// [OFFSET_OLD]\n"
    "20,21,end\n"
    "// [HOST_AD]\n"
    "USB KBW\n"
    "// [HOST_AD_OLD]\n"
    "RS232\n"
    "// [Version]\n"
    "V300,3.00,ZEVO_2D_A334,none,OFFSET_MAIN,HOST_AD,A2-07\n"
    "V10A,1.0 above,ZEVO_2D_A334,none,OFFSET_MAIN,HOST_AD\n"
    "V1005,1.00.05,ZEVO_2D_B200,none,OFFSET_MAIN,HOST_AD\n"
    "V1D,2.00,ZEVO_1D,none,OFFSET_MAIN,HOST_AD\n"
    "VOLD,4.0 above,ZEVO_2D_OLD,none,OFFSET_OLD,HOST_AD_OLD\n"
    "// [Moduel]\n"
    "KESTRAVON A334,A334,V300,V10A,end\n"
    "KESTRAVON B200,none,V1005,V1D,end\n"
    "KESTRAVON C100,none,VOLD,end\n"
    "// [CUSTOM]\n"
    "ZEVO,KESTRAVON A334,KESTRAVON B200,ZEVO KESTRAVON C100\n"
    "Kestravon Title\n"
    "Product\n"
    "Line two\n"
    "// [FullList]\n"
    "MAIN,KESTRAVON A334,KESTRAVON B200,KESTRAVON C100,end\n";

// Each test in a fresh temporary directory, on a fresh engine that loaded
// kTestMap from there.
class MapTest : public TempDirTest {
 protected:
  void SetUp() override {
    TempDirTest::SetUp();
    kv::scan::ResetEngineState();
    write_file(path("param.map"), kTestMap);
    ASSERT_EQ(kv::scan::LoadConfigMap(kv::text::from_utf8(path("param.map")).c_str()), 0);
  }
};

// The same, with no error and no connection left over from an earlier test
// of this process.
class LinkMapTest : public MapTest {
 protected:
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(MapTest::SetUp());
    ClearError();
    kv::scan::g_plain.connection = 0;
    kv::scan::g_plain.ready = 0;
  }
};

}  // namespace plain_test
