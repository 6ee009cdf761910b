// libscan.so's exports of the handle-based API.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <set>
#include <iterator>
#include <string>
#include <vector>

#include "export_table.h"
#include "protocol/kestravon.h"

namespace {

// Arity counts a function type's parameters at compile time; only the function-type specialisation
// is defined, so any other type fails to compile.
template <typename>
struct Arity;
template <typename R, typename... A>
struct Arity<R(A...)> {
  static constexpr int value = sizeof...(A);
};

struct Built {
  const char* name;
  int args;
};

// Each KV_BUILT line in the included list expands to one Built entry holding the name as text and
// the parameter count of its declaration, so a listed name whose declaration the headers do not
// provide stops the build.
#define KV_BUILT(fn) Built{#fn, Arity<decltype(fn)>::value},
const Built kBuilt[] = {
#include "built_so_far.h"
};
#undef KV_BUILT

// The library is opened once, on the first call, and stays open for all tests; a failed dlopen
// leaves the static null, which each caller asserts against.
void* open_scan() {
  static void* h = dlopen(KV_BIN_DIR "/libscan.so", RTLD_NOW | RTLD_LOCAL);
  return h;
}

}  // namespace

// Every entry must have a unique name and argument bytes in whole multiples of 4, with 148 names
// in total.
TEST(ScanExports, TableHas148NamesWithWholeArguments) {
  std::set<std::string> names;
  for (const auto& e : kv::proto::kExportTable) {
    ASSERT_NE(e.name, nullptr);
    EXPECT_TRUE(names.insert(e.name).second) << "twice: " << e.name;
    EXPECT_EQ(e.arg_bytes % 4, 0) << e.name;
  }
  EXPECT_EQ(names.size(), 148u);
}

// Each parameter counts as 4 argument bytes, so a built function with 3 parameters must match a
// table entry of 12 bytes.
TEST(ScanExports, BuiltFunctionsMatchTheirDecoratedArgumentBytes) {
  std::map<std::string, int> bytes;
  for (const auto& e : kv::proto::kExportTable) bytes[e.name] = e.arg_bytes;
  for (const Built& b : kBuilt) {
    auto it = bytes.find(b.name);
    ASSERT_NE(it, bytes.end()) << b.name << " is not an export of the handle-based API";
    EXPECT_EQ(b.args * 4, it->second) << b.name;
  }
}

// A table name must be exported exactly when it is listed as built, and each message names the
// list to change.
TEST(ScanExports, LibraryExportsExactlyTheBuiltFunctions) {
  void* lib = open_scan();
  ASSERT_NE(lib, nullptr) << dlerror();
  std::set<std::string> built;
  for (const Built& b : kBuilt) built.insert(b.name);
  for (const auto& e : kv::proto::kExportTable) {
    const bool exported = dlsym(lib, e.name) != nullptr;
    if (built.count(e.name))
      EXPECT_TRUE(exported) << e.name << " is listed in built_so_far.h but libscan.so does not export it";
    else
      EXPECT_FALSE(exported) << e.name << " is exported: list it in tests/scan_exports/built_so_far.h "
                             << "(and reach its declaration through protocol/kestravon.h)";
  }
}

TEST(ScanExports, NoCxxSymbolsLeak) {
  // Everything but the plain C names stays hidden.
  std::string cmd = "nm -D --defined-only " KV_BIN_DIR "/libscan.so 2>/dev/null";
  FILE* p = popen(cmd.c_str(), "r");
  if (!p) GTEST_SKIP() << "nm not available";
  char line[1024];
  int lines = 0;
  std::set<std::string> mangled;
  while (std::fgets(line, sizeof line, p)) {
    ++lines;
    std::string s(line);
    // The symbol is the last space-separated field; with no space, rfind gives npos and npos + 1
    // wraps to 0, so the whole line is taken.
    size_t sp = s.rfind(' ');
    std::string sym = s.substr(sp + 1);
    while (!sym.empty() && (sym.back() == '\n' || sym.back() == '\r')) sym.pop_back();
    if (sym.rfind("_Z", 0) == 0 && s.find(" W ") == std::string::npos && s.find(" V ") == std::string::npos &&
        s.find(" u ") == std::string::npos)
      mangled.insert(sym);
  }
  pclose(p);
  // No output at all means nm did not run, so the test is skipped rather than passed.
  if (lines == 0) GTEST_SKIP() << "nm not available";
  EXPECT_TRUE(mangled.empty()) << mangled.size() << " C++ symbols exported, first: " << *mangled.begin();
}

TEST(ScanExports, EveryHandleBasedFunctionIsExported) {
  // The whole handle-based API is built: all 148 names, with C linkage.
  EXPECT_EQ(std::size(kBuilt), kv::proto::kExportCount);
  void* lib = open_scan();
  ASSERT_NE(lib, nullptr) << dlerror();
  std::vector<std::string> missing;
  for (const auto& e : kv::proto::kExportTable)
    if (!dlsym(lib, e.name)) missing.push_back(e.name);
  // The streamed message is evaluated only when the expectation fails, so front() is read only
  // when missing has an entry.
  EXPECT_TRUE(missing.empty()) << missing.size() << " not exported, first: " << missing.front();
}

TEST(ScanExports, ClosedSlotIsAnInvalidHandle) {
  // In the scan build a slot whose port is not open is no handle at all.
  void* lib = open_scan();
  ASSERT_NE(lib, nullptr) << dlerror();
  auto paging = reinterpret_cast<int32_t (*)(HConnect)>(dlsym(lib, "Paging"));
  auto host_ack = reinterpret_cast<int32_t (*)(HConnect, uint32_t)>(dlsym(lib, "HostAck"));
  auto last = reinterpret_cast<int32_t (*)(HConnect)>(dlsym(lib, "GetLastErrorCode"));
  ASSERT_TRUE(paging && host_ack && last);
  // Slot 5, slot 200 and handle -1 all return the same value, 10, from three different functions.
  EXPECT_EQ(paging(5), 10);
  EXPECT_EQ(host_ack(200, 1), 10);
  EXPECT_EQ(last(-1), 10);
}

TEST(ScanExports, ToolOnlyFunctionsAreAbsent) {
  void* lib = open_scan();
  ASSERT_NE(lib, nullptr) << dlerror();
  std::vector<std::string> tool_only = {"SetCode128Item5", "GetCode128Item5", "SetG70_Operation",
                                        "GetG70_Operation", "G70_OperationMode", "EnterImageMode",
                                        "ExitImageMode", "WaitForImage", "GetCapturedImage",
                                        "PakEsc", "TakeImageData", "ImageNotifyThread",
                                        "StopImageMode"};
  // Each listed group number adds a Set and a Get function that must both be absent.
  for (int g : {24, 25, 30, 31, 32, 33, 34, 51, 52, 53, 54}) {
    tool_only.push_back("SetSymbologyGroup" + std::to_string(g));
    tool_only.push_back("GetSymbologyGroup" + std::to_string(g));
  }
  for (const auto& n : tool_only) EXPECT_EQ(dlsym(lib, n.c_str()), nullptr) << n;
}
