/*
 * Runs a parsed script on one input record. ExecutiveSource checks the work area and resets the
 * run state. It then sets up the calculator and the string store, and binds the input, output and
 * StaticStr$ buffers through SetDataBuf. ExecuteFromMain walks tokens from Sub Main, and
 * GetRunResult hands lengths and flags back. Control moves by the parse pass's jump table, keyed
 * by a token's source offset. Call pushes a position on a cell stack in the work area, and End Sub
 * or Return pops it. A failed run puts StaticStr$ back from its backup.
 */
#include "run.h"

#include <cstring>

#include "eval.h"
#include "parse.h"
#include "string_store.h"
#include "tokenizer.h"

namespace kv::script {

namespace {

// Moves to the target of the jump whose source is this token.
int jump(Machine& m, const ScriptToken& from) {
  const JumpEntry* e = GetJmpOffset(m, from.offset);
  // SeekSource refuses offset 0 and offsets at or past the text size, so a bad target is caught
  // here as well as a missing entry.
  if (!e || SeekSource(m, e->dst_offset, e->line) != 0) {
    // Only a text changed since its parse gets here.
    AppendOutput(m, ">>> Can not Executive\r\n");
    m.ctx().error_flag = 1;
    return -1;
  }
  return 0;
}

// Moves to a position and passes over the rest of its line.
void resume_after(Machine& m, uint32_t position, ScriptToken* tok) {
  // The position packs the line in the high 16 bits and the offset in the low 16, as Call pushes
  // it.
  SeekSource(m, position & 0xFFFF, static_cast<uint16_t>(position >> 16));
  // SkipLine does nothing for an end-of-line token, so the type is reset to make it read on to the
  // next line end.
  tok->type = kIdentifier;
  SkipLine(m, tok);
}

int assign(Machine& m, ScriptToken* tok) {
  // Copied first because the token is overwritten by the reads that follow.
  const ScriptToken target = *tok;
  NextToken(m, tok);
  if (tok->type != kEqual) return 0;  // the token is passed over
  NextToken(m, tok);
  if (target.type == kNumericVariable) {
    int32_t v = 0;
    if (EvalExpression(m, tok, kEvalNumber, &v, kModeRun) != 0) return -1;
    m.cell(static_cast<uint32_t>(target.value)) = v;
    return 0;
  }
  int32_t slot = 0;
  if (EvalExpression(m, tok, kEvalString, &slot, kModeRun) != 0) return -1;
  // A string variable gets a node-by-node copy into its slot, while a system string such as
  // Output$ is laid flat into the record at target.value.
  const int rc = target.type == kStringVariable
                     ? CopyChunkString(m, static_cast<uint32_t>(target.value), static_cast<uint32_t>(slot))
                     : FlattenString(m, static_cast<uint32_t>(slot), static_cast<uint32_t>(target.value));
  if (rc != 0) {
    ScriptToken shown = target;
    ReportScriptError(m, "Out of memory", &shown, kShowToken);
    m.ctx().run_error = kRunErrorOutOfMemory;
    return -1;
  }
  return 0;
}

// StaticStr$ back as it was before the run.
void restore_static(Machine& m) {
  // Nothing happens unless a backup was taken, and clearing the flag keeps a second call from
  // copying it again.
  if (!m.static_saved) return;
  std::memcpy(m.static_store + 2, m.static_backup.get(), m.static_saved_length);
  m.static_saved = false;
}

}  // namespace

int SetDataBuf(Machine& m, OutputRecord* output, const InputRecord* input) {
  if (!input->data || !output->data || !m.static_store) return -1;
  ScriptContext& c = m.ctx();
  m.input = input->data;
  m.input_size = input->length;
  m.output = output->data;
  m.output_size = output->capacity;
  c.input = FlatString{byte_ref(kSpaceInput, 0), input->length, input->length};
  c.output = FlatString{byte_ref(kSpaceOutput, 0), output->capacity, 0};
  // The first two bytes hold the stored length low byte first, clamped to the capacity, and the
  // text starts at byte 2. For example, bytes 0x10 and 0x01 give 272.
  uint16_t stored = static_cast<uint16_t>(m.static_store[0] | m.static_store[1] << 8);
  if (stored > kStaticStrCapacity) stored = kStaticStrCapacity;
  c.static_str = FlatString{byte_ref(kSpaceStatic, 2), static_cast<uint16_t>(kStaticStrCapacity), stored};
  return 0;
}

int GetRunResult(Machine& m, uint8_t* flags, OutputRecord* output) {
  const ScriptContext& c = m.ctx();
  output->length = c.output.length;
  // Writes the run's StaticStr$ length back into the same two-byte header.
  m.static_store[0] = static_cast<uint8_t>(c.static_str.length);
  m.static_store[1] = static_cast<uint8_t>(c.static_str.length >> 8);
  if (flags) {
    // The system cells start at -1, so these report 1 unless the script sets them to 0.
    flags[0] = c.sys_indicator != 0;
    flags[1] = c.sys_beeper != 0;
  }
  // -1 tells the caller the script set SysOutput to 0.
  return c.sys_output == 0 ? -1 : 0;
}

int ExecuteFromMain(Machine& m) {
  ScriptContext& c = m.ctx();
  c.run_error = 0;
  if (!c.parse_ok) {
    AppendOutput(m, ">>> Can not Executive\r\n");
    return -1;
  }
  // Offset 0 means no Main was recorded.
  if (c.main.offset == 0 || c.main.offset >= c.size) {
    AppendOutput(m, ">>> \"Main\" not found\r\n");
    return -1;
  }
  SeekSource(m, c.main.offset, c.main.line);
  c.deadline = static_cast<int32_t>(m.tick() + static_cast<uint32_t>(c.timeout_ms));
  c.error_flag = 0;
  ScriptToken tok{};
  tok.type = kIdentifier;
  // Passes the rest of the Sub Main line so the first token read is the body's.
  SkipLine(m, &tok);
  NextToken(m, &tok);
  uint32_t* calls = m.at<uint32_t>(kCallStackAt);
  uint32_t depth = 0;
  bool skip = false;  // control arrived at an ElseIf or Else by a jump

  while (tok.type != kEndOfText) {
    if (c.error_flag) return -1;
    const ScriptToken first = tok;
    bool check_time = true;
    switch (tok.type) {
      case kIf: {
        NextToken(m, &tok);
        int32_t v = 0;
        if (EvalExpression(m, &tok, kEvalNumber, &v, kModeRun) != 0) return -1;
        // A false condition sets skip and jumps by the If's own entry, while a true one falls into
        // the branch.
        skip = v == 0;
        if (skip && jump(m, first) != 0) return -1;
        break;
      }
      case kElseIf:
        // With skip set, an earlier condition failed, so this ElseIf is tested and a true one
        // enters its branch. A false one, or one reached after a taken branch, follows its own
        // jump entry.
        if (skip) {
          NextToken(m, &tok);
          int32_t v = 0;
          if (EvalExpression(m, &tok, kEvalNumber, &v, kModeRun) != 0) return -1;
          if (v != 0) {
            skip = false;
            NextToken(m, &tok);  // the token after Then, at once
            check_time = false;
            continue;
          }
        }
        if (jump(m, first) != 0) return -1;
        break;
      case kElse:
        // Else is entered only when every earlier condition failed; after a taken branch it jumps
        // on.
        if (!skip && jump(m, first) != 0) return -1;
        break;
      case kEnd:
        NextToken(m, &tok);
        if (tok.type == kSub) {
          // End Sub with an empty call stack ends Main and so the whole run.
          if (depth == 0) return c.error_flag ? -1 : 0;
          resume_after(m, calls[--depth], &tok);
        } else if (tok.type == kIf) {
          skip = false;
        }
        break;
      case kCall: {
        NextToken(m, &tok);
        if (depth >= kStackCells) {
          ReportScriptError(m, "Too many nested function calls", &tok, kShowToken);
          c.run_error = kRunErrorNesting;
          return -1;
        }
        // Saves the Sub name's position, which resume_after later seeks to before passing the rest
        // of the Call line.
        calls[depth++] = static_cast<uint32_t>(tok.line) << 16 | tok.offset;
        // Jumps by the name token's entry, then SkipLine passes the rest of the Sub header line.
        if (jump(m, tok) != 0) return -1;
        tok.type = kIdentifier;
        SkipLine(m, &tok);
        break;
      }
      case kReturn:
        // Return outside any Call ends the run like End Sub in Main.
        if (depth == 0) return c.error_flag ? -1 : 0;
        resume_after(m, calls[--depth], &tok);
        break;
      case kGoTo:
        NextToken(m, &tok);
        if (jump(m, tok) != 0) return -1;
        break;
      case kNumericVariable:
      case kSystemString:
      case kStringVariable:
        if (assign(m, &tok) != 0) return -1;
        break;
      case kBuiltin:
        // Only SetChr, Print and Indication act as statements, and any other builtin at a
        // statement's start is passed over.
        if (tok.value == kRowSetChr) {
          if (EvalExpression(m, &tok, kEvalStatement, nullptr, kModeRun) != 0) return -1;
        } else if (tok.value == kRowPrint) {
          if (Print_H(m, &tok, kModeRun) != 0) return -1;
        } else if (tok.value == kRowIndication) {
          if (Indication_H(m, &tok, kModeRun) != 0) return -1;
        }
        break;
      default:
        break;  // labels, line ends, colons
    }
    if (check_time) {
      // The signed difference keeps working across the tick counter's wrap. With a deadline of
      // 0xFFFFFFF0 and a tick of 0x10 the difference is 32, so the timeout is reported.
      if (static_cast<int32_t>(m.tick() - static_cast<uint32_t>(c.deadline)) > 0) {
        ScriptToken shown = first;
        ReportScriptError(m, "Timeout expired at", &shown, kShowToken);
        c.run_error = kRunErrorTimeout;
        return -1;
      }
      NextToken(m, &tok);
    }
  }
  return c.error_flag ? -1 : 0;
}

int ExecutiveSource(Machine& m, const InputRecord* input, OutputRecord* output, int32_t code_id, int32_t timeout_ms,
                    uint8_t* flags) {
  if (flags) flags[0] = flags[1] = 0;
  // The size test comes first so ctx() is not read in a work area smaller than the context.
  if (m.work_size < sizeof(ScriptContext) || m.ctx().main.offset == 0) {
    AppendOutput(m, ">>> No script file loaded !\r\n");
    return -1;
  }
  if (!input || !output) {
    AppendOutput(m, ">>> Buf parameter error in Executive_Source() !\r\n");
    return -1;
  }
  if (m.work_size < kMinWorkSize) {
    AppendOutput(m, ">>> InitMemory failed !\r\n");
    return -1;
  }
  ScriptContext& c = m.ctx();
  // The system cells start at -1, and GetRunResult turns them into flags and the SysOutput result.
  c.sys_output = c.sys_beeper = c.sys_indicator = -1;
  c.code_id = code_id;
  for (auto& a : c.a) a = 0;
  if (InitCalcMode(m) != 0) {
    AppendOutput(m, ">>> InitCalcMode failed !\r\n");
    return -1;
  }
  if (InitStringModule(m) != 0) {
    AppendOutput(m, ">>> InitStringModule failed !\r\n");
    return -1;
  }
  if (SetDataBuf(m, output, input) != 0) {
    AppendOutput(m, ">>> SetDataBuf failed !\r\n");
    return -1;
  }
  c.timeout_ms = timeout_ms;
  m.static_saved = false;
  if (ExecuteFromMain(m) != 0) {
    restore_static(m);
    return -1;
  }
  // A successful run keeps its StaticStr$, so the backup is dropped without restoring.
  m.static_saved = false;
  const int result = GetRunResult(m, flags, output);
  int value;
  // Output longer than kV1OutputLimit, or bit 2 of v2_flag, picks the v2 result. A v2_flag of 6,
  // which the tokenizer sets for some variable names, stays 6, and any value without bit 4 becomes
  // 2. Otherwise the result is 1.
  if (c.output.length > kV1OutputLimit || (c.v2_flag & 2)) {
    if (!(c.v2_flag & 4)) c.v2_flag = 2;
    value = c.v2_flag;
  } else {
    c.v2_flag = 1;
    value = 1;
  }
  // A SysOutput of 0 turns any of these into -1.
  return result < 0 ? -1 : value;
}

}  // namespace kv::script
