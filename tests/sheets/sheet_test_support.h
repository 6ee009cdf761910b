// Helpers of the sheet generator tests: pictures as pixel grids and PNG
// files, external oracles (zint, ZXingReader, dmtxread) run without a shell.
#pragma once
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "sheets/bitmap_export.h"
#include "sheets/sheet_generator.h"

namespace kv::test::sheets {

using Bytes = std::vector<uint8_t>;
using Grid = std::vector<std::vector<uint8_t>>;  // [row][column], 1 dark

Bytes bytes_of(const std::string& s);
inline Bytes operator+(Bytes a, const Bytes& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// The pixels of an exported record, top row first.
Grid record_pixels(const kv::sheet::BitmapRecordView& r);
// Every `module`-th pixel from (x, y): a module grid of rows x columns.
Grid sample_modules(const Grid& pixels, int x, int y, int module, int rows, int columns);

// Writes a grid as an 8-bit grey PNG, each pixel `scale` x `scale`, with a
// white quiet zone of `quiet` pixels (before scaling) around it.
void write_png(const std::filesystem::path& path, const Grid& pixels, int scale, int quiet);

struct RunResult {
  int status = -1;  // exit status, -1 when the program could not run
  std::string out;
};
// Runs a program (found on PATH) with its arguments and collects its output;
// in `folder` when one is given.
RunResult run_program(const std::vector<std::string>& argv, const std::string& folder = {});

// The module rows of `zint ... --dump`.
Grid parse_zint_dump(const std::string& dump);
// zint with the arguments and --dump (the data passed with -d or via a file).
Grid zint_dump(std::vector<std::string> args);

// A folder removed with its files when the object goes.
class ScratchDir {
 public:
  ScratchDir();
  ~ScratchDir();
  const std::filesystem::path& path() const { return path_; }
  std::filesystem::path file(const std::string& name) const { return path_ / name; }

 private:
  std::filesystem::path path_;
};

void write_file(const std::filesystem::path& path, const Bytes& bytes);
Bytes read_file(const std::filesystem::path& path);

// Printable form of bytes for failure messages.
std::string hex(const Bytes& b);

// A ProgrammingPayload record holding the slots (count, lengths, slot bytes).
Bytes make_payload(const std::vector<Bytes>& slot_bytes);

// A generator of the test's own: pages free, arena whole. On the heap, as it is large.
using GeneratorPtr = std::unique_ptr<kv::sheet::SheetGenerator>;
inline GeneratorPtr new_generator() { return std::make_unique<kv::sheet::SheetGenerator>(); }

// A test with a fresh generator of its own.
class GeneratorTest : public testing::Test {
 protected:
  GeneratorPtr gen_ = new_generator();
};

// One exported picture: the record stored by export_bitmap from the current page.
struct Picture {
  Bytes record;
  kv::sheet::BitmapRecordView view{};
  Grid pixels;
};
// Exports the current page as width x rows and reads the record back.
Picture export_current(kv::sheet::BitmapPages& pages, int width, int rows);
// The record at `p` (as the builders store it).
Picture picture_at(const uint8_t* p, size_t available);

// ZXingReader on a PNG made from the picture (x4 or the given scale, quiet zone).
struct Decoded {
  Bytes bytes;       // -bytes output
  std::string text;  // the full report
};
Decoded zxing_read(const Picture& pic, const std::string& format, const ScratchDir& dir, int scale = 4,
                   bool report = true);

}  // namespace kv::test::sheets
