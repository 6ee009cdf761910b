// The sheet's fixed prolog and the escaping of every text from outside.
#include <string>

#include "platform/text.h"
#include "sheets/rtf_sheet.h"

namespace kv::sheet {

std::string_view rtf_sheet_prolog() {
  // Code page 936 and its two line-breaking lists, as the viewer has always
  // been given them; the sheet's own text is escaped and never relies on it.
  static constexpr std::string_view kProlog =
      R"({\rtf1\ansi\ansicpg936\deff0\deflang1033\deflangfe2052\deftab420{\fonttbl{\f0\fswiss\fprq2\fcharset0 Calibri;}{\f1\fnil\fprq2\fcharset2 Wingdings;}{\f2\fswiss\fprq2\fcharset0 Arial;}})"
      "\n"
      R"({\colortbl ;\red0\green0\blue0;\red200\green191\blue231;\red0\green255\blue255;\red255\green255\blue255;})"
      "\n"
      R"({\*\generator Msftedit 5.41.21.2510;}{\info{\horzdoc}{\*\lchars ([\'7b\'a1\'ea\'a3\'a4\'a1\'ae\'a1\'b0\'a8\'46\'a1\'b4\'a1\'b6\'a1\'b8\'a1\'ba\'a1\'be\'a1\'b2\'a8\'94\'a6\'e0\'a6\'f0\'a6\'e2\'a6\'ee\'a6\'e6\'a6\'e4\'a6\'e8\'a6\'ea\'a9\'76\'a9\'78\'a9\'7a\'a3\'a8\'a3\'fb}{\*\fchars !),.:\'3b?]\'7d\'a1\'e9\'a1\'a4\'a8\'43\'a1\'aa\'a1\'af\'a1\'b1?\'a8\'45\'a1\'ad?\'a1\'e4?\'a1\'a2\'a1\'a3\'a1\'b5\'a1\'b7\'a1\'b9\'a1\'bb\'a1\'bf\'a1\'b3\'a8\'95\'a9\'55\'a6\'f2\'a6\'f4\'a6\'f5\'a6\'e1\'a6\'f1\'a6\'e3\'a6\'ef\'a6\'e7\'a6\'e5\'a6\'e9\'a6\'eb\'a9\'6e\'a9\'6f\'a9\'70\'a9\'71\'a9\'72\'a9\'73\'a9\'74\'a9\'75\'a9\'77\'a9\'79\'a9\'7b\'a3\'a1\'a3\'a9\'a3\'ac\'a3\'ae\'a3\'ba\'a3\'bb\'a3\'bf\'a3\'dd\'a3\'fc\'a3\'fd?}})"
      "\n";
  return kProlog;
}

std::string rtf_escape(std::u16string_view text) {
  std::string out;
  out.reserve(text.size());
  for (char16_t c : text) {
    if (c == u'\\' || c == u'{' || c == u'}') {
      out += '\\';
      out += static_cast<char>(c);
    } else if (c < 0x80) {
      out += static_cast<char>(c);
    } else {
      // \uc1 is in force: one fallback character follows each \u.
      out += "\\u";
      out += std::to_string(static_cast<int16_t>(c));
      out += '?';
    }
  }
  return out;
}

std::string rtf_escape_ansi(std::string_view text) { return rtf_escape(kv::text::from_ansi(text)); }

std::string rtf_escape_utf8(std::string_view text) { return rtf_escape(kv::text::from_utf8(text)); }

}  // namespace kv::sheet
