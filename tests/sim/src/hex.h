// Hex text <-> bytes for the command line, the control channel and the log.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace kvsim {

// Accepts pairs of hex digits, optionally separated by spaces, ':', '-' or
// ','; an optional "0x" before a pair is skipped. False on anything else.
bool parse_hex(std::string_view text, std::vector<uint8_t>& out);
// "7E D6 00".
std::string to_hex(const std::vector<uint8_t>& bytes);
std::string to_hex(const uint8_t* bytes, size_t len);
// A number in decimal or 0x-hex; false on junk or out of [lo, hi].
bool parse_number(std::string_view text, long long lo, long long hi, long long& out);

}  // namespace kvsim
