// The texts of the operation error codes, as the operation page and the
// error box show them.
#pragma once
#include <string>

namespace plenzo {

// plenzo's own code for a refused communication lock.
constexpr int kErrorCommLock = 31;
// No scanner: the search failed.
constexpr int kErrorNoScanner = 17;
// The codes of an exchange with the scanner that failed, from "Not in
// upgrade mode." (10) to no scanner (17): a port that could not be used or
// went away is their cause.
constexpr int kFirstExchangeError = 10;

// The message of a code ("" for a code without one).
const char16_t* error_code_text(int code);
// Appends the code's message; for a failed exchange (10 to 17), when the
// bound library says why its port could not be used or went away
// (GetPortErrorText), "\r\n" and that cause; and, when the library traces
// (IfTraceOn) and names a NAK code (GetNakLastErr), "\r\nNakErrorCode:%d \r\n".
void format_error_message(int code, std::u16string& text);
// The text of the error box of a code (title "Error", button style 1): the
// message and "\n"; empty for 0 (no box).
std::u16string error_box_text(int code);

}  // namespace plenzo
