/*
 * Turns the scan interface's plain error codes, plus plenzo's own communication-lock code, into
 * the English texts that the operation page and the error box show. error_code_text picks one
 * fixed text per code. format_error_message appends that text, then adds more when the bound
 * library can give it: the port's failure cause and, while tracing, the last NAK code.
 * error_box_text wraps the result with an optional note for the box.
 */
#include "plenzo/device/error_texts.h"

#include <string>

#include "plenzo/binding/scan_binding.h"

namespace plenzo {

using enum kv::scan::PlainErrorCode;

// Answers a string literal, so callers may keep the pointer. Any code without a case, 0 included,
// gives the empty text.
const char16_t* error_code_text(int code) {
  switch (code) {
    case kPlainMismatch:
      return u"Your product is not compatible with this firmware. Please select the compatible firmware.";
    case kPlainVersion:
      return u"The configuration version is not compatible with your product's firmware . Please select the "
             u"compatible one.";
    case kPlainNoFile: return u"Failed to open file.";
    case kPlainBadFile: return u"Invalid file format.";
    case kPlainCreateFailed:
      return u"Fail to create file on the folder you selected.\r\nPlease make sure you have enough access right on "
             u"that folder and the driver is working properly.";
    case kPlainShortWrite: return u"Failed to write file.";
    // What kept the file as it was follows in the box (the replace routine's note).
    case kPlainOldCopyKept:
    // The two save codes share one text; which copy was kept is told by the note that
    // show_save_error adds from the replace routine.
    case kPlainSaveUnderWay: return u"Failed to save file; the file is kept as it was.";
    case kPlainBadName: return u"File name can not be empty or include invalid characters /\\:*?<>\"| ";
    case kPlainTooLarge: return u"File too large.";
    case kPlainNotUpgradeMode: return u"Not in upgrade mode.";
    case kPlainEraseFlash: return u"Failed to erase flash.";
    case kPlainEraseConfig: return u"Failed to erase  configuration.";
    case kPlainUpgradeFailed: return u"Upgrade default fail.";
    case kPlainNoId: return u"Failed to get ID.";
    case kPlainBlockWrite: return u"Failed to set command.";
    case kPlainBlockRead: return u"Failed to get information.";
    case kPlainNoScanner:
      return u"Please ensure scanner is properly connected and \"Host Link\" bar code has been scanned.";
    case kPlainUnsupported: return u"Function not surpport on this firmware version.";
    case kPlainRange: return u"Input can not be empty.";
    case kErrorCommLock:
      return u"\r\nWe does not support multi-communication to scanner device .\r\nPlease make sure there is no other "
             u"dravelkit communicating with scanner device .";
    case kPlainHostFirmware: return u"Please upgrade the firmware to above 1.00.04 before using this function.";
    default: return u"";
  }
}

void format_error_message(int code, std::u16string& text) {
  text += error_code_text(code);
  // The range test relies on the numeric order of the PlainErrorCode values. Only codes from
  // kPlainNotUpgradeMode up to kPlainNoScanner count as failed exchanges whose port cause is worth
  // adding.
  if (code >= kPlainNotUpgradeMode && code <= kPlainNoScanner) {
    if (PortErrorText why = port_error_text()) {
      char16_t cause[1024];
      // The cause is appended only when the library reports more than zero characters written into
      // the 1024-unit buffer.
      if (why(cause, sizeof cause / sizeof cause[0]) > 0) text += std::u16string(u"\r\n") + cause;
    }
  }
  const ScanBindingTable& b = scan_binding();
  if (b.IfTraceOn && b.IfTraceOn() != 0 && b.GetNakLastErr) {
    if (const int nak = b.GetNakLastErr(); nak != 0) {
      const std::string suffix = "\r\nNakErrorCode:" + std::to_string(nak) + " \r\n";
      // The suffix is built in narrow characters and widened one byte per unit. This holds because
      // it contains only ASCII letters, digits, a minus sign and line breaks.
      text.append(suffix.begin(), suffix.end());
    }
  }
}

std::u16string error_box_text(int code, const std::u16string& note) {
  // Code 0 means no error and so no box; the empty result is how callers tell that.
  if (code == 0) return {};
  std::u16string text;
  format_error_message(code, text);
  if (!note.empty()) text += u"\r\n" + note;
  return text + u"\n";
}

}  // namespace plenzo
