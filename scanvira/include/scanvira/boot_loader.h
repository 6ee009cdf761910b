// The dialogue with a first-generation scanner's boot loader: commands typed
// at its prompt "\r\nBoot>" one character at a time (each echoed), "\r" to
// run them, and their output collected until the line falls quiet. Also the
// loader's addresses, the transfer state of an upgrade, and the staged image
// files. Used by the upgrade thread alone, under the exchange lock.
#pragma once
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

namespace kv::scanvira {

constexpr char kBootPrompt[] = "\r\nBoot>";
constexpr size_t kBootPromptLength = 7;
// Output reads stop after this many bytes, or at a byte that does not come
// within its time-out.
constexpr size_t kBootOutputMax = 512;
constexpr uint32_t kBootByteMs = 400;
constexpr char kStagePrefix[] = "ZEVO-KVTAN-";

// Where the loader puts things, as "address" and "addressex" report them
// (or the older loader's fixed values).
struct LoaderAddresses {
  uint32_t upload = 0;
  uint32_t go = 0;
  uint32_t erase_unit = 0;
  uint32_t param_area = 0;
  uint32_t ext_base = 0;
  uint32_t ext_erase_unit = 0;
  uint32_t lzma_scratch = 0;
  uint32_t ext_word4 = 0;  // kept, not used
};
constexpr LoaderAddresses kOlderLoader = {0x2000, 0x5000, 0x1000, 0x70000, 0, 0, 0, 0};
constexpr uint32_t kScriptUploadNewer = 0x806C000;

// The transfer state of one upgrade; reset when an upgrade starts.
struct BootState {
  LoaderAddresses addr;
  bool script = false;
  bool newer_loader = false;
  bool k1 = false;    // "uploadex" and 1024-byte progress units
  bool slow = false;  // passed to the XMODEM sender
  uint64_t staged_size = 0;
  uint64_t erase_count = 0;
  uint64_t block_count = 0;
  int getid_key = -1;  // none until the first getid
};
BootState& Boot();
void ResetBootState();

// Hexadecimal digits of `text` (either case) taken in order; other
// characters are skipped. 32 bits, as the loader's words.
int ParseHexAddress(const char* text);

// Types `text` one character at a time; 1 when every character came back
// as its echo, else 0.
int BootWriteCommand(const char* text);
// Sends a lone "\r".
void BootSendReturn();
// Collects output: the first `first_count` bytes may each take `first_ms`,
// later ones `then_ms`; stops at a byte that does not come, or at `max`.
std::string ReadBootOutput(uint32_t first_ms = kBootByteMs, size_t first_count = 0,
                           uint32_t then_ms = kBootByteMs, size_t max = kBootOutputMax);
// Types a command, runs it with "\r" and reads its output with the usual
// time-outs. False (and the failure text "Write "<command>" fail") when an
// echo failed.
bool RunBootCommand(const std::string& command, std::string* output);

bool EndsWithPrompt(const std::string& output);
// True when `mark` occurs and the prompt comes after it.
bool PromptAfter(const std::string& output, const std::string& mark);

// Records a failure: the last failure text and the trace.
void BootFailure(const char* text);

// A staged image file: a new file "ZEVO-KVTAN-" and six random characters
// in the temporary folder, mode 0600, and the stream it is sent from, open
// for reading at its start. The stream is what goes to the scanner, so a
// file put under its name later (a temporary folder others may write to) is
// never sent in its stead. Both stay the staging's until RemoveStagedFiles.
struct StagedImage {
  std::string path;
  std::FILE* file = nullptr;  // nullptr: nothing staged
  bool empty() const { return file == nullptr; }
};

// Copies `length` bytes from `offset` of the file at `path` into a new staged
// file. Sets the staged size, the block count (1024- or 128-byte blocks by
// `k1`), the erase count (size / `unit`, rounded up) and the progress unit.
// Empty when it cannot be created or the source holds fewer bytes.
StagedImage StageTempImage(const std::string& path, uint64_t offset, uint64_t length, bool k1, uint32_t unit);
// The whole image after the header, each 128-byte chunk descrambled with the
// running key from `image_key`, into a new staged file. Empty on failure.
StagedImage StageDescrambledImage(const std::string& path, uint8_t image_key);
// Temporary files the staging created and not yet removed.
size_t StagedFileCount();
// Closes and removes every staged file.
void RemoveStagedFiles();

// n / unit rounded up; 0 for a unit of 0.
uint64_t UnitsOf(uint64_t n, uint64_t unit);

}  // namespace kv::scanvira
