#include "plenzo/device/error_texts.h"

#include <string>

#include "plenzo/binding/scan_binding.h"

namespace plenzo {

const char16_t* error_code_text(int code) {
  switch (code) {
    case 2: return u"Your product is not compatible with this firmware. Please select the compatible firmware.";
    case 3:
      return u"The configuration version is not compatible with your product's firmware . Please select the "
             u"compatible one.";
    case 4: return u"Failed to open file.";
    case 5: return u"Invalid file format.";
    case 6:
      return u"Fail to create file on the folder you selected.\r\nPlease make sure you have enough access right on "
             u"that folder and the driver is working properly.";
    case 7: return u"Failed to write file.";
    case 8: return u"File name can not be empty or include invalid characters /\\:*?<>\"| ";
    case 9: return u"File too large.";
    case 10: return u"Not in upgrade mode.";
    case 11: return u"Failed to erase flash.";
    case 12: return u"Failed to erase  configuration.";
    case 13: return u"Upgrade default fail.";
    case 14: return u"Failed to get ID.";
    case 15: return u"Failed to set command.";
    case 16: return u"Failed to get information.";
    case 17: return u"Please ensure scanner is properly connected and \"Host Link\" bar code has been scanned.";
    case 18: return u"Function not surpport on this firmware version.";
    case 19: return u"Input can not be empty.";
    case 31:
      return u"\r\nWe does not support multi-communication to scanner device .\r\nPlease make sure there is no other "
             u"dravelkit communicating with scanner device .";
    case 35: return u"Please upgrade the firmware to above 1.00.04 before using this function.";
    default: return u"";
  }
}

void format_error_message(int code, std::u16string& text) {
  text += error_code_text(code);
  if (code >= kFirstExchangeError && code <= kErrorNoScanner) {
    if (PortErrorText why = port_error_text()) {
      char16_t cause[1024];
      if (why(cause, sizeof cause / sizeof cause[0]) > 0) text += std::u16string(u"\r\n") + cause;
    }
  }
  const ScanBindingTable& b = scan_binding();
  if (b.IfTraceOn && b.IfTraceOn() != 0 && b.GetNakLastErr) {
    if (const int nak = b.GetNakLastErr(); nak != 0) {
      const std::string suffix = "\r\nNakErrorCode:" + std::to_string(nak) + " \r\n";
      text.append(suffix.begin(), suffix.end());
    }
  }
}

std::u16string error_box_text(int code) {
  if (code == 0) return {};
  std::u16string text;
  format_error_message(code, text);
  return text + u"\n";
}

}  // namespace plenzo
