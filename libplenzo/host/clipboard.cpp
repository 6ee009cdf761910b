// Cursor and clipboard over the current host.
#include <optional>
#include <string>
#include <vector>

#include "libplenzo/host/host.h"

namespace kv::host {

void set_cursor_shape(int id) {
  if (Host* h = host()) h->set_cursor(id & 0xFFFF);
}

int put_clipboard_text(const char16_t* text, int count) {
  Host* h = host();
  if (!h || !text || count < 0) return 0;
  std::u16string_view units(text, static_cast<size_t>(count));
  // The copy ends at a terminator inside the count, as the zero-filled copy would.
  if (size_t nul = units.find(u'\0'); nul != units.npos) units = units.substr(0, nul);
  return h->set_clipboard(units) ? 1 : 0;
}

const char16_t* get_clipboard_text() {
  Host* h = host();
  if (!h) return nullptr;
  const std::optional<std::u16string> text = h->clipboard();
  if (!text || text->empty() || text->front() == u'\0') return nullptr;
  std::vector<char16_t>& buffer = h->service_state.clipboard;
  if (buffer.size() < text->size() + 1) buffer.assign(text->size() + 1, 0);
  size_t n = 0;
  for (char16_t c : *text) {
    if (c == 0) break;
    if (c != u'\r') buffer[n++] = c;
  }
  buffer[n] = 0;
  return buffer.data();
}

}  // namespace kv::host
