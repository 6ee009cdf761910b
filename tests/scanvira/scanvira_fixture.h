// Shared pieces of the tests of Scanvira's first-generation layer: a small
// configuration map with all three kinds of host list, a test that runs in a
// fresh folder with that map loaded, and helpers for the trace hook.
#pragma once
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <mutex>
#include <string>
#include <vector>

#include "plain_test_support.h"
#include "platform/clock.h"
#include "platform/text.h"
#include "scan/config_map.h"
#include "scan/config_selection.h"
#include "scan/config_tables.h"
#include "scan/library_state.h"
#include "scan/parameter_image.h"
#include "scan/plain_errors.h"
#include "scan/plain_state.h"
#include "scan/text_params.h"
#include "scanvira/trace_hook.h"

namespace sv_test {

// Offsets: OFFSET_AD places "Far" and the texts past 2048 (up to 3839), as
// first-generation HOST_AD images do; OFFSET_S keeps them below 1792.
inline const char* const kMap =
    "0,0,Reserved0\n"
    "0,8,TriggerMode\n"
    "0,255,RereadDelay\n"
    "0,18,OutputInterface\n"
    "0,1,NotebookKB\n"
    "0,1,UsbMergeData\n"
    "0,255,IBMKeyBoardModel\n"
    "0,1,LaserEmulation\n"
    "0,18,KeyboardLayout\n"
    "0,1,KBSlowOutput\n"
    "0,2,PRESENTATION\n"
    "0,127,BTDisVisionTimeout\n"
    "0,255,BTDevName\n"
    "0,1,BTHidpQCEnable\n"
    "0,4,BTMinRSSI\n"
    "0,3,eBuzzerVolume\n"
    "0,255,Preamble\n"
    "0,255,BTLocalAddr\n"
    "0,1,Far\n"
    "0,9,TransmisionTimes\n"
    "0,255,eFixNGMsg\n"
    "0,255,BTPinCode\n"
    "// [CELL]\n"
    "ID_MODE,Trigger Mode,COMBOX,A|B|C|D|E|F|G|H|I,TriggerMode\n"
    "ID_SETCLOCK,Set Clock,DATETIMEINPUT,none,Reserved0\n"
    "ID_DATE,Date,DATEINPUT,none,Reserved0\n"
    "ID_HOST,Host,COMBOX,none,OutputInterface\n"
    "ID_PRE,Prefix,TEXTINPUT,16,Preamble\n"
    "ID_ADDR,UNCHANGE PARAM,TEXTINPUT,6,BTLocalAddr\n"
    "ID_FAR,Far Setting,COMBOX,Off|On,Far\n"
    "ID_NAME,Bluetooth Name,TEXTINPUT,16,BTDevName\n"
    "ID_PIN,Bluetooth PIN,TEXTINPUT,8,BTPinCode\n"
    "// [TAB]\n"
    "TAB_ALL,All,ID_MODE,ID_HOST,end\n"
    "// [TREE-T]\n"
    "All,TAB_ALL,1\n"
    "// [OFFSET_AD]\n"
    "0,16,17,40,41,42,43,44,45,46\n"
    "25,210,176,213,215,1105,2048,204,3000,32\n"
    "3824,196\n"
    "// [OFFSET_S]\n"
    "0,16,17,40,41,42,43,44,45,46\n"
    "25,210,176,213,215,1105,96,204,1000,32\n"
    "160,196\n"
    "// [HOST_AD]\n"
    "None\n"
    "// [HOST_AD_OLD]\n"
    "None\n"
    "// [HOST_RS]\n"
    "None\n"
    "// [Version]\n"
    "V_F384_200,2.00,KV1D_F384.bin,TREE-T,OFFSET_AD,HOST_AD\n"
    "V_F384_1A,1.0 above,KV1D_F384.bin,TREE-T,OFFSET_AD,HOST_AD\n"
    "V_F344_1A,1.0 above,KV1D_F344.bin,TREE-T,OFFSET_AD,HOST_AD_OLD\n"
    "V_F314_1A,1.0 above,KV1D_F314.bin,TREE-T,OFFSET_S,HOST_RS\n"
    "V_A334,1.00,ZEVO_2D_A334.bin,TREE-T,OFFSET_S,HOST_RS,A3.05\n"
    "// [Moduel]\n"
    "KESTRAVON F384,none,V_F384_200,V_F384_1A,end\n"
    "KESTRAVON F344,none,V_F344_1A,end\n"
    "KESTRAVON F314,none,V_F314_1A,end\n"
    "KESTRAVON A334,none,V_A334,end\n"
    "// [CUSTOM]\n"
    "ZEVO,F384,F314,ZEVO KESTRAVON F344\n"
    "Title\n"
    "Product\n"
    "Line two\n"
    "// [FullList]\n"
    "One,KESTRAVON F384,KESTRAVON F344,KESTRAVON F314,KESTRAVON A334,end\n";

using plain_test::read_file;
inline void write_text(const std::string& p, const std::string& text) { plain_test::write_file(p, text); }

// Each test in a fresh folder and library state, with the engine as at load
// and kMap loaded.
class MapTest : public plain_test::TempDirTest {
 protected:
  explicit MapTest(kv::scan::LibrarySettings settings = {}) : state_(std::move(settings)) {}
  void SetUp() override {
    TempDirTest::SetUp();
    kv::scan::ResetEngineState();
    write_text(path("test.map"), kMap);
    const std::u16string p = kv::text::from_utf8(path("test.map"));
    ASSERT_EQ(InitDLLConfig(p.c_str()), 0);
    for (const auto& r : kv::scan::RefusedMapLines()) ADD_FAILURE() << "refused line " << r.line << ": " << r.reason;
  }
  static int offset_of(const char* name) { return kv::scan::param_offset_named(name); }
  static int index_of(const char* name) { return kv::scan::param_index_named(name); }
  static uint8_t& image(int offset) { return kv::scan::parameter_image()[offset]; }

 private:
  kv::scan::ScopedLibraryState state_;
};

// Trace lines with the virtual time they came at, through the library's hook.
struct TracedLine {
  uint64_t ms;
  std::string text;
  int nice;  // of the thread that traced it
};
inline std::mutex g_trace_lock;
inline std::vector<TracedLine> g_traced;
inline void record_trace(const char* text) {
  std::lock_guard lk(g_trace_lock);
  g_traced.push_back({kv::clock::now_ms(), text, ::getpriority(PRIO_PROCESS, static_cast<id_t>(::syscall(SYS_gettid)))});
}
inline void start_recording() {
  {
    std::lock_guard lk(g_trace_lock);
    g_traced.clear();
  }
  kv::scanvira::set_trace_hook(record_trace);
}
inline std::vector<TracedLine> traced() {
  std::lock_guard lk(g_trace_lock);
  return g_traced;
}

}  // namespace sv_test
