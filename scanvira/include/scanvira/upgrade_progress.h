// The progress counter that callers poll during a transfer, and the steps
// that move it. Steps count per command or section; when a step number falls
// below the last one, a new command or section has started and the last step
// is added to the running total. The counter is
//   (total + step - 2) x unit / 1024   (truncated toward zero)
// so with the XMODEM sender's steps (block number + 2) it shows the
// kilobytes sent since the upgrade began.
#pragma once
#include <cstdint>
#include <string>

namespace kv::scanvira {

// The library's one progress counter: the engine's upload progress, which
// the upload and download workers move too.
int GetProgressCounter();
void SetProgressCounter(int value);
// Bytes that one step stands for (128 or 1024; the unpacking stage uses the
// extended erase unit). 128 at start.
void SetProgressUnit(uint32_t bytes);
uint32_t ProgressUnit();
// A negative n resets the running total and the last step.
void UpgradeProgressStep(int n);

// The text of the last failure of a transfer, for logs only ("" when none).
std::string LastFailureText();
void SetLastFailureText(const char* text);

}  // namespace kv::scanvira
