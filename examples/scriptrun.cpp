// Parses a data-formatting script and runs it on an input file, as the
// editor's Run Script dialog does: prints the parse messages and result, then
// for each run its messages, result, run error, flag bytes and Output$ in hex.
//   scriptrun [--family 1|2] [--codeid N] [--timeout MS] [--runs N] script [input]
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "kvscript/engine.h"
#include "platform/named_file.h"

using namespace kv::script;

namespace {

class StdoutSink : public ScriptSink {
 public:
  void Append(const char* data, size_t size) override { std::fwrite(data, 1, size, stdout); }
};

// The editor opens no longer file, script or input.
constexpr uint64_t kFileMax = 0x1FFFF;

bool read_file(const char* path, std::vector<char>* out) {
  const auto bytes = kv::named_file::read_all(path, kFileMax);
  if (!bytes) return false;
  out->assign(bytes->begin(), bytes->end());
  return true;
}

int usage() {
  std::fprintf(stderr, "usage: scriptrun [--family 1|2] [--codeid N] [--timeout MS] [--runs N] script [input]\n");
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  int family = 2, runs = 1;
  long code_id = 0, timeout = 500;
  const char* paths[2] = {nullptr, nullptr};
  int npaths = 0;
  for (int i = 1; i < argc; ++i) {
    const bool has_value = i + 1 < argc;
    if (!std::strcmp(argv[i], "--family") && has_value) {
      family = std::atoi(argv[++i]) == 1 ? 1 : 2;
    } else if (!std::strcmp(argv[i], "--codeid") && has_value) {
      code_id = std::strtol(argv[++i], nullptr, 0);
    } else if (!std::strcmp(argv[i], "--timeout") && has_value) {
      timeout = std::strtol(argv[++i], nullptr, 0);
    } else if (!std::strcmp(argv[i], "--runs") && has_value) {
      runs = std::atoi(argv[++i]);
    } else if (argv[i][0] == '-' || npaths == 2) {
      return usage();
    } else {
      paths[npaths++] = argv[i];
    }
  }
  if (npaths == 0) return usage();
  std::vector<char> script, input;
  if (!read_file(paths[0], &script)) return std::fprintf(stderr, "cannot read %s\n", paths[0]), 1;
  if (paths[1] && !read_file(paths[1], &input)) return std::fprintf(stderr, "cannot read %s\n", paths[1]), 1;
  if (input.size() > 0x4000) input.resize(0x4000);  // the editor's input buffer

  // The editor's buffers: work area, StaticStr$ store, input and output.
  auto work = std::make_unique<uint8_t[]>(kWorkAreaSize);
  auto store = std::make_unique<uint8_t[]>(kStaticStoreSize);
  std::vector<uint8_t> in_buf(input.begin(), input.end());
  in_buf.resize(0x4000);
  std::vector<uint8_t> out_buf(kOutputCapacity2D);
  StdoutSink sink;
  ScriptEngine engine(work.get(), kWorkAreaSize, store.get());
  engine.SetOutputSink(&sink);

  const ScriptText text{script.data(), script.size()};
  const int parsed = engine.ParseSource(&text);
  std::printf("parse result: %d\n", parsed);
  for (int r = 1; r <= runs; ++r) {
    std::printf("--- run %d\n", r);
    InputRecord in{in_buf.data(), static_cast<uint16_t>(input.size())};
    OutputRecord out{out_buf.data(), 0, family == 1 ? kOutputCapacity1D : kOutputCapacity2D};
    uint8_t flags[2];
    const int result = engine.Executive_Source(&in, &out, static_cast<int32_t>(code_id), static_cast<int32_t>(timeout),
                                               flags);
    std::printf("result: %d  run error: %u  flags: %u %u\nOutput$ (%u bytes):", result, engine.RunError(), flags[0],
                flags[1], result == -1 ? 0u : out.length);
    for (unsigned i = 0; result != -1 && i < out.length; ++i) std::printf("%s%02x", i % 16 ? " " : "\n  ", out_buf[i]);
    std::printf("\n");
  }
  return parsed < 0 ? 1 : 0;
}
