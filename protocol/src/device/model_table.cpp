// The model names that identification looks for in the identity text.
#include <string_view>

#include "connection.h"

namespace kv::proto {

namespace {
// Index 0 is empty. Several names contain shorter ones that stand earlier;
// the last match wins, so the longer name decides.
constexpr const char* kModelNames[38] = {
    "",       "F294",   "F284",   "F214",   "F884",   "F814",   "F811",   "F384",
    "F380",   "F384N",  "F381N",  "F314",   "F311",   "L814",   "L811",   "L314",
    "L311",   "F814BT", "F811BT", "F314BT", "F311BT", "L814BT", "L811BT", "L314BT",
    "L314BT", "SE914",  "SE911",  "SE964",  "SE961",  "FM214",  "F314WD", "F311WD",
    "F364WD", "F361WD", "L314WD", "L311WD", "ORV784PDFWL", "ORV784WL",
};

// The zero-ended text at `offset` of the reply data, bounded by its length.
std::string_view text_at(const uint8_t* data, size_t len, size_t offset) {
  if (!data || offset >= len) return {};
  const char* p = reinterpret_cast<const char*>(data + offset);
  size_t n = 0;
  while (offset + n < len && p[n] != '\0') ++n;
  return {p, n};
}
}  // namespace

const char* model_name(int index) { return (index >= 1 && index <= 37) ? kModelNames[index] : ""; }

std::string_view identity_text(const uint8_t* data, size_t len, size_t offset) { return text_at(data, len, offset); }

bool MatchModelName(ConnectionSlot& s, const uint8_t* reply_data, size_t len) {
  std::string_view text = text_at(reply_data, len, 13);
  int model = 0;
  for (int i = 1; i <= 37; ++i)
    if (text.find(kModelNames[i]) != std::string_view::npos) model = i;
  s.nModel = model;
  return model != 0;
}

}  // namespace kv::proto
