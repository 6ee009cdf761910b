// Helpers shared by the fuzz targets: a private scratch folder for targets
// whose parser reads a file, and a cursor over the input bytes.
#pragma once
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace kv::fuzz {

// A scratch folder made at the first call and removed when the program ends.
// Targets that write files of their own (trace.log in the working folder,
// config.ini and conflict.log in the user's data folder) enter it once
// (enter_scratch_dir).
inline const std::string& scratch_dir() {
  static const std::string dir = [] {
    std::string tmpl = (std::filesystem::temp_directory_path() / "kv_fuzz_XXXXXX").string();
    if (!::mkdtemp(tmpl.data())) std::abort();
    static std::string keep;
    keep = tmpl;
    std::atexit([] {
      std::error_code ec;
      std::filesystem::remove_all(keep, ec);
    });
    return tmpl;
  }();
  return dir;
}

inline std::string scratch_file(const std::string& name) { return scratch_dir() + "/" + name; }

// Makes the scratch folder the working folder and the data home, so the
// user's data folder is its "ZEVO" and nothing reaches the real one.
inline void enter_scratch_dir() {
  std::filesystem::current_path(scratch_dir());
  ::setenv("XDG_DATA_HOME", scratch_dir().c_str(), 1);
}

// Writes the bytes to `path` (replacing it); aborts when that fails, since
// the run would then test nothing.
inline void write_file(const std::string& path, const uint8_t* data, size_t size) {
  std::FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) std::abort();
  if (size && std::fwrite(data, 1, size, f) != size) std::abort();
  std::fclose(f);
}

// Takes bytes off the front of the input.
class Input {
 public:
  Input(const uint8_t* data, size_t size) : data_(data), size_(size) {}
  bool empty() const { return pos_ >= size_; }
  size_t left() const { return size_ - pos_; }
  const uint8_t* here() const { return data_ + pos_; }
  // The next byte, or 0 when the input is used up.
  uint8_t byte() { return pos_ < size_ ? data_[pos_++] : 0; }
  // Up to n bytes; `got` receives how many.
  const uint8_t* take(size_t n, size_t& got) {
    got = n < left() ? n : left();
    const uint8_t* p = here();
    pos_ += got;
    return p;
  }
  // A chunk of a scripted peer: its length (one byte below 0x80, else two:
  // the first's low seven bits are the high part), then that many bytes.
  const uint8_t* chunk(size_t& got) {
    size_t n = byte();
    if (n & 0x80) n = (n & 0x7F) << 8 | byte();
    return take(n, got);
  }

 private:
  const uint8_t* data_;
  size_t size_;
  size_t pos_ = 0;
};

// Appends a chunk in the form Input::chunk reads (seed makers).
inline void append_chunk(std::vector<uint8_t>& script, const std::vector<uint8_t>& chunk) {
  if (chunk.size() < 0x80) {
    script.push_back(static_cast<uint8_t>(chunk.size()));
  } else {
    script.push_back(static_cast<uint8_t>(0x80 | chunk.size() >> 8));
    script.push_back(static_cast<uint8_t>(chunk.size()));
  }
  script.insert(script.end(), chunk.begin(), chunk.end());
}

}  // namespace kv::fuzz
