/*
 * Shared helpers for the sheet tests turn bitmap records into 0/1 pixel grids, write grids as
 * scaled PNGs with a blank border, and run external programs, capturing their standard output.
 * `export_current` and `picture_at` build a `Picture` holding the raw record, its parsed view and
 * its pixel grid. `zxing_read` writes that grid as a PNG inside a `ScratchDir` and runs the reader
 * on it. `zint_dump` runs zint and parses its hex dump into the same `Grid` form, so both sides
 * can be compared cell by cell. The remaining helpers cover files, hex text and a fixed-size
 * payload buffer.
 */
#include "sheet_test_support.h"

#include <fcntl.h>
#include <png.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <sstream>
#include <stdexcept>

#include "sheets/sheet_pictures.h"

// The child process is given the test process's own environment through this variable.
extern char** environ;

namespace kv::test::sheets {

Bytes bytes_of(const std::string& s) { return Bytes(s.begin(), s.end()); }

// Records store rows bottom first with `stride` bytes per row, so grid row y reads record row rows
// - 1 - y: with 3 rows, grid row 0 comes from record row 2.
Grid record_pixels(const kv::sheet::BitmapRecordView& r) {
  Grid g(r.rows, std::vector<uint8_t>(r.width));
  for (uint32_t y = 0; y < r.rows; ++y) {
    const uint8_t* row = r.pixels + static_cast<size_t>(r.rows - 1 - y) * r.stride;  // bottom first
    for (int x = 0; x < r.width; ++x) g[y][x] = (row[x / 8] >> (7 - x % 8)) & 1;
  }
  return g;
}

// One pixel is sampled at the top-left of each module, starting at (x, y); with module 4, column c
// reads x + 4c. `at()` throws `std::out_of_range` if a sample falls outside the grid.
Grid sample_modules(const Grid& pixels, int x, int y, int module, int rows, int columns) {
  Grid g(rows, std::vector<uint8_t>(columns));
  for (int r = 0; r < rows; ++r)
    for (int c = 0; c < columns; ++c) g[r][c] = pixels.at(y + r * module).at(x + c * module);
  return g;
}

void write_png(const std::filesystem::path& path, const Grid& pixels, int scale, int quiet) {
  // An empty grid gives w = h = 0 and an all-white square of 2 * quiet * scale pixels.
  const int h = static_cast<int>(pixels.size()), w = h ? static_cast<int>(pixels[0].size()) : 0;
  // Each pixel becomes a scale x scale block, with `quiet` blank cells on every side: w = 21,
  // quiet 4, scale 3 gives W = 87.
  const int W = (w + 2 * quiet) * scale, H = (h + 2 * quiet) * scale;
  std::vector<uint8_t> grey(static_cast<size_t>(W) * H, 255);
  for (int y = 0; y < H; ++y) {
    const int py = y / scale - quiet;
    if (py < 0 || py >= h) continue;
    for (int x = 0; x < W; ++x) {
      const int px = x / scale - quiet;
      if (px >= 0 && px < w && pixels[py][px]) grey[static_cast<size_t>(y) * W + x] = 0;
    }
  }
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  image.width = static_cast<png_uint_32>(W);
  image.height = static_cast<png_uint_32>(H);
  image.format = PNG_FORMAT_GRAY;
  // The row stride passed is W bytes, one grey byte per pixel.
  if (!png_image_write_to_file(&image, path.c_str(), 0, grey.data(), W, nullptr))
    throw std::runtime_error("cannot write " + path.string());
}

RunResult run_program(const std::vector<std::string>& argv, const std::string& folder) {
  RunResult result;
  int fds[2];
  if (pipe(fds) != 0) return result;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // The child closes its copy of the read end and the parent closes the write end before reading,
  // so once the child exits the read loop sees end of file instead of blocking.
  posix_spawn_file_actions_addclose(&actions, fds[0]);
  posix_spawn_file_actions_adddup2(&actions, fds[1], 1);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  // This is a non-portable extension, used only when a folder is given.
  if (!folder.empty()) posix_spawn_file_actions_addchdir_np(&actions, folder.c_str());
  std::vector<char*> args;
  for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  pid_t pid = -1;
  // `posix_spawnp` looks up `args[0]` through PATH. On pipe or spawn failure, the
  // default-constructed result is returned.
  const int rc = posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  close(fds[1]);
  if (rc != 0) {
    close(fds[0]);
    return result;
  }
  char buf[4096];
  ssize_t n;
  while ((n = read(fds[0], buf, sizeof buf)) > 0) result.out.append(buf, static_cast<size_t>(n));
  close(fds[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  // A child that did not exit normally, for example one killed by a signal, gets status -1.
  result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return result;
}

// Each hex digit expands to 4 cells, most significant bit first, so "A1" gives 1,0,1,0,0,0,0,1;
// spaces and carriage returns are skipped, blank lines add no row, and `std::stoi` throws on any
// other character.
Grid parse_zint_dump(const std::string& dump) {
  Grid g;
  std::istringstream in(dump);
  std::string line;
  while (std::getline(in, line)) {
    std::vector<uint8_t> row;
    for (char ch : line) {
      if (ch == ' ' || ch == '\r') continue;
      const int v = std::stoi(std::string(1, ch), nullptr, 16);
      for (int b = 3; b >= 0; --b) row.push_back((v >> b) & 1);
    }
    if (!row.empty()) g.push_back(row);
  }
  return g;
}

Grid zint_dump(std::vector<std::string> args) {
  args.insert(args.begin(), "zint");
  args.push_back("--dump");
  const RunResult r = run_program(args);
  // A non-zero exit status yields an empty grid rather than a partial parse.
  if (r.status != 0) return {};
  return parse_zint_dump(r.out);
}

ScratchDir::ScratchDir() {
  std::string tmpl = (std::filesystem::temp_directory_path() / "kvsheets-XXXXXX").string();
  // `mkdtemp` replaces the XXXXXX suffix in place, so the unique name is read back from `tmpl`.
  if (!mkdtemp(tmpl.data())) throw std::runtime_error("mkdtemp failed");
  path_ = tmpl;
}
ScratchDir::~ScratchDir() {
  std::error_code ec;
  // The `error_code` overload keeps the destructor from throwing if removal fails.
  std::filesystem::remove_all(path_, ec);
}

void write_file(const std::filesystem::path& path, const Bytes& bytes) {
  std::ofstream f(path, std::ios::binary);
  f.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

Bytes read_file(const std::filesystem::path& path) {
  std::ifstream f(path, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(f), {});
}

// Uppercase hex with a trailing space per byte; `t` holds the two digits, the space and the NUL.
std::string hex(const Bytes& b) {
  std::string s;
  char t[4];
  for (uint8_t v : b) {
    std::snprintf(t, sizeof t, "%02X ", v);
    s += t;
  }
  return s;
}

// The 16384-byte layout: byte 0 holds the slot count, bytes 1 + 2i and 2 + 2i hold slot i's length
// low byte first, and slot data starts at 256 + 1024i, cut to 1024 bytes; at most 15 slots are
// copied.
Bytes make_payload(const std::vector<Bytes>& slot_bytes) {
  Bytes p(16384, 0);
  p[0] = static_cast<uint8_t>(slot_bytes.size());
  for (size_t i = 0; i < slot_bytes.size() && i < 15; ++i) {
    p[1 + 2 * i] = static_cast<uint8_t>(slot_bytes[i].size());
    p[2 + 2 * i] = static_cast<uint8_t>(slot_bytes[i].size() >> 8);
    std::copy(slot_bytes[i].begin(), slot_bytes[i].begin() + std::min<size_t>(slot_bytes[i].size(), 1024),
              p.begin() + 256 + 1024 * i);
  }
  return p;
}

Picture export_current(kv::sheet::BitmapPages& pages, int width, int rows) {
  Picture p;
  p.record.assign(256 * 1024, 0);
  uint32_t written = 0;
  // The record is exported into a 256 KiB buffer and then shrunk to the bytes actually written;
  // pixels are filled only if something was written and it parses.
  kv::sheet::export_bitmap(pages, width, rows, p.record.data(), static_cast<uint32_t>(p.record.size()), &written);
  p.record.resize(written);
  if (written && kv::sheet::read_bitmap_record(p.record.data(), p.record.size(), &p.view))
    p.pixels = record_pixels(p.view);
  return p;
}

Picture picture_at(const uint8_t* at, size_t available) {
  Picture p;
  kv::sheet::BitmapRecordView v;
  if (!kv::sheet::read_bitmap_record(at, available, &v)) return p;
  // The first parse only learns `total`. The second parse is done on the copy, so the view is
  // taken from `p.record` rather than from `at`.
  p.record.assign(at, at + v.total);
  kv::sheet::read_bitmap_record(p.record.data(), p.record.size(), &p.view);
  p.pixels = record_pixels(p.view);
  return p;
}

Decoded zxing_read(const Picture& pic, const std::string& format, const ScratchDir& dir, int scale,
                   bool report) {
  // A counter shared by every call gives each PNG a distinct name within the process.
  static int serial = 0;
  const auto png = dir.file("pic" + std::to_string(++serial) + ".png");
  write_png(png, pic.pixels, scale, 4);
  Decoded d;
  // The first run asks for the raw decoded bytes; a second run for the text is made only when
  // `report` is set.
  const RunResult bytes = run_program({"ZXingReader", "-format", format, "-ispure", "-bytes", png.string()});
  d.bytes = bytes_of(bytes.out);
  if (report) d.text = run_program({"ZXingReader", "-format", format, "-ispure", png.string()}).out;
  return d;
}

}  // namespace kv::test::sheets
