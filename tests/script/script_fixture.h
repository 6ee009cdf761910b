// Shared by the interpreter tests: an engine on a full work area, a sink that
// keeps the output pane's text, a fake clock, and parse/run helpers that
// count global operator new around every parse and run and check the string
// store after every run.
#pragma once
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "kvscript/engine.h"

namespace kv::script::test {

// Allocations by global operator new since the program started.
uint64_t allocation_count();
// Allocations seen inside ParseSource and Executive_Source over all tests.
uint64_t& engine_allocations();

// Keeps what the engine appends; the room is taken before any parse.
class PaneSink : public ScriptSink {
 public:
  PaneSink() { text_.reserve(4 << 20); }
  void Append(const char* data, size_t size) override {
    if (text_.size() + size <= text_.capacity()) text_.append(data, size);
  }
  std::string take() {
    std::string out = text_;
    text_.clear();
    return out;
  }
  const std::string& text() const { return text_; }

 private:
  std::string text_;
};

// A tick count that advances by `step` on every read.
class FakeTicks : public TickSource {
 public:
  uint32_t Tick() override {
    reads++;
    now += step;
    return now;
  }
  uint32_t now = 1000;
  uint32_t step = 1;
  uint64_t reads = 0;
};

struct RunOutcome {
  int result = 0;
  uint16_t run_error = 0;
  uint8_t flags[2] = {0xAA, 0xAA};
  bool output_written = false;  // the output record's length was written back
  std::string output;           // Output$ by that length
  std::string pane;    // what the run appended to the pane
};

class ScriptFixture : public ::testing::Test {
 protected:
  ScriptFixture();

  // Parses; the pane text the parse produced lands in `pane`.
  int parse(std::string_view text, std::string* pane = nullptr);
  RunOutcome run(std::string_view input = {}, int family = 2, int32_t code_id = 0, int32_t timeout_ms = 500);
  // Parses (which must succeed) and runs once.
  RunOutcome parse_and_run(std::string_view text, std::string_view input = {}, int family = 2);

  // "Sub Main\r\n<body>End Sub\r\n".
  static std::string main_sub(std::string_view body);

  std::unique_ptr<uint8_t[]> work_;
  std::unique_ptr<uint8_t[]> static_store_;
  std::vector<uint8_t> input_;
  std::vector<uint8_t> output_;
  PaneSink sink_;
  FakeTicks ticks_;
  std::unique_ptr<ScriptEngine> engine_;
  std::string script_;  // stays alive between the parse and its runs
};

}  // namespace kv::script::test
