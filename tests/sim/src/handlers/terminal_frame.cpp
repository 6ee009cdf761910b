// Terminal messages: the host's 80 80 00 00 frame with a 32-bit length
// (read by the frame reader), never answered. The device keeps the messages
// and finds the embedded picture of the first image element.
#include <string>
#include <vector>

#include "control.h"
#include "handler.h"
#include "hex.h"
#include "simulator.h"

namespace kvsim {
namespace {

std::vector<Bytes>& messages() {
  static std::vector<Bytes> list;
  return list;
}

bool on_terminal(Request& r) {
  messages().push_back(r.frame.data);
  return true;
}

// The ASCII text of a UTF-16LE message (other units become '?').
std::string narrow(const Bytes& m, size_t from, size_t to) {
  std::string s;
  for (size_t i = from; i + 1 < to; i += 2) s.push_back(m[i + 1] == 0 && m[i] < 0x80 ? char(m[i]) : '?');
  return s;
}

// Position of the ASCII text `pat` as UTF-16LE in m[from, end), or npos.
size_t find16(const Bytes& m, size_t from, const std::string& pat) {
  for (size_t i = from; i + 2 * pat.size() <= m.size(); i += 2) {
    bool hit = true;
    for (size_t k = 0; k < pat.size() && hit; ++k) hit = m[i + 2 * k] == uint8_t(pat[k]) && m[i + 2 * k + 1] == 0;
    if (hit) return i;
  }
  return std::string::npos;
}

ControlResult cmd_show(Simulator&, const ControlRequest& r) {
  ControlResult res;
  res.text = std::to_string(messages().size());
  if (messages().empty()) return res;
  const Bytes& m = messages().back();
  res.data_lines.push_back("length " + std::to_string(m.size()));
  // An embedded picture: <I ... L="n" B="8">, n bytes of BMP, then the rest.
  const size_t l_at = find16(m, 0, " L=\"");
  if (l_at != std::string::npos) {
    size_t i = l_at + 8;
    size_t n = 0;
    while (i + 1 < m.size() && m[i + 1] == 0 && m[i] >= '0' && m[i] <= '9') {
      n = n * 10 + (m[i] - '0');
      i += 2;
    }
    const size_t gt = find16(m, i, ">");
    if (gt != std::string::npos && gt + 2 + n <= m.size()) {
      const size_t pic = gt + 2;
      res.data_lines.push_back("image-length " + std::to_string(n));
      if (n >= 26 && m[pic] == 'B' && m[pic + 1] == 'M') {
        auto le32 = [&](size_t at) {
          return int32_t(uint32_t(m[at]) | uint32_t(m[at + 1]) << 8 | uint32_t(m[at + 2]) << 16 |
                         uint32_t(m[at + 3]) << 24);
        };
        res.data_lines.push_back("image-size " + std::to_string(le32(pic + 18)) + " " +
                                 std::to_string(le32(pic + 22)));
      }
      res.data_lines.push_back("before-image " + narrow(m, 0, pic));
      res.data_lines.push_back("after-image " + narrow(m, pic + n, m.size()));
    }
  } else {
    res.data_lines.push_back("text " + narrow(m, 0, m.size()));
  }
  if (r.args.size() == 2 && r.args[1] == "hex") res.data_lines.push_back("hex " + to_hex(m));
  return res;
}

ControlResult cmd_clear(Simulator&, const ControlRequest&) {
  messages().clear();
  return ControlResult::success();
}

const RegisterHandler reg({"terminal-frame", 0x80, 0xFF, 0x80, 0x00, false, on_terminal});

const RegisterControl reg_show({"sterm-show", "sterm-show [hex]",
                                "the number of terminal messages received, then for the last one: its length, "
                                "the embedded picture's length and size with the text around it (or its text), "
                                "and with 'hex' all its bytes",
                                cmd_show});
const RegisterControl reg_clear({"sterm-clear", "sterm-clear", "forgets the terminal messages", cmd_clear});

}  // namespace
}  // namespace kvsim
