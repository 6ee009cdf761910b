// The texts of the operation error codes, as the operation page and the
// error box show them.
#pragma once
#include <string>

#include "scan/plain_errors.h"

namespace plenzo {

// plenzo's own code for a refused communication lock; the others are the
// plain interface's (kv::scan::PlainErrorCode).
constexpr int kErrorCommLock = 31;

// The message of a code ("" for a code without one).
const char16_t* error_code_text(int code);
// Appends the code's message; for a failed exchange (kPlainNotUpgradeMode to
// kPlainNoScanner), when the bound library says why its port could not be
// used or went away (GetPortErrorText), "\r\n" and that cause; and, when the
// library traces (IfTraceOn) and names a NAK code (GetNakLastErr),
// "\r\nNakErrorCode:%d \r\n".
void format_error_message(int code, std::u16string& text);
// The text of the error box of a code (title "Error", button style 1): the
// message, "\r\n" and `note` when there is one, and "\n"; empty for 0 (no
// box).
std::u16string error_box_text(int code, const std::u16string& note = {});

}  // namespace plenzo
