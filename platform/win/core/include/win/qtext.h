// The system's 8-bit Windows-1252 text to and from Qt's strings: the one
// conversion every caption, control text, key and drawn text goes through.
#pragma once
#include <QList>
#include <QString>
#include <corvala/cp1252.h>
#include <cstring>
#include <string>
#include <string_view>

namespace wintext {

inline QString ToQt(std::string_view text) {
  QString out;
  out.reserve(static_cast<qsizetype>(text.size()));
  for (unsigned char c : text) out += QChar(static_cast<char16_t>(cp1252::ToUnicode(c)));
  return out;
}
inline QString ToQt(const char* text, int length = -1) {
  if (!text) return {};
  return ToQt(std::string_view(text, length < 0 ? std::strlen(text) : static_cast<std::size_t>(length)));
}
// Characters without a Windows-1252 byte become `fallback`.
inline std::string FromQt(const QString& text, char fallback = '?') {
  std::string out;
  out.reserve(static_cast<std::size_t>(text.size()));
  for (char32_t cp : text.toUcs4()) {
    int b = cp1252::FromUnicode(cp);
    out += b < 0 ? fallback : static_cast<char>(b);
  }
  return out;
}

}  // namespace wintext
