/*
 * Stages firmware images into temporary files for the upgrade and holds the boot loader's exchange
 * helpers. stage_from opens the source and lets a copy routine write a new staged file;
 * finish_staging then reopens that file for reading. Each staged path is listed in g_files from
 * creation, so RemoveStagedFiles can close and delete it even after a failure. A boot command
 * echoes each byte, then sends CR, then reads output until a time-out. The prompt checks inspect
 * that output.
 */
#include "scanvira/boot_loader.h"

#include <climits>
#include <cstdio>
#include <mutex>
#include <vector>

#include "firmware_file.h"
#include "package_scramble.h"
#include "platform/named_file.h"
#include "platform/temp_file.h"
#include "scanvira/serial_layer.h"
#include "scanvira/trace_hook.h"
#include "scanvira/upgrade_progress.h"

namespace kv::scanvira {

namespace {

BootState g_state;

std::mutex g_files_lock;
std::vector<StagedImage> g_files;

constexpr size_t kCopyChunk = 4096;
constexpr size_t kDescrambleChunk = 128;

void keep_file(const StagedImage& staged) {
  std::lock_guard lk(g_files_lock);
  g_files.push_back(staged);
}

// A new staged file; its stream is open for writing, the path kept for
// removal from the start.
TempFile new_staged_file() {
  TempFile out = create_temp_file(kStagePrefix);
  // The path is listed before anything is written, so a failure part-way still leaves the file for
  // RemoveStagedFiles.
  if (out.file) keep_file({out.path, nullptr});
  return out;
}

// Closes the written stream and opens the same file (not its name) for
// reading from the start. Empty when the writing failed.
StagedImage finish_staging(TempFile& out, bool ok) {
  if (!ok) {
    // On failure the file stays listed with no stream and is deleted later.
    std::fclose(out.file);
    return {};
  }
  std::FILE* in = read_back(out);
  if (!in) return {};
  StagedImage staged{out.path, in};
  std::lock_guard lk(g_files_lock);
  // Attaches the read stream to the listed entry so that RemoveStagedFiles closes it.
  for (StagedImage& f : g_files)
    if (f.path == staged.path && !f.file) f.file = in;
  return staged;
}

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// The staging counts of a staged file of `size` bytes.
void set_counts(uint64_t size, bool k1, uint32_t unit) {
  g_state.staged_size = size;
  g_state.block_count = UnitsOf(size, k1 ? 1024 : 128);
  g_state.erase_count = UnitsOf(size, unit);
  SetProgressUnit(k1 ? 1024 : 128);
}

// Opens `path`, lets `copy` write the staged file from it (false: a read or
// write failed) and keeps the staged file only when all went well.
template <class Copy>
StagedImage stage_from(const std::string& path, Copy copy) {
  std::FILE* in = kv::named_file::fopen_read(path.c_str(), kv::kFirmwareFileMax);
  if (!in) return {};
  TempFile out = new_staged_file();
  if (!out.file) {
    std::fclose(in);
    return {};
  }
  const bool ok = copy(in, out.file);
  std::fclose(in);
  return finish_staging(out, ok);
}

}  // namespace

BootState& Boot() { return g_state; }

void ResetBootState() { g_state = BootState{}; }

// Division rounded up, so 1025 over 1024 gives 2. A zero unit gives 0.
uint64_t UnitsOf(uint64_t n, uint64_t unit) { return unit == 0 ? 0 : (n + unit - 1) / unit; }

// Non-hex characters are skipped, not treated as an end: "0x1F" gives 0x1F (31). Only the last
// eight digits survive the shifts, and null gives 0.
int ParseHexAddress(const char* text) {
  uint32_t value = 0;
  for (const char* p = text; p && *p; ++p) {
    const int v = hex_value(*p);
    if (v >= 0) value = value << 4 | static_cast<uint32_t>(v);
  }
  return static_cast<int>(value);
}

// Stops at the first byte whose echo is missing or different within kBootByteMs and returns 0. An
// empty or null text returns 1.
int BootWriteCommand(const char* text) {
  for (const char* p = text; p && *p; ++p) {
    const uint8_t c = static_cast<uint8_t>(*p);
    writeToComm(&c, 1);
    if (ReadCommData(kBootByteMs) != c) return 0;
  }
  return 1;
}

void BootSendReturn() {
  const uint8_t cr = '\r';
  writeToComm(&cr, 1);
}

// The first first_count bytes may each take first_ms, and later bytes take then_ms. Reading stops
// at a time-out or at max bytes.
std::string ReadBootOutput(uint32_t first_ms, size_t first_count, uint32_t then_ms, size_t max) {
  std::string out;
  while (out.size() < max) {
    const int c = ReadCommData(out.size() < first_count ? first_ms : then_ms);
    if (c < 0) break;
    out.push_back(static_cast<char>(c));
  }
  return out;
}

bool RunBootCommand(const std::string& command, std::string* output) {
  if (!BootWriteCommand(command.c_str())) {
    const std::string text = "Write \"" + command + "\" fail";
    BootFailure(text.c_str());
    return false;
  }
  BootSendReturn();
  *output = ReadBootOutput();
  return true;
}

// The output must end with the prompt exactly.
bool EndsWithPrompt(const std::string& output) {
  return output.size() >= kBootPromptLength &&
         output.compare(output.size() - kBootPromptLength, kBootPromptLength, kBootPrompt) == 0;
}

// Only a prompt after the mark counts, not one before it.
bool PromptAfter(const std::string& output, const std::string& mark) {
  const size_t at = output.find(mark);
  return at != std::string::npos && output.find(kBootPrompt, at + mark.size()) != std::string::npos;
}

void BootFailure(const char* text) {
  SetLastFailureText(text);
  tracef("%s\r\n", text);
}

StagedImage StageTempImage(const std::string& path, uint64_t offset, uint64_t length, bool k1, uint32_t unit) {
  StagedImage staged = stage_from(path, [&](std::FILE* in, std::FILE* out) {
    // Offsets beyond the range of long are refused before fseek. A short read fails the staging
    // rather than giving a shorter image.
    bool ok = offset <= static_cast<uint64_t>(LONG_MAX) && std::fseek(in, static_cast<long>(offset), SEEK_SET) == 0;
    uint8_t buf[kCopyChunk];
    for (uint64_t left = length; ok && left > 0;) {
      const size_t want = left < kCopyChunk ? static_cast<size_t>(left) : kCopyChunk;
      const size_t got = std::fread(buf, 1, want, in);
      ok = got == want && std::fwrite(buf, 1, got, out) == got;
      left -= got;
    }
    return ok;
  });
  // The counts use the requested length and are set only when staging succeeded.
  if (!staged.empty()) set_counts(length, k1, unit);
  return staged;
}

StagedImage StageDescrambledImage(const std::string& path, uint8_t image_key) {
  return stage_from(path, [&](std::FILE* in, std::FILE* out) {
    // The first 1024 source bytes are skipped. Each chunk is XORed from image_key, and a read of 0
    // bytes ends the copy as a success. No counts are set here.
    bool ok = std::fseek(in, 1024, SEEK_SET) == 0;
    uint8_t buf[kDescrambleChunk];
    while (ok) {
      const size_t got = std::fread(buf, 1, sizeof buf, in);
      if (got == 0) break;
      XorRunningKey(buf, got, image_key, version_key_step());
      ok = std::fwrite(buf, 1, got, out) == got;
    }
    return ok;
  });
}

size_t StagedFileCount() {
  std::lock_guard lk(g_files_lock);
  return g_files.size();
}

// Any read stream is closed before its path is deleted, and the list is then emptied.
void RemoveStagedFiles() {
  std::lock_guard lk(g_files_lock);
  for (const StagedImage& f : g_files) {
    if (f.file) std::fclose(f.file);
    std::remove(f.path.c_str());
  }
  g_files.clear();
}

}  // namespace kv::scanvira
