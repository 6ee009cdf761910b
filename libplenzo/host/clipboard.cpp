// Cursor and clipboard over the current host.
#include <optional>
#include <string>
#include <vector>

#include "libplenzo/host/host.h"

namespace kv::host {

namespace {

// get_clipboard_text's buffer, reused by every call.
std::vector<char16_t> g_clipboard_buffer;

}  // namespace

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
  if (g_clipboard_buffer.size() < text->size() + 1) g_clipboard_buffer.assign(text->size() + 1, 0);
  size_t n = 0;
  for (char16_t c : *text) {
    if (c == 0) break;
    if (c != u'\r') g_clipboard_buffer[n++] = c;
  }
  g_clipboard_buffer[n] = 0;
  return g_clipboard_buffer.data();
}

}  // namespace kv::host
