// The text of an edit box as the script tools see it: ANSI bytes (the system
// code page, platform/text) on one side, the UTF-16 text a Qt edit holds on
// the other. CR LF is a line break; a lone CR or LF is a placeholder character
// that converts back to that byte; a NUL ends the text. Plain C++, no Qt.
#pragma once
#include <cstddef>
#include <string>
#include <string_view>

namespace kv::edit_text {

// Shown for a CR or an LF that is not part of a CR LF pair.
constexpr char16_t kLoneCr = u'\u240D';
constexpr char16_t kLoneLf = u'\u240A';

// Bytes -> edit text: CR LF -> '\n', lone CR/LF -> placeholders, stops at the first NUL.
std::u16string ToDisplay(std::string_view bytes);
// Edit text -> bytes: '\n', U+2029 and U+2028 -> CR LF, placeholders -> their byte;
// characters the code page lacks become '?'.
std::string FromDisplay(std::u16string_view text);
// The number of bytes FromDisplay gives, without building them.
size_t ByteLength(std::u16string_view text);
// The byte offset of a position in the edit text, and the position of a byte
// offset (a CR LF pair or a character of several bytes is not split).
size_t ByteOffsetOf(std::u16string_view text, size_t position);
size_t PositionOfByteOffset(std::u16string_view text, size_t offset);

}  // namespace kv::edit_text
