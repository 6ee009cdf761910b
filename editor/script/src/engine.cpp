// The engine object: binds the work area and buffers, and gives the passes
// their output pane and clock.
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "kvscript/engine.h"
#include "parse.h"
#include "platform/clock.h"
#include "run.h"
#include "string_store.h"
#include "work_area.h"

namespace kv::script {

// A tick source set through SetTickSource wins; with none set the platform clock is used.
uint32_t Machine::tick() { return ticks ? ticks->Tick() : kv::clock::tick(); }

// A reference packs a space and an offset. It resolves only if the whole range [off, off+length)
// fits in that space's bound size. The script space has size 0 while no script is bound, and an
// unknown space gives null.
const uint8_t* read_bytes(Machine& m, uint32_t ref, uint32_t length) {
  const uint32_t off = ref_offset(ref);
  const uint8_t* base = nullptr;
  uint32_t size = 0;
  switch (ref_space(ref)) {
    case kSpaceWork: base = m.work; size = m.work_size; break;
    case kSpaceScript: base = m.script; size = m.script ? m.ctx().size : 0; break;
    case kSpaceInput: base = m.input; size = m.input_size; break;
    case kSpaceOutput: base = m.output; size = m.output_size; break;
    case kSpaceStatic: base = m.static_store; size = kStaticStoreSize; break;
    default: return nullptr;
  }
  // Comparing length with size - off after checking off avoids the overflow of off + length. With
  // size 100 and off 98, a length of 3 fails because 3 > 2.
  if (!base || off > size || length > size - off) return nullptr;
  return base + off;
}

uint8_t* write_bytes(Machine& m, uint32_t ref, uint32_t length) {
  // Script text is never written, so literals stay unchanged for the run pass, which reads the
  // text again.
  if (ref_space(ref) == kSpaceScript) return nullptr;
  const uint8_t* p = read_bytes(m, ref, length);
  if (!p) return nullptr;
  if (ref_space(ref) == kSpaceStatic && !m.static_saved) {
    // Keep StaticStr$ as the run found it; a failed run puts it back.
    const uint16_t length_now = static_cast<uint16_t>(m.static_store[0] | m.static_store[1] << 8);
    m.static_saved_length = length_now < kStaticStrCapacity ? length_now : kStaticStrCapacity;
    std::memcpy(m.static_backup.get(), m.static_store + 2, m.static_saved_length);
    m.static_saved = true;
  }
  return const_cast<uint8_t*>(p);
}

void AppendOutput(Machine& m, const char* format, ...) {
  if (!m.sink) return;
  char text[1024];
  va_list args;
  va_start(args, format);
  // Output longer than 1023 bytes is truncated by vsnprintf. An empty result or a formatting error
  // sends nothing.
  const int n = std::vsnprintf(text, sizeof text, format, args);
  va_end(args);
  if (n <= 0) return;
  // strnlen gives the length actually held in the buffer, which can be shorter than the length
  // vsnprintf reports when the text was cut.
  m.sink->Append(text, strnlen(text, sizeof text - 1));
}

// `count` is first capped at `cut`. Running i up to count inclusive flushes the last run, so
// "ab\0c" sends "ab" and then "c", and the NUL itself is dropped.
void append_raw(Machine& m, const uint8_t* bytes, size_t count, size_t cut) {
  if (!m.sink || !bytes) return;
  if (count > cut) count = cut;
  // NUL bytes append nothing: pass the runs between them.
  size_t start = 0;
  for (size_t i = 0; i <= count; ++i) {
    if (i == count || bytes[i] == 0) {
      if (i > start) m.sink->Append(reinterpret_cast<const char*>(bytes + start), i - start);
      start = i + 1;
    }
  }
}

ScriptEngine::ScriptEngine(uint8_t* work_area, size_t work_size, uint8_t* static_store) : m_(new Machine) {
  Machine& m = *m_;
  m.static_store = static_store;
  m.static_backup.reset(new uint8_t[kStaticStoreSize]);
  const bool aligned = reinterpret_cast<uintptr_t>(work_area) % alignof(ScriptContext) == 0;
  // The work area is bound only when it is non-null, aligned for ScriptContext and at least one
  // context in size. Otherwise work_area is not stored, and RunError and V2Flag fall back to their
  // defaults.
  if (work_area && aligned && work_size >= sizeof(ScriptContext)) {
    m.work = work_area;
    // Sizes above kMaxWorkSize are used only up to it. Only the context header is zeroed; the rest
    // of the area is left as it is.
    m.work_size = static_cast<uint32_t>(work_size < kMaxWorkSize ? work_size : kMaxWorkSize);
    std::memset(m.work, 0, sizeof(ScriptContext));
    m.ctx().work_size = static_cast<uint16_t>(m.work_size);
    m.ctx().v2_flag = 1;
  }
  // The scratch room is sized for two full-length strings, one in each half (see instr). When the
  // node count is zero, no scratch is allocated.
  m.scratch_size = 2 * m.node_count() * kNodeDataBytes;
  if (m.scratch_size) m.scratch.reset(new uint8_t[m.scratch_size]);
}

ScriptEngine::~ScriptEngine() = default;

void ScriptEngine::SetOutputSink(ScriptSink* sink) { m_->sink = sink; }
void ScriptEngine::SetTickSource(TickSource* ticks) { m_->ticks = ticks; }

int ScriptEngine::ParseSource(const ScriptText* script) { return ParseSourceText(*m_, script); }

int ScriptEngine::ParseSource(std::string_view text) {
  const ScriptText t{text.data(), text.size()};
  return ParseSourceText(*m_, &t);
}

int ScriptEngine::Executive_Source(const InputRecord* input, OutputRecord* output, int32_t code_id,
                                   int32_t timeout_ms, uint8_t* flags) {
  return ExecutiveSource(*m_, input, output, code_id, timeout_ms, flags);
}

// Without a bound work area there is no context to read, so these report 0 and 1.
uint16_t ScriptEngine::RunError() const { return m_->work_size ? m_->ctx().run_error : 0; }
uint16_t ScriptEngine::V2Flag() const { return m_->work_size ? m_->ctx().v2_flag : 1; }
bool ScriptEngine::StringStoreInUse() const { return m_->store_ready; }

bool ScriptEngine::CheckStringStore(char* why, size_t why_size) const {
  return check_string_store(*m_, why, why_size);
}

}  // namespace kv::script
