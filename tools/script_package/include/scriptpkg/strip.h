// Turns a script source into the text that goes into a package: the
// description line gives the description, comments go.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

namespace kv {

// The marker a script saved for the extended engine starts with; it joins
// the first line, which stays a comment.
constexpr char kV2Marker[] = "'.v2' ";
constexpr size_t kV2MarkerLength = 6;

// `description` receives at most 255 bytes and a NUL (a buffer of 256).
// `text` must have room for *length + 1 bytes; it is stripped in place and
// *length becomes the stripped length. Always returns 0.
int StripScript(char* description, char* text, uint32_t* length);

// Convenience form over a string: returns the stripped body.
std::string StripScript(std::string text, std::string* description);

}  // namespace kv
