/*
 * Counts every global allocation by replacing operator new and delete, and fails the whole test
 * program if any parse or run allocated. ScriptFixture owns the engine, a work area, a zeroed
 * static store, and the input and output buffers. parse() and run() read the allocation counter
 * just before and after ParseSource or Executive_Source, add the difference to a process-wide
 * total and expect it to be zero. run() also fills the input and output records, then reads back
 * the result, flags, run error, pane text and written output, and checks the string store when it
 * is in use. A global test environment reports that total once all tests have finished.
 */
#include "script_fixture.h"

#include <atomic>
#include <cstdlib>
#include <new>

namespace {
// Relaxed atomic ordering is enough: only the count matters, not ordering with other memory.
std::atomic<uint64_t> g_allocations{0};
}

// Counting replacements of the global allocation functions (malloc and free
// underneath, which the compiler cannot match to new and delete).
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
void* operator new(size_t size) {
  g_allocations.fetch_add(1, std::memory_order_relaxed);
  // A zero-byte request still asks for one byte, so new never returns null for size 0.
  if (void* p = std::malloc(size ? size : 1)) return p;
  throw std::bad_alloc();
}
// The array forms forward to the scalar ones, so each allocation is counted exactly once.
void* operator new[](size_t size) { return ::operator new(size); }
void* operator new(size_t size, const std::nothrow_t&) noexcept {
  g_allocations.fetch_add(1, std::memory_order_relaxed);
  // The nothrow form counts too, but returns null instead of throwing when malloc fails.
  return std::malloc(size ? size : 1);
}
void* operator new[](size_t size, const std::nothrow_t& t) noexcept { return ::operator new(size, t); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
// The sized forms ignore the size, because free does not need it.
void operator delete(void* p, size_t) noexcept { std::free(p); }
void operator delete[](void* p, size_t) noexcept { std::free(p); }
#pragma GCC diagnostic pop

namespace kv::script::test {

uint64_t allocation_count() { return g_allocations.load(std::memory_order_relaxed); }

// A function-local static, so the total exists before any test's first use.
uint64_t& engine_allocations() {
  static uint64_t total = 0;
  return total;
}

namespace {

// Fails the test run when any parse or run allocated.
class AllocationCheck : public ::testing::Environment {
 public:
  // Runs after every test has finished, so one check covers all parses and runs.
  void TearDown() override {
    EXPECT_EQ(engine_allocations(), 0u) << "global operator new was called inside a parse or a run";
    std::printf("allocations inside parses and runs over all tests: %llu\n",
                static_cast<unsigned long long>(engine_allocations()));
  }
};
// Registering at static initialization installs the check before any test runs. gtest takes
// ownership of the environment.
const auto* const kAllocationCheck = ::testing::AddGlobalTestEnvironment(new AllocationCheck);

}  // namespace

// Only the static store is zero-filled, so StaticStr$ starts with length 0.
ScriptFixture::ScriptFixture()
    : work_(new uint8_t[kWorkAreaSize]), static_store_(new uint8_t[kStaticStoreSize]()) {
  // The reserved room lets inputs up to 0x10000 bytes be assigned without reallocating.
  input_.reserve(0x10000);
  output_.assign(0x4000, 0);
  engine_ = std::make_unique<ScriptEngine>(work_.get(), kWorkAreaSize, static_store_.get());
  engine_->SetOutputSink(&sink_);
  engine_->SetTickSource(&ticks_);
}

std::string ScriptFixture::main_sub(std::string_view body) {
  return "Sub Main\r\n" + std::string(body) + "End Sub\r\n";
}

// The script is copied into script_ because the engine keeps using the parsed text during later
// runs. take() first discards pane text left over from earlier calls.
int ScriptFixture::parse(std::string_view text, std::string* pane) {
  script_.assign(text);
  sink_.take();
  const uint64_t before = allocation_count();
  const int r = engine_->ParseSource(script_);
  const uint64_t used = allocation_count() - before;
  engine_allocations() += used;
  EXPECT_EQ(used, 0u) << "ParseSource allocated";
  if (pane) *pane = sink_.take();
  return r;
}

// The output length is preset to 0xFFFF, so a length still equal to 0xFFFF afterwards means the
// engine never wrote it back. Family 1 selects the smaller kOutputCapacity1D.
RunOutcome ScriptFixture::run(std::string_view input, int family, int32_t code_id, int32_t timeout_ms) {
  RunOutcome o;
  input_.assign(input.begin(), input.end());
  // The input length is narrowed to 16 bits, matching the record's field.
  InputRecord in{input_.data(), static_cast<uint16_t>(input_.size())};
  OutputRecord out{output_.data(), 0xFFFF, family == 1 ? kOutputCapacity1D : kOutputCapacity2D};
  sink_.take();
  const uint64_t before = allocation_count();
  o.result = engine_->Executive_Source(&in, &out, code_id, timeout_ms, o.flags);
  const uint64_t used = allocation_count() - before;
  engine_allocations() += used;
  EXPECT_EQ(used, 0u) << "Executive_Source allocated";
  o.run_error = engine_->RunError();
  o.pane = sink_.take();
  o.output_written = out.length != 0xFFFF;
  if (o.output_written) o.output.assign(reinterpret_cast<const char*>(output_.data()), out.length);
  if (engine_->StringStoreInUse()) {
    char why[160] = "";
    // A failing store check names its reason in why, which is capped at 160 bytes.
    EXPECT_TRUE(engine_->CheckStringStore(why, sizeof why)) << why;
  }
  return o;
}

// The parse's pane text goes into the failure message, so a script that does not parse shows its
// error.
RunOutcome ScriptFixture::parse_and_run(std::string_view text, std::string_view input, int family) {
  std::string pane;
  const int p = parse(text, &pane);
  EXPECT_GT(p, 0) << pane;
  return run(input, family);
}

}  // namespace kv::script::test
