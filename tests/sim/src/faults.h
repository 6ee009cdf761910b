// Fault switches applied to the device's answers. Each switch stays on for
// `remaining` answers (-1: until switched off).
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace kvsim {

struct FaultSwitch {
  bool on = false;
  int remaining = -1;
  uint32_t value = 0;  // delay ms, NAK code, split offset
  uint32_t pause = 0;  // split: virtual ms between the two writes

  void set(uint32_t v, int times) {
    on = true;
    value = v;
    remaining = times;
  }
  void off() { *this = FaultSwitch{}; }
  // Uses the switch for one answer: true when it applies.
  bool take() {
    if (!on) return false;
    if (remaining > 0 && --remaining == 0) on = false;
    return true;
  }
  std::string describe(const char* name) const;
};

struct Faults {
  FaultSwitch silence;   // no answer at all
  FaultSwitch delay;     // answer after `value` ms
  FaultSwitch nak;       // answer DTH_NAK with code `value` instead
  FaultSwitch split;     // cut the answer after `value` bytes, `pause` ms between the writes
  FaultSwitch badcheck;  // spoil the check of the answer's frames
  // Wire bytes to send right before the next answer (unsolicited frames,
  // plain bytes), with their log tags.
  struct Pending {
    std::vector<uint8_t> bytes;
    bool is_frame;
  };
  std::vector<Pending> before_next_reply;
  // The same, right after the next answer.
  std::vector<Pending> after_next_reply;

  void clear() { *this = Faults{}; }
  std::vector<std::string> describe() const;
};

}  // namespace kvsim
