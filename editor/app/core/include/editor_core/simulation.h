// The interpreter as the editor drives it: the buffers the window owns (work
// area, StaticStr$ store, input and output), parse and run with the editor's
// own texts around them, and the text forms of the results.
#pragma once
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "editor_core/script_files.h"
#include "editor_core/settings.h"
#include "kvscript/engine.h"

namespace kv::editor {

constexpr size_t kInputCapacity = 0x4000;
// Run Script takes at most this many bytes from the Barcode Input box.
constexpr size_t kMaxTypedInput = 0x3FFF;
constexpr std::string_view kParseSucceeded = "Parse succeeded.\r\n";
constexpr std::string_view kVariablesText =
    "Variables :\r\nEditor ver. 1.00.01.0004 : A0 ~ A9  & S1 ~ S10\r\n"
    "Editor ver. 1.00.01.0005 : A0 ~ A19 & S0 ~ S19\r\n";

// What the window and its dialogs share about the open script.
struct EditorState {
  int family = kFamilyNone;  // 0 none yet, 1 first generation, 2 2D
  bool ask_family = true;    // New asks for the family
  bool oem = false;          // company variant
  int level = 0;             // the last parse or run result (6 counts as 2)
  bool saved = true;         // clear only while a save runs
};

// One simulated run as the Run Script dialog shows it.
struct RunReport {
  int result = 0;
  std::string debug;   // Debug Information: the interpreter's messages and Print output, then the summary
  std::string output;  // Output Result (empty unless the run succeeded)
};

// The output bytes as the Output Result box shows them: below 32 '.', above 126 '?'.
std::string ShowOutputResult(const uint8_t* data, size_t length);
// Sixteen bytes a line: "00000000h: 41 42 ...; AB"; an empty buffer gives "00000000h:".
std::string HexDump(const uint8_t* data, size_t length);
// The summary after a run: "Finished.  ===...\r\nSysOutput: ..." (flags: [0]
// indicator, [1] beeper), with the firmware note for a script level of 2.
std::string RunSummary(int result, const uint8_t flags[2], int level);

class ScriptSession {
 public:
  ScriptSession(EditorState& state, const EditorSettings& settings);
  ~ScriptSession();
  ScriptSession(const ScriptSession&) = delete;
  ScriptSession& operator=(const ScriptSession&) = delete;

  // 2: a new empty 0x4000-byte output buffer; 1: 256 bytes; nothing when
  // the family is the buffer's already or another value.
  void AllocOutputBuffer(int family);

  // Parses `text` (kept unchanged for the runs that follow) and writes the
  // messages, then "Parse succeeded." and the variables note, to `sink`.
  // Returns the parse result; a positive one becomes the script level.
  int Parse(std::string text, kv::script::ScriptSink* sink);

  // Runs the last parsed script on the input buffer with the Code ID and
  // time-out of the settings. The result becomes the script level.
  RunReport Run();

  // The input buffer: at most kInputCapacity bytes, a NUL kept after them.
  void SetInput(const uint8_t* data, size_t length);
  const uint8_t* input() const { return input_.get(); }
  size_t input_length() const { return input_length_; }
  const uint8_t* output() const { return output_.get(); }
  size_t output_length() const { return output_length_; }
  size_t output_capacity() const { return output_capacity_; }
  // Both lengths to 0 (the Run Script dialog opening).
  void ResetLengths();
  // Runs so far.
  uint64_t runs() const { return runs_; }

  kv::script::ScriptEngine& engine() { return *engine_; }

 private:
  EditorState& state_;
  const EditorSettings& settings_;
  std::unique_ptr<uint8_t[]> work_;
  std::unique_ptr<uint8_t[]> store_;
  std::unique_ptr<kv::script::ScriptEngine> engine_;
  std::string text_;  // the parsed script; the run pass reads it again
  std::unique_ptr<uint8_t[]> input_;
  size_t input_length_ = 0;
  std::unique_ptr<uint8_t[]> output_;
  size_t output_length_ = 0;
  size_t output_capacity_ = 0;
  int output_family_ = -1;
  uint64_t runs_ = 0;
};

}  // namespace kv::editor
