// The built-in functions of the BuiltinTable. Arguments arrive in the
// operation record's slots, first argument first; the result goes to its
// result fields. Messages use flags 0 and leave a run error code.
#include <cstdio>
#include <cstring>

#include "eval.h"
#include "string_store.h"

namespace kv::script {

namespace {

// Both helpers report the message, leave the error code and return -1, which eval_postfix takes as
// a failed call.
int parameter_error(Machine& m, ScriptToken* t) { return run_error(m, t, "Parameter error", kRunErrorParameter); }
int out_of_memory(Machine& m, ScriptToken* t) { return run_error(m, t, "Out of memory", kRunErrorOutOfMemory); }

void set_result(OperationRecord* op, int32_t value, int32_t type) { op->result = PostfixEntry{value, type}; }

// A new temporary holding `count` bytes of s from 0-based `start`.
int make_substring(Machine& m, ScriptToken* t, const StrView& s, uint32_t start, uint32_t count, OperationRecord* op) {
  // new_temp has already reported the failure, so a zero slot only needs -1 here.
  const uint32_t slot = new_temp(m, t);
  if (slot == 0) return -1;
  int rc = 0;
  // Whole pieces before `start` are skipped and then up to `count` bytes are copied. For pieces of
  // 4 and 6 bytes with start 5 and count 3, the first piece leaves start at 1, and the second
  // gives 3 bytes from its offset 1.
  for_each_piece(m, s, [&](const uint8_t* p, uint32_t k) {
    if (rc != 0 || count == 0) return;
    if (start >= k) {
      start -= k;
      return;
    }
    const uint32_t take = k - start < count ? k - start : count;
    rc = append_chunks(m, slot, p + start, take);
    start = 0;
    count -= take;
  });
  if (rc != 0) return out_of_memory(m, t);
  set_result(op, static_cast<int32_t>(slot), kOpChunked);
  return 0;
}

// The string's bytes in one piece: flat strings as they are, chunked ones
// laid out in the engine's scratch room at `at`.
const uint8_t* flat_bytes(Machine& m, const StrView& s, uint32_t at) {
  // The scratch room is 2 * node_count * kNodeDataBytes bytes. Each half therefore holds the data
  // of every node, which lets instr lay out two strings at offsets 0 and scratch_size / 2.
  if (!s.chunked()) return s.flat;
  uint8_t* out = m.scratch.get() + at;
  uint32_t n = 0;
  for_each_piece(m, s, [&](const uint8_t* p, uint32_t k) {
    std::memcpy(out + n, p, k);
    n += k;
  });
  return out;
}

// `n` is the 1-based start and `remain` counts the bytes from it to the end; length 10 with n 3
// gives 8. The result is the 1-based position of the first hit, or 0.
int instr(Machine& m, ScriptToken* t, OperationRecord* op, int32_t n, const PostfixEntry& a, const PostfixEntry& b) {
  if (n < 1) return parameter_error(m, t);
  StrView s1, s2;
  if (resolve_string(m, t, a, &s1) < 0 || resolve_string(m, t, b, &s2) < 0) return -1;
  const uint32_t from = static_cast<uint32_t>(n);
  const bool beyond = from > s1.length;
  const uint32_t remain = beyond ? 0 : s1.length - from + 1;
  set_result(op, 0, kOpNumber);
  // The outcome depends on which strings are chunked. With a flat haystack, a start beyond it is a
  // parameter error, and an empty or too-long needle gives 0. With both chunked, each of those
  // cases is a parameter error. With a chunked haystack and a flat needle, each gives 0.
  if (!s1.chunked()) {
    if (beyond) return parameter_error(m, t);
    if (s2.length == 0 || s2.length > remain) return 0;  // an empty sought string gives 0 in every form
  } else if (s2.chunked()) {
    if (s1.length == 0 || s2.length == 0 || beyond || s2.length > remain) return parameter_error(m, t);
  } else if (beyond || s2.length == 0 || s2.length > remain) {
    return 0;
  }
  const uint8_t* hay = flat_bytes(m, s1, 0);
  const uint8_t* needle = flat_bytes(m, s2, m.scratch_size / 2);
  const void* hit = memmem(hay + from - 1, remain, needle, s2.length);
  if (hit) set_result(op, static_cast<int32_t>(static_cast<const uint8_t*>(hit) - hay + 1), kOpNumber);
  return 0;
}

// Print used inside an expression: it sends the string's bytes and then one LF to the sink and
// yields no value.
int Print_call(Machine& m, ScriptToken* t, OperationRecord* op) {
  StrView s;
  if (resolve_string(m, t, op->args[0], &s) < 0) return -1;
  for_each_piece(m, s, [&](const uint8_t* p, uint32_t k) { append_raw(m, p, k); });
  const uint8_t lf = '\n';
  append_raw(m, &lf, 1);
  set_result(op, 0, kOpNone);
  return 0;
}

int Len_H(Machine& m, ScriptToken* t, OperationRecord* op) {
  StrView s;
  if (resolve_string(m, t, op->args[0], &s) < 0) return -1;
  set_result(op, static_cast<int32_t>(s.length), kOpNumber);
  return 0;
}

int Chr_H(Machine& m, ScriptToken* t, OperationRecord* op) {
  const int32_t n = number_of(m, op->args[0]);
  // The unsigned cast turns a negative value into a large one, so only 0..255 pass; -1 becomes
  // 4294967295 and fails.
  if (static_cast<uint32_t>(n) > 255) return parameter_error(m, t);
  const uint32_t slot = new_temp(m, t);
  if (slot == 0) return -1;
  const uint8_t b = static_cast<uint8_t>(n);
  if (append_chunks(m, slot, &b, 1) < 0) return out_of_memory(m, t);
  set_result(op, static_cast<int32_t>(slot), kOpChunked);
  return 0;
}

// Mid(s, n) runs from the 1-based position n to the end. "abcdef" with 3 gives start 2 and count
// 4, which is "cdef". A start past the end gives an empty temporary.
int Mid_H(Machine& m, ScriptToken* t, OperationRecord* op) {
  const int32_t n = number_of(m, op->args[1]);
  if (n < 1) return parameter_error(m, t);
  StrView s;
  if (resolve_string(m, t, op->args[0], &s) < 0) return -1;
  const uint32_t start = static_cast<uint32_t>(n) - 1;
  return make_substring(m, t, s, start, start < s.length ? s.length - start : 0, op);
}

int Mid3_H(Machine& m, ScriptToken* t, OperationRecord* op) {
  const int32_t n = number_of(m, op->args[1]);
  const int32_t count = number_of(m, op->args[2]);
  if (n < 1 || count < 1) return parameter_error(m, t);
  StrView s;
  if (resolve_string(m, t, op->args[0], &s) < 0) return -1;
  const uint32_t start = static_cast<uint32_t>(n) - 1;
  const uint32_t left = start < s.length ? s.length - start : 0;
  // The count is clipped to the bytes left: "abcdef" with 5 and 10 gives start 4, left 2, and
  // "ef".
  return make_substring(m, t, s, start, left < static_cast<uint32_t>(count) ? left : static_cast<uint32_t>(count), op);
}

// The two-argument form searches from position 1.
int InStr_H(Machine& m, ScriptToken* t, OperationRecord* op) { return instr(m, t, op, 1, op->args[0], op->args[1]); }

int InStr3_H(Machine& m, ScriptToken* t, OperationRecord* op) {
  return instr(m, t, op, number_of(m, op->args[0]), op->args[1], op->args[2]);
}

int Str_H(Machine& m, ScriptToken* t, OperationRecord* op) {
  // 16 bytes hold any int32 in decimal; the longest is "-2147483648", which is 11 characters.
  char text[16];
  const int n = std::snprintf(text, sizeof text, "%d", number_of(m, op->args[0]));
  const uint32_t slot = new_temp(m, t);
  if (slot == 0) return -1;
  if (append_chunks(m, slot, reinterpret_cast<const uint8_t*>(text), static_cast<uint32_t>(n)) < 0)
    return out_of_memory(m, t);
  set_result(op, static_cast<int32_t>(slot), kOpChunked);
  return 0;
}

// The index is 0-based, unlike Mid. The result is a kOpChar reference to the byte where it lies,
// not a copy. For a chunked string the index walks the chain and subtracts each node's length
// until it falls inside a node.
int StrIndex_H(Machine& m, ScriptToken* t, OperationRecord* op) {
  const int32_t n = number_of(m, op->args[1]);
  StrView s;
  if (resolve_string(m, t, op->args[0], &s) < 0) return -1;
  if (n < 0 || static_cast<uint32_t>(n) >= s.length)
    return run_error(m, t, "The specified index is out of bounds", kRunErrorIndex);
  uint32_t at = static_cast<uint32_t>(n);
  if (!s.chunked()) {
    set_result(op, static_cast<int32_t>(byte_ref(ref_space(s.ref), ref_offset(s.ref) + at)), kOpChar);
    return 0;
  }
  for (uint32_t node = s.first; node != 0; node = m.at<StringNode>(node)->next) {
    const StringNode* p = m.at<StringNode>(node);
    if (at < p->length) {
      set_result(op, static_cast<int32_t>(byte_ref(kSpaceWork, node + offsetof(StringNode, data) + at)), kOpChar);
      return 0;
    }
    at -= p->length;
  }
  return run_error(m, t, "The specified index is out of bounds", kRunErrorIndex);
}

int Asc_H(Machine& m, ScriptToken* t, OperationRecord* op) {
  StrView s;
  if (resolve_string(m, t, op->args[0], &s) < 0) return -1;
  if (s.length == 0) return parameter_error(m, t);
  // The byte comes from the first node of a chunked string or from the flat bytes, so the result
  // is 0..255.
  const uint8_t first = s.chunked() ? m.at<StringNode>(s.first)->data[0] : s.flat[0];
  set_result(op, first, kOpNumber);
  return 0;
}

int SetChr_H(Machine& m, ScriptToken* t, OperationRecord* op) {
  const PostfixEntry& target = op->args[0];
  // A literal lies in the script text and a temporary is gone after the
  // statement: neither can take the byte.
  if (target.type == kOpLiteral || (target.type == kOpChunked && is_temp_slot(static_cast<uint32_t>(target.value))))
    return parameter_error(m, t);
  const int32_t position = number_of(m, op->args[1]);
  const int32_t byte = number_of(m, op->args[2]);
  // The position is 1-based. The unsigned cast rejects negative byte values together with those
  // above 255.
  if (position < 1 || static_cast<uint32_t>(byte) > 255) return parameter_error(m, t);
  StrView s;
  if (resolve_string(m, t, target, &s) < 0) return -1;
  uint32_t at = static_cast<uint32_t>(position) - 1;
  set_result(op, 0, kOpNone);
  if (!s.chunked()) {
    if (s.length <= at) return run_error(m, t, "The specified index is out of bounds", kRunErrorIndex);
    // write_bytes refuses references into the script text and saves StaticStr$ before the run's
    // first write to it; a null result becomes a parameter error.
    uint8_t* p = write_bytes(m, byte_ref(ref_space(s.ref), ref_offset(s.ref) + at), 1);
    if (!p) return parameter_error(m, t);
    *p = static_cast<uint8_t>(byte);
    return 0;
  }
  // For a chunked target an index past the end is a parameter error, while for a flat target it is
  // an index error.
  if (s.length <= at) return parameter_error(m, t);
  for (uint32_t node = s.first; node != 0; node = m.at<StringNode>(node)->next) {
    StringNode* p = m.at<StringNode>(node);
    if (at < p->length) {
      p->data[at] = static_cast<uint8_t>(byte);
      return 0;
    }
    at -= p->length;
  }
  return parameter_error(m, t);
}

int Rnd_H(Machine& m, ScriptToken*, OperationRecord* op) {
  // A linear congruential step on m.rnd modulo 2^32. Bits 16 to 30 of the new state give a result
  // of 0..32767. The state lives in the engine object, so the sequence continues from one run to
  // the next.
  m.rnd = m.rnd * 214013u + 2531011u;
  set_result(op, static_cast<int32_t>((m.rnd >> 16) & 0x7FFF), kOpNumber);
  return 0;
}

int Indication_call(Machine& m, ScriptToken* t, OperationRecord* op) {
  const int32_t n = number_of(m, op->args[0]);
  // Only 1 to 9 are accepted. Anything else leaves a parameter error and prints nothing.
  if (n < 1 || n > 9) return parameter_error(m, t);
  AppendOutput(m, "Indication: %d\r\n", n);
  set_result(op, 0, kOpNone);
  return 0;
}

}  // namespace

// Rows 0 and 12 are statements with their own parsers (Print_H,
// Indication_H); their handlers here serve a call inside an expression.
const BuiltinRow kBuiltinTable[kBuiltinRows] = {
    {Print_call, "Print", 1, 0, kArgNone, {kArgString}},
    {Len_H, "Len", 1, 0, kArgNumber, {kArgString}},
    {Chr_H, "Chr", 1, 0, kArgString, {kArgNumber}},
    {Mid_H, "Mid", 2, 1, kArgString, {kArgString, kArgNumber}},
    {Mid3_H, "Mid", 3, 0, kArgString, {kArgString, kArgNumber, kArgNumber}},
    {InStr_H, "InStr", 2, 1, kArgNumber, {kArgString, kArgString}},
    {InStr3_H, "InStr", 3, 0, kArgNumber, {kArgNumber, kArgString, kArgString}},
    {Str_H, "Str", 1, 0, kArgString, {kArgNumber}},
    {StrIndex_H, "index", 2, 0, kArgString, {kArgString, kArgNumber}},
    {Asc_H, "Asc", 1, 0, kArgNumber, {kArgString}},
    {SetChr_H, "SetChr", 3, 0, kArgNone, {kArgString, kArgNumber, kArgNumber}},
    {Rnd_H, "Rnd", 0, 0, kArgNumber, {}},
    {Indication_call, "Indication", 1, 0, kArgNone, {kArgNumber}},
};

}  // namespace kv::script
