// Load time of a configuration map that fills every table to capacity: the
// conversion to the stored form once, then repeated loads of the stored map.
// Target: a load under 50 ms.
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/text.h"
#include "scan/config_map.h"
#include "scan/config_tables.h"
#include "bench_report.h"

using namespace kv::scan;

namespace {

std::string full_map() {
  std::string m;
  auto num = [](int n) { return std::to_string(n); };
  // Every parameter line has the form "0,<value>,Param<i>", with the value cycling through 0 to
  // 199.
  for (int i = 0; i < kParamCapacity; ++i) m += "0," + num(i % 200) + ",Param" + num(i) + "\n";
  m += "// [CELL]\n";
  for (int i = 0; i < kSettingRows; ++i) {
    std::string key = "ID_CELL" + num(i);
    // Every fourth cell (0, 4, 8, …) is a number input ranged 0|200, and the rest are combo boxes
    // with 24 options each, so both control kinds fill the table.
    if (i % 4 == 0) {
      m += key + ",Number " + num(i) + ",NUMINPUT,0|200,Param" + num(i) + "," + num(i % 100) + "\n";
    } else {
      std::string options;
      for (int o = 0; o < 24; ++o) options += (o ? "|" : "") + std::string("Option ") + num(o);
      m += key + ",Setting " + num(i) + ",COMBOX," + options + ",Param" + num(i) + ",0100|0101\n";
    }
  }
  m += "// [TAB]\n";
  for (int t = 0; t < kConfTabRows; ++t) {
    m += "TAB_" + num(t) + ",Page " + num(t);
    // Each tab lists 64 cells, wrapping past the last cell row: tab 2, column 5 names cell
    // (2*64+5) % kSettingRows.
    for (int c = 0; c < 64; ++c) m += ",ID_CELL" + num((t * 64 + c) % kSettingRows);
    m += ",end\n";
  }
  for (int t = 0; t < kTreeCount; ++t) {
    m += "// [TREE-" + num(t) + "]\n";
    // num(r % 8 == 0) turns the bool into "1" for every eighth entry and "0" for the others.
    for (int r = 0; r < kTreeRows; ++r) m += "Entry " + num(r) + ",TAB_" + num(r) + "," + num(r % 8 == 0) + "\n";
  }
  for (int l = 0; l < kOffsetListCount; ++l) {
    m += "// [OFFSET_" + num(l) + "]\n";
    // Integer division writes 128 values per line, so any remainder of kOffsetListEntries below a
    // multiple of 128 is not written.
    for (int line = 0; line < kOffsetListEntries / 128; ++line) {
      for (int e = 0; e < 128; ++e) m += (e ? "," : "") + num((line * 128 + e) * 3 % 1536);
      m += "\n";
    }
  }
  for (int l = 0; l < kHostListCount; ++l) {
    m += "// [HOST_" + num(l) + "]\n";
    for (int h = 0; h < kHostListNames; ++h) m += "Host interface " + num(h) + " of list " + num(l) + "\n";
  }
  m += "// [Version]\n";
  // Versions name only TREE-0 to TREE-7, OFFSET_0 to OFFSET_7 and HOST_0 to HOST_31, chosen by v
  // modulo 8 or 32.
  for (int v = 0; v < kVersionRows; ++v)
    m += "V" + num(v) + ",1.00." + num(v) + ",ZEVO_2D_M" + num(v) + ".bin,TREE-" + num(v % 8) + ",OFFSET_" +
         num(v % 8) + ",HOST_" + num(v % 32) + ",A1.0" + num(v % 10) + "\n";
  m += "// [Moduel]\n";
  for (int md = 0; md < kModuleRows; ++md) {
    m += "KV M" + num(md) + ",M" + num(md);
    // Each module lists 63 versions, starting at its own index and wrapping modulo kVersionRows.
    for (int v = 0; v < 63; ++v) m += ",V" + num((md + v) % kVersionRows);
    m += ",end\n";
  }
  m += "// [CUSTOM]\nZEVO,KV M0,KV M1\nBenchmark Title\nProduct line one\nProduct line two\n";
  m += "// [FullList]\n";
  for (int f = 0; f < kFullListRows; ++f) {
    m += "Family" + num(f);
    for (int md = 0; md < 63; ++md) m += ",KV M" + num((f + md) % kModuleRows);
    m += ",end\n";
  }
  m += "// [BARCODE]\n";
  for (int b = 0; b < kBarcodeRows; ++b) m += "Barcode " + num(b) + "," + num(b + 1) + "\n";
  return m;
}

double ms_since(std::chrono::steady_clock::time_point t0) {
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
}

}  // namespace

int main(int argc, char** argv) {
  const bool short_run = kv::bench::short_mode(argc, argv);
  // A non-numeric argument gives atoi's 0, which the next line raises to 1.
  int rounds = short_run ? 2 : argc > 1 ? std::atoi(argv[1]) : 20;
  if (rounds < 1) rounds = 1;
  std::string tmpl = (std::filesystem::temp_directory_path() / "kv_bench_map_XXXXXX").string();
  // mkdtemp rewrites the XXXXXX in place in tmpl's buffer, so tmpl then holds the created
  // directory's name.
  if (mkdtemp(tmpl.data()) == nullptr) return 1;
  std::filesystem::path dir = tmpl;
  // Relative paths now resolve inside the temporary directory, which remove_all clears at the end.
  std::filesystem::current_path(dir);
  std::string plain = (dir / "param.map").string();
  std::string map = full_map();
  // The temporary stream is closed at the end of this statement, so the file is complete before
  // the conversion reads it.
  std::ofstream(plain, std::ios::binary) << map;

  auto t0 = std::chrono::steady_clock::now();
  bool converted = ConvertMapToMmap(plain);
  double convert_ms = ms_since(t0);
  // The stored form is expected beside the plain map, with ".mmap" appended, and is passed to the
  // load as UTF-16.
  std::u16string stored = kv::text::from_utf8(plain + ".mmap");

  std::vector<double> loads;
  int result = 0;
  for (int r = 0; r < rounds; ++r) {
    ResetEngineState();  // list counters persist across loads otherwise
    t0 = std::chrono::steady_clock::now();
    // Only the last round's result is kept for the report and the exit status.
    result = InitDLLConfig(stored.c_str());
    loads.push_back(ms_since(t0));
  }
  // Once sorted, front is the minimum and back the maximum, and size/2 is the upper median: index
  // 10 of 20 rounds.
  std::sort(loads.begin(), loads.end());
  size_t refused = RefusedMapLines().size();
  std::printf("map: %zu bytes, %d parameters, %d cells, %zu refused lines, result %d\n", map.size(),
              ParamCount(), kSettingRows, refused, result);
  std::printf("convert to stored form: %.2f ms%s\n", convert_ms, converted ? "" : " (failed)");
  std::printf("load stored map (%d rounds): min %.2f ms, median %.2f ms, max %.2f ms (target < 50 ms)\n",
              rounds, loads.front(), loads[loads.size() / 2], loads.back());
  // The working directory is moved out of dir before dir is removed.
  std::filesystem::current_path("/");
  std::filesystem::remove_all(dir);
  // Short mode checks only that it measured, not the target.
  bool ok = converted && result == 0 && refused == 0 && (short_run || loads[loads.size() / 2] < 50.0);
  return ok ? 0 : 1;
}
