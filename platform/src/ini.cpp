// INI documents as lines; only the lines a change touches are rewritten.
#include "platform/ini.h"

#include "platform/named_file.h"
#include "platform/replace_file.h"

#include <sys/stat.h>


namespace kv::ini {

namespace {

constexpr size_t npos = std::string::npos;

std::string_view trim(std::string_view s) {
  size_t b = 0, e = s.size();
  while (b < e && (s[b] == ' ' || s[b] == '\t')) ++b;
  while (e > b && (s[e - 1] == ' ' || s[e - 1] == '\t')) --e;
  return s.substr(b, e - b);
}

bool same_name(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    char x = a[i], y = b[i];
    if (x >= 'A' && x <= 'Z') x = static_cast<char>(x - 'A' + 'a');
    if (y >= 'A' && y <= 'Z') y = static_cast<char>(y - 'A' + 'a');
    if (x != y) return false;
  }
  return true;
}

// The section name of a header line, or nullopt for other lines.
std::optional<std::string_view> header_name(std::string_view line) {
  std::string_view t = trim(line);
  if (t.empty() || t[0] != '[') return std::nullopt;
  t.remove_prefix(1);
  size_t close = t.find(']');
  return trim(close == npos ? t : t.substr(0, close));
}

// The key of a "key=value" line, or nullopt.
std::optional<std::string_view> key_name(std::string_view line) {
  if (header_name(line)) return std::nullopt;
  size_t eq = line.find('=');
  if (eq == npos) return std::nullopt;
  return trim(line.substr(0, eq));
}

std::string value_of(std::string_view line) {
  std::string_view v = trim(line.substr(line.find('=') + 1));
  if (v.size() >= 2 && (v.front() == '"' || v.front() == '\'') && v.back() == v.front()) v = v.substr(1, v.size() - 2);
  return std::string(v);
}

bool has_break(std::string_view s) { return s.find_first_of("\r\n") != npos; }

}  // namespace

Document::Document(std::string_view text) {
  if (text.empty()) return;
  final_eol_ = text.back() == '\n';
  size_t start = 0;
  while (start < text.size()) {
    size_t nl = text.find('\n', start);
    std::string_view line = text.substr(start, nl == npos ? npos : nl - start);
    if (!line.empty() && line.back() == '\r') {
      line.remove_suffix(1);
      // A last line without LF ends in a lone CR, written back as it was.
      if (nl == npos)
        final_cr_ = true;
      else
        eol_ = "\r\n";
    }
    lines_.emplace_back(line);
    if (nl == npos) break;
    start = nl + 1;
  }
}

size_t Document::find_section(std::string_view section) const {
  for (size_t i = 0; i < lines_.size(); ++i) {
    auto name = header_name(lines_[i]);
    if (name && same_name(*name, section)) return i;
  }
  return npos;
}

size_t Document::section_end(size_t header) const {
  size_t i = header + 1;
  while (i < lines_.size() && !header_name(lines_[i])) ++i;
  return i;
}

size_t Document::find_key(size_t header, std::string_view key) const {
  size_t end = section_end(header);
  for (size_t i = header + 1; i < end; ++i) {
    auto name = key_name(lines_[i]);
    if (name && same_name(*name, key)) return i;
  }
  return npos;
}

std::optional<std::string> Document::get(std::string_view section, std::string_view key) const {
  size_t h = find_section(section);
  if (h == npos) return std::nullopt;
  size_t k = find_key(h, key);
  if (k == npos) return std::nullopt;
  return value_of(lines_[k]);
}

bool Document::set(std::string_view section, std::string_view key, std::string_view value) {
  section = trim(section);
  key = trim(key);
  if (section.empty() || key.empty() || has_break(section) || has_break(key) || has_break(value) ||
      section.find(']') != npos || key.find('=') != npos || key.front() == '[')
    return false;
  std::string line = std::string(key) + "=" + std::string(value);
  size_t h = find_section(section);
  if (h == npos) {
    lines_.push_back("[" + std::string(section) + "]");
    lines_.push_back(std::move(line));
    return true;
  }
  size_t k = find_key(h, key);
  if (k != npos) {
    lines_[k] = std::move(line);
    return true;
  }
  // After the section's last non-blank line, so blank lines before the next
  // section stay where they are.
  size_t at = section_end(h);
  while (at > h + 1 && trim(lines_[at - 1]).empty()) --at;
  lines_.insert(lines_.begin() + static_cast<std::ptrdiff_t>(at), std::move(line));
  return true;
}

bool Document::remove(std::string_view section, std::string_view key) {
  size_t h = find_section(trim(section));
  if (h == npos) return false;
  size_t k = find_key(h, trim(key));
  if (k == npos) return false;
  lines_.erase(lines_.begin() + static_cast<std::ptrdiff_t>(k));
  return true;
}

bool Document::remove_section(std::string_view section) {
  size_t h = find_section(trim(section));
  if (h == npos) return false;
  lines_.erase(lines_.begin() + static_cast<std::ptrdiff_t>(h),
               lines_.begin() + static_cast<std::ptrdiff_t>(section_end(h)));
  return true;
}

std::vector<std::string> Document::keys(std::string_view section) const {
  std::vector<std::string> out;
  size_t h = find_section(trim(section));
  if (h == npos) return out;
  size_t end = section_end(h);
  for (size_t i = h + 1; i < end; ++i)
    if (auto name = key_name(lines_[i]); name && !name->empty()) out.emplace_back(*name);
  return out;
}

std::string Document::text() const {
  std::string out;
  for (size_t i = 0; i < lines_.size(); ++i) {
    const std::string& line = lines_[i];
    out += line;
    if (i + 1 < lines_.size() || final_eol_)
      // A line of its own ending in CR (the old last line, keys added after
      // it) needs CR LF to read back the same.
      out += !line.empty() && line.back() == '\r' ? std::string_view("\r\n") : std::string_view(eol_);
    else if (final_cr_)
      out += '\r';
  }
  return out;
}

std::optional<Document> load(const std::string& path) {
  auto text = named_file::read_all(path, kMaxFileSize);
  if (!text) return std::nullopt;
  return Document(*text);
}

bool save(const std::string& path, const Document& doc) { return replace_file::replace(path, doc.text()); }

std::optional<std::string> read_value(const std::string& path, std::string_view section, std::string_view key) {
  auto doc = load(path);
  if (!doc) return std::nullopt;
  return doc->get(section, key);
}

bool write_value(const std::string& path, std::string_view section, std::string_view key,
                 std::optional<std::string_view> value) {
  struct stat st;
  auto doc = load(path);
  if (!doc) {
    if (stat(path.c_str(), &st) == 0) return false;  // there but unreadable: leave it alone
    doc = Document();
  }
  if (value) {
    if (!doc->set(section, key, *value)) return false;
  } else if (!doc->remove(section, key)) {
    return true;  // nothing to remove
  }
  return save(path, *doc);
}

}  // namespace kv::ini
