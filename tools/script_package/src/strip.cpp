#include "scriptpkg/strip.h"

#include <cstring>

#include "scriptpkg/format.h"

namespace kv {

namespace {

constexpr char kDescriptionMarker[] = "'Description:";
constexpr size_t kDescriptionMarkerLength = 13;

// First CR LF at or after `p`, or null.
char* find_crlf(char* p) {
  for (; *p; ++p)
    if (p[0] == '\r' && p[1] == '\n') return p;
  return nullptr;
}

void take_description(char* description, const char* text) {
  description[0] = '\0';
  // A script saved for the extended engine carries its marker in front of
  // the description line.
  const char* line = text;
  if (std::strncmp(line, kV2Marker, kV2MarkerLength) == 0) line += kV2MarkerLength;
  if (std::strncmp(line, kDescriptionMarker, kDescriptionMarkerLength) != 0) return;
  const char* from = line + kDescriptionMarkerLength;
  size_t n = 0;
  while (from[n] && !(from[n] == '\r' && from[n + 1] == '\n')) ++n;
  if (n > kDescriptionSize - 1) n = kDescriptionSize - 1;
  std::memcpy(description, from, n);
  description[n] = '\0';
}

}  // namespace

int StripScript(char* description, char* text, uint32_t* length) {
  text[*length] = '\0';
  take_description(description, text);

  // One pass with an in-string flag; a comment runs from its apostrophe to
  // the CR LF, which stays. Only CR LF ends a line (and an open string).
  bool in_string = false;
  char* in = text;
  char* out = text;
  while (*in) {
    const char c = *in;
    if (in_string) {
      if (c == '"' || (c == '\r' && in[1] == '\n')) in_string = false;
      *out++ = *in++;
    } else if (c == '"') {
      in_string = true;
      *out++ = *in++;
    } else if (c == '\'') {
      char* eol = find_crlf(in);
      if (!eol) break;
      in = eol;
    } else {
      *out++ = *in++;
    }
  }
  *out = '\0';
  *length = static_cast<uint32_t>(out - text);
  return 0;
}

std::string StripScript(std::string text, std::string* description) {
  char desc[kDescriptionSize];
  uint32_t n = static_cast<uint32_t>(text.size());
  text.push_back('\0');
  StripScript(desc, text.data(), &n);
  if (description) *description = desc;
  text.resize(n);
  return text;
}

}  // namespace kv
