// Text conversions: UTF-16 <-> the "ANSI" code page through iconv, and
// UTF-16 <-> UTF-8 by hand (no iconv needed for those).
#include <errno.h>
#include <iconv.h>

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>

#include "platform/settings.h"
#include "platform/text.h"

namespace kv::text {

namespace {

#if __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
// The machine's own byte order, so the bytes of a std::u16string go to iconv as they are, with no
// byte-order mark.
constexpr const char* kUtf16 = "UTF-16LE";
#else
constexpr const char* kUtf16 = "UTF-16BE";
#endif

// Used, with number 1252, when KESTRAVON_CODEPAGE is empty or iconv cannot convert to what it
// names.
constexpr const char* kDefaultCodepage = "WINDOWS-1252";

// Owns one iconv descriptor; iconv_open reports failure as (iconv_t)-1, so ok() tests for that and
// only an open descriptor is closed.
struct Iconv {
  iconv_t cd;
  Iconv(const char* to, const char* from) : cd(iconv_open(to, from)) {}
  ~Iconv() {
    if (ok()) iconv_close(cd);
  }
  bool ok() const { return cd != reinterpret_cast<iconv_t>(-1); }
};

bool all_digits(const std::string& s) {
  // An empty tail is not a number, so a bare "CP" or "WINDOWS-" gives -1.
  if (s.empty()) return false;
  for (char c : s)
    if (!std::isdigit(static_cast<unsigned char>(c))) return false;
  return true;
}

bool usable(const std::string& name) {
  // Only the direction from UTF-16 is tried.
  Iconv cd(name.c_str(), kUtf16);
  return cd.ok();
}

struct Codepage {
  std::string name;
  int number;
};

// Upper-cases the name, then tries prefixed numbers before fixed names: "cp437" gives 437,
// "iso-8859-2" 28592, "iso-8859-15" 28605, and an unknown name 0.
int number_of_name(const std::string& name) {
  std::string up;
  for (char c : name) up += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  auto tail_number = [&](const char* prefix) -> int {
    size_t n = std::strlen(prefix);
    if (up.compare(0, n, prefix) != 0 || !all_digits(up.substr(n))) return -1;
    return std::atoi(up.c_str() + n);
  };
  int v;
  if ((v = tail_number("WINDOWS-")) > 0) return v;
  if ((v = tail_number("CP")) > 0) return v;
  if ((v = tail_number("ISO-8859-")) > 0) return v == 15 ? 28605 : 28590 + v;
  if (up == "UTF-8" || up == "UTF8") return 65001;
  if (up == "GBK") return 936;
  if (up == "GB18030") return 54936;
  if (up == "SHIFT_JIS" || up == "SJIS") return 932;
  if (up == "BIG5") return 950;
  if (up == "ASCII" || up == "US-ASCII") return 20127;
  return 0;
}

// The code page named by KESTRAVON_CODEPAGE, looked up again when the
// setting changes. Entries are never freed, so references stay valid.
const Codepage& current() {
  static std::mutex m;
  // Allocated and never deleted, so it stays usable even during static destruction.
  static std::map<std::string, Codepage>* cache = new std::map<std::string, Codepage>;
  // Read on every call and used raw as the key, so "1252" and "windows-1252" are separate entries.
  std::string setting = settings::get_or("KESTRAVON_CODEPAGE", "");
  std::lock_guard<std::mutex> lock(m);
  auto it = cache->find(setting);
  if (it != cache->end()) return it->second;
  Codepage cp{kDefaultCodepage, 1252};
  if (!setting.empty()) {
    if (all_digits(setting)) {
      // A number is named by codepage_name: for example, 65001 becomes "UTF-8" and 437 becomes
      // "CP437".
      cp = {codepage_name(std::atoi(setting.c_str())), std::atoi(setting.c_str())};
    } else {
      cp = {setting, number_of_name(setting)};
    }
    // The fallback is cached under the bad setting too, so the warning is printed once per
    // distinct value.
    if (!usable(cp.name)) {
      std::fprintf(stderr, "KESTRAVON_CODEPAGE=%s is not a known code page; using Windows-1252\n",
                   setting.c_str());
      cp = {kDefaultCodepage, 1252};
    }
  }
  return cache->emplace(setting, cp).first->second;
}

// Converts with iconv; an input unit that does not convert becomes
// `replacement` and is skipped (`unit` bytes, 2 for UTF-16, 1 otherwise).
std::string convert_lossy(const char* in, size_t len, const char* from, const char* to,
                          const std::string& replacement, size_t unit) {
  Iconv cd(to, from);
  if (!cd.ok()) return {};
  std::string out;
  char buf[1024];
  char* src = const_cast<char*>(in);
  size_t left = len;
  while (left > 0) {
    char* dst = buf;
    size_t room = sizeof buf;
    size_t r = iconv(cd.cd, &src, &left, &dst, &room);
    out.append(buf, dst - buf);
    if (r != static_cast<size_t>(-1)) break;
    // The output buffer filled up, but what fit is already appended, so conversion goes on into an
    // empty buffer.
    if (errno == E2BIG) continue;
    // EILSEQ: a unit with no mapping; EINVAL: an incomplete sequence at the end.
    out += replacement;
    // EINVAL drops the whole incomplete tail with one replacement; EILSEQ skips one unit.
    size_t skip = errno == EINVAL ? left : std::min(unit, left);
    // An unmappable character outside the BMP, such as U+1F600 as D83D DE00, is skipped whole and
    // gives one "?" rather than two.
    if (errno == EILSEQ && unit == 2 && left >= 4) {
      // a surrogate pair stands for one character
      uint16_t hi;
      std::memcpy(&hi, src, 2);
      if (hi >= 0xD800 && hi < 0xDC00) skip = 4;
    }
    src += skip;
    left -= skip;
    iconv(cd.cd, nullptr, nullptr, nullptr, nullptr);
  }
  char* dst = buf;
  size_t room = sizeof buf;
  iconv(cd.cd, nullptr, nullptr, &dst, &room);  // flush any shift state
  out.append(buf, dst - buf);
  return out;
}

// Picks 1 to 4 bytes by range: U+00E9 becomes C3 A9, and U+1F600 becomes F0 9F 98 80. Surrogates
// are not checked here.
void put_utf8(std::string& out, uint32_t c) {
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (c >> 18));
    out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

}  // namespace

const std::string& ansi_codepage() { return current().name; }

int ansi_codepage_number() { return current().number; }

// Ranges map by offset: 1251 gives "WINDOWS-1251" and 28595 gives "ISO-8859-5". Any other unlisted
// number becomes "CP" followed by the number.
std::string codepage_name(int codepage) {
  if (codepage == 65001) return "UTF-8";
  if (codepage >= 1250 && codepage <= 1258) return "WINDOWS-" + std::to_string(codepage);
  if (codepage == 20127) return "ASCII";
  if (codepage >= 28591 && codepage <= 28599) return "ISO-8859-" + std::to_string(codepage - 28590);
  if (codepage == 28605) return "ISO-8859-15";
  if (codepage == 54936) return "GB18030";
  if (codepage == 20932) return "EUC-JP";
  if (codepage == 51949) return "EUC-KR";
  return "CP" + std::to_string(codepage);
}

std::string to_ansi(std::u16string_view s) {
  return convert_lossy(reinterpret_cast<const char*>(s.data()), s.size() * 2, kUtf16,
                       ansi_codepage().c_str(), "?", 2);
}

std::u16string from_ansi(std::string_view s) {
  static const char16_t q = u'?';
  std::string bytes = convert_lossy(s.data(), s.size(), ansi_codepage().c_str(), kUtf16,
                                    std::string(reinterpret_cast<const char*>(&q), 2), 1);
  // A converter that cannot open yields no bytes and so an empty result; an odd trailing byte is
  // dropped by the halving.
  std::u16string out(bytes.size() / 2, u'\0');
  std::memcpy(out.data(), bytes.data(), out.size() * 2);
  return out;
}

std::string to_utf8(std::u16string_view s) {
  std::string out;
  out.reserve(s.size());
  for (size_t i = 0; i < s.size(); ++i) {
    uint32_t c = s[i];
    // A high surrogate followed by a low one joins into one code point: D83D DE00 gives 0x10000 +
    // (0x3D << 10) + 0x200 = 0x1F600.
    if (c >= 0xD800 && c < 0xDC00 && i + 1 < s.size() && s[i + 1] >= 0xDC00 && s[i + 1] < 0xE000) {
      c = 0x10000 + ((c - 0xD800) << 10) + (s[i + 1] - 0xDC00);
      ++i;
    } else if (c >= 0xD800 && c < 0xE000) {
      c = 0xFFFD;  // lone surrogate
    }
    put_utf8(out, c);
  }
  return out;
}

std::u16string from_utf8(std::string_view s) {
  std::u16string out;
  out.reserve(s.size());
  size_t i = 0;
  while (i < s.size()) {
    unsigned char b = static_cast<unsigned char>(s[i]);
    uint32_t c;
    size_t len;
    if (b < 0x80) {
      c = b;
      len = 1;
    } else if ((b & 0xE0) == 0xC0) {
      c = b & 0x1F;
      len = 2;
    } else if ((b & 0xF0) == 0xE0) {
      c = b & 0x0F;
      len = 3;
    } else if ((b & 0xF8) == 0xF0) {
      c = b & 0x07;
      len = 4;
    } else {
      // A stray continuation byte or a byte F8..FF becomes one U+FFFD, and the scan moves on by
      // one byte.
      out += u'\uFFFD';
      ++i;
      continue;
    }
    bool ok = i + len <= s.size();
    for (size_t k = 1; ok && k < len; ++k) {
      unsigned char cb = static_cast<unsigned char>(s[i + k]);
      if ((cb & 0xC0) != 0x80) {
        ok = false;
        break;
      }
      c = (c << 6) | (cb & 0x3F);
    }
    static const uint32_t kMin[] = {0, 0, 0x80, 0x800, 0x10000};
    // Overlong forms, values past 0x10FFFF and encoded surrogates are rejected here. For example,
    // C0 80 decodes to 0, which is below kMin[2] = 0x80. Only the lead byte is replaced, and each
    // following byte then becomes its own U+FFFD.
    if (!ok || c < kMin[len] || c > 0x10FFFF || (c >= 0xD800 && c < 0xE000)) {
      out += u'\uFFFD';
      ++i;
      continue;
    }
    // For example, 0x1F600 - 0x10000 = 0xF600 splits into D83D and DE00.
    if (c >= 0x10000) {
      c -= 0x10000;
      out += static_cast<char16_t>(0xD800 + (c >> 10));
      out += static_cast<char16_t>(0xDC00 + (c & 0x3FF));
    } else {
      out += static_cast<char16_t>(c);
    }
    i += len;
  }
  return out;
}

// Unlike convert_lossy, any unmappable or incomplete input fails the whole conversion, as does a
// name iconv cannot open.
std::optional<std::string> convert(std::string_view in, const char* from, const char* to) {
  Iconv cd(to, from);
  if (!cd.ok()) return std::nullopt;
  std::string out;
  char buf[1024];
  char* src = const_cast<char*>(in.data());
  size_t left = in.size();
  while (left > 0) {
    char* dst = buf;
    size_t room = sizeof buf;
    size_t r = iconv(cd.cd, &src, &left, &dst, &room);
    out.append(buf, dst - buf);
    if (r == static_cast<size_t>(-1) && errno != E2BIG) return std::nullopt;
  }
  char* dst = buf;
  size_t room = sizeof buf;
  // This call writes any closing shift sequence; empty input still passes through it.
  if (iconv(cd.cd, nullptr, nullptr, &dst, &room) == static_cast<size_t>(-1)) return std::nullopt;
  out.append(buf, dst - buf);
  return out;
}

size_t u16len(const char16_t* s) {
  if (!s) return 0;
  size_t n = 0;
  while (s[n]) ++n;
  return n;
}

}  // namespace kv::text
