// The interpreter's memory: the records kept in the work area, its region
// map, and the engine-side state (bound buffers, sink, ticks, Rnd).
//
// The work area holds no machine pointer. Every address it stores is 32 bits:
// an offset from the work area's start for cells, records, slots and nodes
// (0 = none), or a byte reference {buffer, offset} for bytes outside it.
#pragma once
#include <cstddef>
#include <cstdint>
#include <memory>

#include "kvscript/engine.h"

namespace kv::script {

// ---- Token kinds (stored in the keyword table, compared by every pass) ----
enum TokenKind : int32_t {
  kEndOfText = 0,
  kEndOfLine = 1,
  kIllegal = 2,
  kIf = 3,
  kThen = 4,
  kElse = 5,
  kElseIf = 6,
  kEnd = 7,
  kSub = 8,
  kCall = 9,
  kReturn = 10,
  kGoTo = 11,
  kConstant = 13,
  kNumericVariable = 14,
  kIdentifier = 15,
  kSystemString = 16,
  kStringVariable = 17,
  kStringLiteral = 18,
  kNumber = 19,
  kHexNumber = 20,  // inside the scanner only; leaves it as kNumber
  kEqual = 21,
  kLess = 22,
  kGreater = 23,
  kLessEqual = 24,
  kGreaterEqual = 25,
  kNotEqual = 26,
  kPlus = 27,
  kMinus = 28,
  kMultiply = 29,
  kIntDivide = 30,
  kPower = 31,
  kMod = 32,
  kAnd = 33,
  kOr = 34,
  kNot = 35,
  kXor = 36,
  kEqv = 37,
  kImp = 38,
  kLeftParen = 39,
  kRightParen = 40,
  kUnaryMinus = 41,
  kComma = 42,
  kColon = 43,
  kBuiltin = 44,
};

// ---- Operand types of postfix entries and evaluator cells ----
enum OperandType : int32_t {
  kOpNumber = 0,
  kOpNumericVar = 1,  // value: work offset of the 32-bit cell
  kOpLiteral = 3,     // value: byte reference of the opening quote
  kOpChunked = 4,     // value: work offset of a chunk-list slot
  kOpSystem = 5,      // value: work offset of a flat string record
  kOpChar = 6,        // value: byte reference of one character
  kOpTruth = 7,
  kOpOperator = 8,    // value: the TokenKind
  kOpCall = 9,        // value: BuiltinTable row
  kOpArgCount = 10,   // value: saved argument count
  kOpNone = 11,
};

// ---- Byte references: {buffer, offset} in 32 bits ----
enum Space : uint32_t {
  kSpaceWork = 0,
  kSpaceScript = 1,
  kSpaceInput = 2,
  kSpaceOutput = 3,
  kSpaceStatic = 4,
};
constexpr uint32_t byte_ref(uint32_t space, uint32_t offset) { return space << 24 | (offset & 0xFFFFFF); }
constexpr uint32_t ref_space(uint32_t ref) { return ref >> 24; }
constexpr uint32_t ref_offset(uint32_t ref) { return ref & 0xFFFFFF; }

// ---- Records ----
struct ScriptToken {
  uint16_t offset;    // of the first byte from the text start (mod 65536)
  uint16_t length;    // bytes consumed (bytes 0x7F-0xFE not counted)
  uint16_t line;      // line counter when the token ended
  int16_t read_only;  // 1 for Input$ and CodeId
  int32_t type;       // TokenKind
  int32_t value;
};
static_assert(sizeof(ScriptToken) == 16);

struct JumpEntry {
  uint16_t src_offset;
  uint16_t length;
  uint16_t line;        // Lineno: source line, then the target's line
  uint16_t dst_offset;  // Dstoffset: 0 while unresolved
};
static_assert(sizeof(JumpEntry) == 8);

struct SymbolEntry {
  uint16_t name_offset;
  uint16_t line;
  uint16_t name_length;  // 0: empty bucket
  uint16_t next;
};
static_assert(sizeof(SymbolEntry) == 8);

struct PostfixEntry {
  int32_t value;
  int32_t type;  // OperandType
};
static_assert(sizeof(PostfixEntry) == 8);

// Input$, Output$, StaticStr$.
struct FlatString {
  uint32_t ref;  // byte reference of the data
  uint16_t capacity;
  uint16_t length;
};
static_assert(sizeof(FlatString) == 8);

constexpr uint32_t kNodeDataBytes = 59;
struct StringNode {
  uint32_t next;  // work offset, 0 = last
  uint8_t length;
  uint8_t data[kNodeDataBytes];
};
static_assert(sizeof(StringNode) == 64);

// ---- Region map ----
constexpr uint32_t kContextAt = 0x0000;
constexpr uint32_t kJumpTableAt = 0x0800;
constexpr uint32_t kEvalStackAt = 0x1000;
constexpr uint32_t kPostfixAt = 0x1800;
constexpr uint32_t kIfStackAt = 0x2000;    // parse
constexpr uint32_t kCallStackAt = 0x2000;  // run
constexpr uint32_t kSubTableAt = 0x2800;   // parse
constexpr uint32_t kLabelTableAt = 0x3000; // parse
constexpr uint32_t kGoToStackAt = 0x3800;  // parse
constexpr uint32_t kStringStoreAt = 10240; // run, to the end of the work area
constexpr uint32_t kMinWorkSize = 0x4000;
constexpr uint32_t kMaxWorkSize = 0xFFFF;

constexpr uint32_t kJumpCapacity = 256;
constexpr uint32_t kStackCells = 512;
constexpr uint32_t kEvalEntries = kStackCells / 2;
constexpr uint32_t kPostfixCapacity = 256;
constexpr uint32_t kSymbolCapacity = 256;
constexpr uint32_t kSymbolBuckets = 17;
constexpr uint32_t kVariables = 20;
constexpr uint32_t kTempStrings = 20;
constexpr uint32_t kMaxNodes = (kMaxWorkSize - kStringStoreAt) / sizeof(StringNode);

static_assert(kJumpTableAt + kJumpCapacity * sizeof(JumpEntry) == kEvalStackAt);
static_assert(kEvalStackAt + kStackCells * 4 == kPostfixAt);
static_assert(kPostfixAt + kPostfixCapacity * sizeof(PostfixEntry) == kIfStackAt);
static_assert(kIfStackAt + kStackCells * 4 == kSubTableAt);
static_assert(kSubTableAt + kSymbolCapacity * sizeof(SymbolEntry) == kLabelTableAt);
static_assert(kLabelTableAt + kSymbolCapacity * sizeof(SymbolEntry) == kGoToStackAt);
static_assert(kGoToStackAt + kStackCells * 4 == kMinWorkSize);
static_assert(kStringStoreAt == kSubTableAt);
static_assert((kWorkAreaSize - kStringStoreAt) / sizeof(StringNode) == 800);

// The operation record: result, then the argument slots (left and right
// operands are the first two).
struct OperationRecord {
  PostfixEntry result;
  PostfixEntry args[5];
};

struct ScriptContext {
  uint32_t source;   // byte reference of the text start
  uint32_t cursor;   // offset of the next byte; may run past the end
  int32_t timeout_ms;
  int32_t deadline;  // tick count
  uint16_t size;
  uint16_t line;
  uint16_t work_size;
  uint16_t postfix_capacity;
  uint32_t postfix;  // work offset
  OperationRecord op;
  struct {
    uint32_t items;
    uint16_t top;
    uint16_t capacity;
    uint16_t cells_per_entry;
    uint16_t unused;
  } stack;
  struct {
    uint32_t items;
    uint16_t capacity;
    uint16_t count;
  } jumps;
  struct {
    uint16_t offset;  // of the name Main; 0 = none
    uint16_t line;
  } main;
  uint32_t first_node;
  uint32_t free_head;
  uint32_t free_tail;
  int32_t error_flag;
  int32_t parse_ok;
  int32_t code_id;
  int32_t sys_output;
  int32_t sys_beeper;
  int32_t sys_indicator;
  int32_t a[kVariables];
  FlatString input;
  FlatString output;
  FlatString static_str;
  uint32_t s[kVariables];          // slots: work offset of the first node
  uint32_t temps[kTempStrings];
  uint16_t run_error;
  uint16_t v2_flag;
};
static_assert(sizeof(ScriptContext) <= kJumpTableAt);

constexpr uint32_t kCellA0 = offsetof(ScriptContext, a);
constexpr uint32_t kCellCodeId = offsetof(ScriptContext, code_id);
constexpr uint32_t kCellSysOutput = offsetof(ScriptContext, sys_output);
constexpr uint32_t kCellSysBeeper = offsetof(ScriptContext, sys_beeper);
constexpr uint32_t kCellSysIndicator = offsetof(ScriptContext, sys_indicator);
constexpr uint32_t kRecInput = offsetof(ScriptContext, input);
constexpr uint32_t kRecOutput = offsetof(ScriptContext, output);
constexpr uint32_t kRecStatic = offsetof(ScriptContext, static_str);
constexpr uint32_t kSlotS0 = offsetof(ScriptContext, s);
constexpr uint32_t kSlotT0 = offsetof(ScriptContext, temps);

// ---- Engine-side state ----
struct Machine {
  uint8_t* work = nullptr;
  uint32_t work_size = 0;  // 0 when the bound area is unusable
  const uint8_t* script = nullptr;
  uint8_t* input = nullptr;
  uint32_t input_size = 0;
  uint8_t* output = nullptr;
  uint32_t output_size = 0;
  uint8_t* static_store = nullptr;
  ScriptSink* sink = nullptr;
  TickSource* ticks = nullptr;
  uint32_t rnd = 1;
  bool store_ready = false;
  // StaticStr$ as it was before the run, kept before its first change so a
  // failed run can put it back.
  bool static_saved = false;
  uint16_t static_saved_length = 0;
  std::unique_ptr<uint8_t[]> static_backup;
  // Room to lay chunked strings out flat for InStr.
  std::unique_ptr<uint8_t[]> scratch;
  uint32_t scratch_size = 0;

