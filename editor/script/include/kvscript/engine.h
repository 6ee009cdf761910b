// The data-formatting script interpreter: a parse pass that checks a script
// and records where it jumps, and a run pass that executes it on one input.
//
// All interpreter state lives in one caller-owned work area (61440 bytes in
// the editor); parsing and running allocate nothing. The engine object holds
// what is not interpreter state: the bound buffers, the output sink, the tick
// source and the Rnd state.
#pragma once
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string_view>

namespace kv::script {

// The work area the editor allocates once; at least kMinWorkAreaSize bytes,
// 4-byte aligned. Sizes above 0xFFFF are used only up to 0xFFFF.
constexpr size_t kWorkAreaSize = 61440;
constexpr size_t kMinWorkAreaSize = 0x4000;
// The StaticStr$ store: first two bytes its length (little-endian), then up
// to kStaticStrCapacity bytes. Its content survives every run.
constexpr size_t kStaticStoreSize = 0x4000;
constexpr size_t kStaticStrCapacity = kStaticStoreSize - 2;
// Output capacities the editor gives Output$ by scanner family.
constexpr uint16_t kOutputCapacity2D = 0x4000;
constexpr uint16_t kOutputCapacity1D = 256;
// Outputs longer than this need the extended engine.
constexpr uint16_t kV1OutputLimit = 8192;

// ScriptRunResult, also the parse result.
enum ScriptRunResult : int {
  kRunFailed = -1,       // failed, or the script ended with SysOutput False
  kRunDone = 1,
  kRunNeedsEngineV2 = 2, // done, the extended script engine is needed
  kRunExtendedVars = 6,  // done, the script uses extended variables
};

// Run error codes left after a run (RunError()).
enum RunErrorCode : uint16_t {
  kRunErrorNone = 0,
  kRunErrorDivideByZero = 2,
  kRunErrorModByZero = 3,
  kRunErrorIndex = 4,
  kRunErrorParameter = 5,
  kRunErrorOutOfMemory = 6,
  kRunErrorNesting = 7,
  kRunErrorTimeout = 0xFFFF,
};

// The script text; it must stay unchanged from ParseSource until the runs
// that follow it are done (the run pass reads the text again).
struct ScriptText {
  const char* data;
  size_t length;
};
// The input of a run. SetChr may change Input$ bytes in place.
struct InputRecord {
  uint8_t* data;
  uint16_t length;
};
// The output buffer of a run; length is written back after a successful run.
struct OutputRecord {
  uint8_t* data;
  uint16_t length;
  uint16_t capacity;
};

// Where messages and Print output go (the editor's output pane). Messages
// arrive formatted, at most 1023 bytes per call; Print sends its raw bytes.
class ScriptSink {
 public:
  virtual ~ScriptSink() = default;
  virtual void Append(const char* data, size_t size) = 0;
};

// Millisecond tick count for run time-outs; kv::clock::tick() when none is set.
class TickSource {
 public:
  virtual ~TickSource() = default;
  virtual uint32_t Tick() = 0;
};

struct Machine;

// One thread at a time: parses and runs share the one work area, so the
// caller keeps runs (from a dialog or from live scanner input) from overlapping.
class ScriptEngine {
 public:
  // Binds the work area and the StaticStr$ store, both owned by the caller
  // and kept for the engine's life. Constructing allocates; nothing after.
  ScriptEngine(uint8_t* work_area, size_t work_size, uint8_t* static_store);
  ~ScriptEngine();
  ScriptEngine(const ScriptEngine&) = delete;
  ScriptEngine& operator=(const ScriptEngine&) = delete;

  // Null: messages and Print output are dropped.
  void SetOutputSink(ScriptSink* sink);
  // Null: kv::clock::tick().
  void SetTickSource(TickSource* ticks);

  // Parses a script; messages go to the sink. -1 on any error, else 1, 2
  // or 6 (ScriptRunResult). Texts of 65536 bytes or more are refused.
  int ParseSource(const ScriptText* script);
  int ParseSource(std::string_view text);

  // Runs the last successfully parsed script from Sub Main on one input.
  // flags (2 bytes, may be null): [0] SysIndicator is not 0, [1] SysBeeper is
  // not 0; both 0 after a failed run. Returns a ScriptRunResult.
  int Executive_Source(const InputRecord* input, OutputRecord* output, int32_t code_id,
                       int32_t timeout_ms, uint8_t* flags);

  // The last run's error code (RunErrorCode).
  uint16_t RunError() const;
  // The engine level the last parse or run decided (1, 2 or 6).
  uint16_t V2Flag() const;

  // True once a run has set up the string store (a parse reuses its room).
  bool StringStoreInUse() const;
  // Every node of the string store on the free list or in exactly one
  // string's chain, no cycle, chains well formed. On failure `why` (if
  // given) describes the first fault.
  bool CheckStringStore(char* why = nullptr, size_t why_size = 0) const;

 private:
  std::unique_ptr<Machine> m_;
};

}  // namespace kv::script
