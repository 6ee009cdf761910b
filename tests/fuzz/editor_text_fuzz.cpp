// The editor's text rules on arbitrary bytes: a script's bytes shown in an
// edit box and taken back are the same bytes (up to a NUL); the settings
// record decodes, encodes and decodes the same; error lines, hex dumps and
// the V2 marker keep their shapes.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#include "editor_core/edit_rules.h"
#include "editor_core/script_files.h"
#include "editor_core/settings.h"
#include "editor_core/simulation.h"
#include "editor_window/edit_text.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  const std::string_view text = bytes.substr(0, bytes.find('\0'));

  const std::u16string shown = kv::edit_text::ToDisplay(bytes);
  const std::string back = kv::edit_text::FromDisplay(shown);
  if (back != text) std::abort();
  if (kv::edit_text::ByteLength(shown) != back.size()) std::abort();
  const size_t pos = size ? data[0] % (shown.size() + 1) : 0;
  if (kv::edit_text::ByteOffsetOf(shown, pos) > back.size()) std::abort();
  if (kv::edit_text::PositionOfByteOffset(shown, kv::edit_text::ByteOffsetOf(shown, pos)) != pos) std::abort();

  if (const auto s = kv::editor::DecodeSettings(data, size)) {
    const auto rec = kv::editor::EncodeSettings(*s);
    const auto again = kv::editor::DecodeSettings(rec.data(), rec.size());
    if (!again || again->com_port != s->com_port || again->baud != s->baud || again->code_id != s->code_id ||
        again->timeout_ms != s->timeout_ms || again->code_label != s->code_label.substr(0, 63))
      std::abort();
  }

  const int line = kv::editor::ErrorLineNumber(bytes);
  (void)line;

  const size_t n = size > 4096 ? 4096 : size;
  const std::string dump = kv::editor::HexDump(data, n);
  const size_t lines = n == 0 ? 1 : (n + 15) / 16;
  // Every line but the last is 79 bytes with its CR LF; the last is padded
  // to the "; " column and shows its own characters only.
  if (n > 0 && dump.size() != (lines - 1) * 79 + 61 + ((n - 1) % 16 + 1)) std::abort();

  bool marked = false;
  const std::string saved = kv::editor::SaveBytes(text, 2, marked);
  if (saved.compare(0, 6, "'.v2' ") != 0 || saved.compare(saved.size() - text.size(), text.size(), text) != 0)
    std::abort();
  return 0;
}
