// Fuzz target of the script interpreter. Input: a 4-byte header (byte 0 bit
// 0: first-generation family, else 2D; byte 1: Code ID; bytes 2-3: input
// length, little-endian), the input bytes, then the script text. The script
// is parsed and run twice on a fresh engine (StaticStr$ carries over from the
// first run to the second), with a tick that advances one per read and a
// time-out of 10000; after each run the string store must be whole.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "kvscript/engine.h"

namespace {

using namespace kv::script;

class CountingSink : public ScriptSink {
 public:
  void Append(const char* data, size_t size) override {
    if (size && !data) std::abort();
    bytes += size;
  }
  size_t bytes = 0;
};

class StepTicks : public TickSource {
 public:
  uint32_t Tick() override { return ++now; }
  uint32_t now = 0;
};

alignas(8) uint8_t g_work[kWorkAreaSize];
uint8_t g_static[kStaticStoreSize];
uint8_t g_input[0x4000];
uint8_t g_output[kOutputCapacity2D];

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 4) return 0;
  const bool first_generation = data[0] & 1;
  const int32_t code_id = data[1];
  size_t input_length = static_cast<size_t>(data[2] | data[3] << 8);
  data += 4;
  size -= 4;
  if (input_length > size) input_length = size;
  if (input_length > sizeof g_input) input_length = sizeof g_input;
  std::memcpy(g_input, data, input_length);
  data += input_length;
  size -= input_length;

  std::memset(g_static, 0, sizeof g_static);
  CountingSink sink;
  StepTicks ticks;
  ScriptEngine engine(g_work, sizeof g_work, g_static);
  engine.SetOutputSink(&sink);
  engine.SetTickSource(&ticks);
  const ScriptText text{reinterpret_cast<const char*>(data), size};
  engine.ParseSource(&text);

  for (int run = 0; run < 2; ++run) {
    InputRecord in{g_input, static_cast<uint16_t>(input_length)};
    OutputRecord out{g_output, 0, first_generation ? kOutputCapacity1D : kOutputCapacity2D};
    uint8_t flags[2] = {7, 7};
    const int r = engine.Executive_Source(&in, &out, code_id, 10000, flags);
    if (r != -1 && r != 1 && r != 2 && r != 6) std::abort();
    if (out.length > out.capacity || flags[0] > 1 || flags[1] > 1) std::abort();
    const uint16_t stored = static_cast<uint16_t>(g_static[0] | g_static[1] << 8);
    if (stored > kStaticStrCapacity) std::abort();
    char why[160];
    if (engine.StringStoreInUse() && !engine.CheckStringStore(why, sizeof why)) {
      std::fprintf(stderr, "string store broken: %s\n", why);
      std::abort();
    }
  }
  return 0;
}