  ScriptContext& ctx() { return *reinterpret_cast<ScriptContext*>(work); }
  const ScriptContext& ctx() const { return *reinterpret_cast<const ScriptContext*>(work); }
  template <class T>
  T* at(uint32_t offset) {
    return reinterpret_cast<T*>(work + offset);
  }
  template <class T>
  const T* at(uint32_t offset) const {
    return reinterpret_cast<const T*>(work + offset);
  }
  int32_t& cell(uint32_t offset) { return *at<int32_t>(offset); }
  uint32_t node_count() const { return work_size > kStringStoreAt ? (work_size - kStringStoreAt) / 64 : 0; }
  uint32_t tick();
};

// Readable bytes [ref, ref + length) or null when they lie outside their buffer.
const uint8_t* read_bytes(Machine& m, uint32_t ref, uint32_t length);
// Writable bytes, or null (the script text is never written). Keeps the
// StaticStr$ store's content before its first change in a run.
uint8_t* write_bytes(Machine& m, uint32_t ref, uint32_t length);

// AppendOutput: formats into 1024 bytes (cut at 1023) and appends the text.
void AppendOutput(Machine& m, const char* format, ...) __attribute__((format(printf, 2, 3)));
// Appends raw bytes; NUL bytes append nothing; at most `cut` bytes are taken.
void append_raw(Machine& m, const uint8_t* bytes, size_t count, size_t cut = SIZE_MAX);

}  // namespace kv::script
