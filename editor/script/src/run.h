// The run pass: executes a parsed script from Sub Main on one input.
#pragma once
#include <cstdint>

#include "work_area.h"

namespace kv::script {

int ExecutiveSource(Machine& m, const InputRecord* input, OutputRecord* output, int32_t code_id, int32_t timeout_ms,
                    uint8_t* flags);
int ExecuteFromMain(Machine& m);
int SetDataBuf(Machine& m, OutputRecord* output, const InputRecord* input);
int GetRunResult(Machine& m, uint8_t* flags, OutputRecord* output);

}  // namespace kv::script
