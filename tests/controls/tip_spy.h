// A spy in front of the tip popup's procedure: the tip messages the
// controls under test send, in order, with the text of 1 and 8.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "libplenzo/controls/tip/tip_popup.h"
#include "libplenzo/core/handlers/handlers.h"

namespace kv::ui::test {

struct TipCall {
  int32_t message;
  std::u16string text;  // TIP_SET_TEXT, TIP_SET_MARKUP
  intptr_t p, n;
};

inline std::vector<TipCall>*& tip_calls() {
  static std::vector<TipCall>* calls = nullptr;
  return calls;
}

inline intptr_t tip_spy(int32_t message, Instance* sender, Instance* target, intptr_t p, intptr_t n) {
  if (std::vector<TipCall>* calls = tip_calls()) {
    TipCall call{message, {}, p, n};
    if ((message == TIP_SET_TEXT || message == TIP_SET_MARKUP) && p) call.text = reinterpret_cast<const char16_t*>(p);
    calls->push_back(call);
  }
  return tip_message_proc(message, sender, target, p, n);
}

// Records into `calls` from now on (the popup must exist).
inline void start_tip_spy(std::vector<TipCall>* calls) {
  tip_calls() = calls;
  set_message_proc(get_tip_popup(), &tip_spy);
}

inline void stop_tip_spy() { tip_calls() = nullptr; }

}  // namespace kv::ui::test
