// Drive letters from KESTRAVON_DRIVES and the mapping of old-style paths.
#include "platform/drives.h"

#include "platform/settings.h"

namespace kv::drives {

namespace {

char upper(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

bool is_letter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

}  // namespace

std::vector<Drive> configured() {
  const std::string text = settings::get_or("KESTRAVON_DRIVES", "C=/");
  std::vector<Drive> out;
  size_t start = 0;
  while (start <= text.size()) {
    size_t end = text.find(';', start);
    if (end == std::string::npos) end = text.size();
    std::string_view pair(text.data() + start, end - start);
    start = end + 1;
    // "X=folder"; blanks around the letter are tolerated.
    while (!pair.empty() && pair.front() == ' ') pair.remove_prefix(1);
    size_t eq = pair.find('=');
    if (eq == std::string::npos) continue;
    std::string_view letter = pair.substr(0, eq);
    while (!letter.empty() && letter.back() == ' ') letter.remove_suffix(1);
    if (letter.size() != 1 || !is_letter(letter[0])) continue;
    const char l = upper(letter[0]);
    bool seen = false;
    for (const Drive& d : out) seen = seen || d.letter == l;
    std::string_view folder = pair.substr(eq + 1);
    while (!folder.empty() && folder.front() == ' ') folder.remove_prefix(1);
    while (!folder.empty() && folder.back() == ' ') folder.remove_suffix(1);
    if (!seen && !folder.empty()) out.push_back({l, std::string(folder)});
  }
  return out;
}

std::optional<std::string> root(char letter) {
  letter = upper(letter);
  for (const Drive& d : configured())
    if (d.letter == letter) return d.root;
  return std::nullopt;
}

std::string native_path(std::string_view path) {
  std::string out(path);
  for (char& c : out)
    if (c == '\\') c = '/';
  if (out.size() < 2 || out[1] != ':' || !is_letter(out[0])) return out;
  auto r = root(out[0]);
  if (!r) return out;
  std::string rest = out.substr(2);
  std::string base = *r;
  while (base.size() > 1 && base.back() == '/') base.pop_back();
  if (rest.empty()) return base;
  if (rest.front() == '/') rest.erase(0, 1);
  if (base.back() != '/') base += '/';
  return base + rest;
}

}  // namespace kv::drives
