// Parse and run as the editor shows them.
#include "editor_core/simulation.h"

#include <cstdio>
#include <cstring>

namespace kv::editor {

namespace {

// Maps one byte to one visible character: control bytes below 32 become '.', bytes above 126 (127
// and every high byte) become '?', and printable ASCII stays as it is; for example 0x0D gives '.'
// and 0xE9 gives '?'.
char shown_char(uint8_t b) {
  if (b < 32) return '.';
  if (b > 126) return '?';
  return static_cast<char>(b);
}

// Appends engine output to a string it only refers to, so that string must outlive the sink; Run
// points it at report.debug.
class StringSink : public kv::script::ScriptSink {
 public:
  explicit StringSink(std::string& out) : out_(out) {}
  void Append(const char* data, size_t size) override { out_.append(data, size); }

 private:
  std::string& out_;
};

}  // namespace

// Gives exactly one shown character per byte, so the text has the same length as the data and
// keeps no escapes or line breaks.
std::string ShowOutputResult(const uint8_t* data, size_t length) {
  std::string out(length, '\0');
  for (size_t i = 0; i < length; ++i) out[i] = shown_char(data[i]);
  return out;
}

// Builds rows of 16 bytes, each as an 8-digit hex offset with 'h: ', then 'xx ' per byte, then ';
// ' and the shown characters, with rows joined by CRLF; empty data gives only the first offset
// label, without the trailing space.
std::string HexDump(const uint8_t* data, size_t length) {
  if (length == 0) return "00000000h:";
  std::string out;
  // Only a capacity hint: about 78 characters per full row plus room for the last row.
  out.reserve(length / 16 * 78 + 80);
  // Holds the current row's shown characters; writing a terminator after each one means a new row
  // never needs clearing.
  char chars[17] = {};
  char buf[32];
  out += "00000000h: ";
  for (size_t i = 0; i < length; ++i) {
    if (i > 0 && i % 16 == 0) {
      // At each 16-byte boundary this closes the previous row and opens the next, e.g. i = 16
      // starts '00000010h: '; the longest text is 2 + 16 + 2 + 8 + 3 = 31 characters plus the
      // terminator, which is exactly the 32 bytes of buf.
      std::snprintf(buf, sizeof buf, "; %s\r\n%08xh: ", chars, static_cast<unsigned>(i));
      out += buf;
    }
    std::snprintf(buf, sizeof buf, "%02x ", data[i]);
    out += buf;
    chars[i % 16] = shown_char(data[i]);
    chars[i % 16 + 1] = '\0';
  }
  // The last row holds 1 to 16 bytes; for length 20, filled = 19 % 16 + 1 = 4, so 12 * 3 = 36
  // spaces pad it and its '; ' column lines up with full rows.
  const size_t filled = (length - 1) % 16 + 1;
  out.append((16 - filled) * 3, ' ');
  out += "; ";
  out += chars;
  return out;
}

// flags[1] is reported as the beeper and flags[0] as the indicator; level 2 adds the extra closing
// lines.
std::string RunSummary(int result, const uint8_t flags[2], int level) {
  std::string out = "Finished.  ==========================================\r\n";
  out += result >= 1 ? "SysOutput: True" : "SysOutput: False";
  out += flags[1] ? "  SysBeeper: True" : "  SysBeeper: False";
  out += flags[0] ? "  SysIndicator: True" : "  SysIndicator: False";
  if (level == 2) out += "\r\nFerroquill Premium Rev : 1.00.02.0002\r\nPlease make sure scanner firmware is updated.\r\n";
  return out;
}

ScriptSession::ScriptSession(EditorState& state, const EditorSettings& settings)
    : state_(state),
      settings_(settings),
      work_(new uint8_t[kv::script::kWorkAreaSize]()),
      store_(new uint8_t[kv::script::kStaticStoreSize]()),
      engine_(std::make_unique<kv::script::ScriptEngine>(work_.get(), kv::script::kWorkAreaSize, store_.get())),
      input_(new uint8_t[kInputCapacity + 1]()) {
  // The output buffer follows the family known at start (256 bytes until 2D).
  const int family = state_.family;
  // Any family other than 2D gets the 1D buffer, while output_family_ then records the raw family,
  // so a later AllocOutputBuffer for 1D still reallocates when the start family was neither.
  AllocOutputBuffer(family == kFamily2D ? kFamily2D : kFamily1D);
  output_family_ = family;
}

ScriptSession::~ScriptSession() = default;

// Ignores the current family and unknown families; otherwise the old buffer and its contents are
// dropped for a zeroed one of the family's capacity, and the output length goes back to 0.
void ScriptSession::AllocOutputBuffer(int family) {
  if (family == output_family_ || (family != kFamily1D && family != kFamily2D)) return;
  output_capacity_ = family == kFamily2D ? kv::script::kOutputCapacity2D : kv::script::kOutputCapacity1D;
  output_.reset(new uint8_t[output_capacity_]());
  output_length_ = 0;
  output_family_ = family;
}

// The text is kept in text_ because the engine parses a view over it; the sink is attached only
// while parsing. A positive result sets the level (r = 5 has bit 4 set, so level 2), while zero or
// negative leaves state_.level as it was.
int ScriptSession::Parse(std::string text, kv::script::ScriptSink* sink) {
  text_ = std::move(text);
  engine_->SetOutputSink(sink);
  const int r = engine_->ParseSource(std::string_view(text_));
  engine_->SetOutputSink(nullptr);
  if (r > 0) {
    if (sink) sink->Append(kParseSucceeded.data(), kParseSucceeded.size());
    int level = r;
    if (r & 4) {
      if (sink) sink->Append(kVariablesText.data(), kVariablesText.size());
      level = 2;
    }
    state_.level = level;
  }
  return r;
}

// The sink lives on this stack frame, so it is detached before returning; flags are filled in by
// the engine and later read by RunSummary.
RunReport ScriptSession::Run() {
  RunReport report;
  StringSink sink(report.debug);
  engine_->SetOutputSink(&sink);
  kv::script::InputRecord in{input_.get(), static_cast<uint16_t>(input_length_)};
  kv::script::OutputRecord out{output_.get(), 0, static_cast<uint16_t>(output_capacity_)};
  uint8_t flags[2] = {0, 0};
  report.result = engine_->Executive_Source(&in, &out, settings_.code_id, settings_.timeout_ms, flags);
  engine_->SetOutputSink(nullptr);
  ++runs_;
  // kRunExtendedVars counts as level 2, and any other result is stored as the level.
  state_.level = report.result == kv::script::kRunExtendedVars ? 2 : report.result;
  // Only a successful run keeps its output; otherwise the length drops to 0, so the hex view shows
  // no stale output.
  if (report.result >= 1) {
    output_length_ = out.length;
    report.output = ShowOutputResult(output_.get(), output_length_);
  } else {
    output_length_ = 0;
  }
  // The summary follows the engine's own debug text and uses the level just set.
  report.debug += RunSummary(report.result, flags, state_.level);
  return report;
}

// Clamps to kInputCapacity and uses memmove, so the data may overlap the buffer; the buffer has
// one extra byte for the terminating zero, which an empty input also gets.
void ScriptSession::SetInput(const uint8_t* data, size_t length) {
  length = std::min(length, kInputCapacity);
  if (length && data != input_.get()) std::memmove(input_.get(), data, length);
  input_[length] = 0;
  input_length_ = length;
}

// Only the lengths and the first input byte are cleared; the buffers are kept.
void ScriptSession::ResetLengths() {
  input_length_ = 0;
  input_[0] = 0;
  output_length_ = 0;
}

}  // namespace kv::editor
