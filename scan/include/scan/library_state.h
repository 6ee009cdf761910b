// The state behind the plain exports that lives as long as the library: the
// selected configuration, the plain layer's texts, the engine's 4096-byte
// images and device block buffer, the binding to Upgrav, the trace log and
// who watches the upload progress. The exports
// work on one instance per process; a test makes a fresh one and installs it
// for a scope (ScopedLibraryState), so every test starts from the state at
// load and no reset is needed.
#pragma once
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <mutex>
#include <string>
#include <string_view>

#include "scan/config_selection.h"
#include "scan/parameter_image.h"
#include "scan/plain_state.h"

namespace kv::scan {

// What a state is made with; the process's own instance takes the defaults.
struct LibrarySettings {
  // Called on the storing thread with every upload progress value stored.
  void (*progress_observer)(int32_t value) = nullptr;
  // Folder that Upgrav is loaded from; empty: libscan.so's own folder.
  std::string upgrav_dir;
};

// The selected configuration as the caller reads it by position (GetNulvo,
// GetConfigCodeBuf); keep the fields consecutive.
struct SelectedRecord {
  char family[48];
  char module[48];
  char version[48];
  uint8_t code[2];
};
static_assert(offsetof(SelectedRecord, module) == 48);
static_assert(offsetof(SelectedRecord, version) == 96);
static_assert(offsetof(SelectedRecord, code) == 144);

// The selected configuration (none at load) and its offset list.
class SelectionStore {
 public:
  SelectedConfiguration get() const;
  bool selected() const;
  const int32_t* offsets() const { return offsets_.load(); }
  void store(const SelectedConfiguration& sel);
  // The record, rewritten from the selection; it stays at one address.
  SelectedRecord& refreshed_record();

 private:
  mutable std::mutex lock_;
  SelectedConfiguration selected_;
  std::atomic<const int32_t*> offsets_{nullptr};
  SelectedRecord record_ = {};
};

// Upgrav, loaded from one folder on first use and kept (never unloaded).
class UpgravLibrary {
 public:
  explicit UpgravLibrary(std::string dir) : dir_(std::move(dir)) {}
  // The library, loading it when it is not loaded yet; nullptr when missing.
  void* handle();

 private:
  std::mutex lock_;
  std::string dir_;
  void* handle_ = nullptr;
};

// The plain layer's texts (plain_state.h), each copied in and out under one lock.
class PlainTexts {
 public:
  std::u16string stored_port() const;
  void set_stored_port(std::u16string_view text);
  TestingPort testing() const;
  void set_testing(std::u16string_view name, int32_t rate);
  ScannerIdentity identity() const;
  void set_identity(const ScannerIdentity& id);
  std::string vendor() const;
  void set_vendor(std::string_view pattern);
  std::string port_failure() const;
  void set_port_failure(std::string_view text);

 private:
  mutable std::mutex lock_;
  std::u16string stored_port_;
  TestingPort testing_;
  ScannerIdentity identity_;
  char vendor_[32] = "ZEVO";
  std::string port_failure_;
};

// The generation's trace log (trace_log.h): one file, written and flushed a
// text at a time, closed with the state. Where it is and when it opens is
// the generation's writer's to say.
class TraceStream {
 public:
  TraceStream() = default;
  ~TraceStream();
  TraceStream(const TraceStream&) = delete;
  TraceStream& operator=(const TraceStream&) = delete;
  // Opens `path` ("wt+", no link followed), closing the file open before.
  void open(const char* path);
  // Opens `path` unless a file is open; one that cannot be made is tried
  // again at the next call.
  void open_once(const char* path);
  // While a file is open: writes `text` (null: nothing) and, with `tick`,
  // "tick : %d  \n\r" with the tick count in ms, then flushes.
  void write(const char* text, bool tick = false);

 private:
  std::mutex lock_;
  std::FILE* file_ = nullptr;
};

// The engine's working images (parameter_image.h), zero at load. Transfer
// workers use them while they run; the caller between device operations.
struct EngineImages {
  uint8_t parameter[kImageSize] = {};
  uint8_t formatting[kImageSize] = {};
  uint8_t defaults[kImageSize] = {};
  uint8_t scanner_defaults[kImageSize] = {};
  uint8_t scanner_params[kImageSize] = {};
};

class LibraryState {
 public:
  explicit LibraryState(LibrarySettings settings = {});
  LibraryState(const LibraryState&) = delete;
  LibraryState& operator=(const LibraryState&) = delete;

  SelectionStore selection;
  PlainTexts texts;
  UpgravLibrary upgrav;
  void (*const progress_observer)(int32_t value);
  EngineImages images;
  uint8_t device_block[kDeviceBlockSize] = {};
  TraceStream trace;
};

// The state the exports use: the one a ScopedLibraryState installed, else
// the process's own.
LibraryState& library_state();

// A fresh state in force for this object's life; the state before it comes
// back afterwards. Make and drop it while no engine thread runs.
class ScopedLibraryState {
 public:
  explicit ScopedLibraryState(LibrarySettings settings = {});
  ~ScopedLibraryState();
  ScopedLibraryState(const ScopedLibraryState&) = delete;
  ScopedLibraryState& operator=(const ScopedLibraryState&) = delete;
  LibraryState& state() { return state_; }

 private:
  LibraryState state_;
  LibraryState* previous_;
};

}  // namespace kv::scan
