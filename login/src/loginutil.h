// Small helpers the login library's parts share: a self-freeing BSTR,
// C-locale formatting into a std::string, library strings and wiping a
// secret from a text.
#pragma once
#include <com/bstr.h>
#include <com/com.h>
#include <mfc/afxstr.h>

#include <algorithm>
#include <cstdarg>
#include <string>

namespace kxl {

using Bstr = ComBstr;

inline std::string Fmt(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
inline std::string Fmt(const char* fmt, ...) {
  va_list ap;
  va_start(ap, fmt);
  std::string s = mfc::FormatCLocale(fmt, ap);
  va_end(ap);
  return s;
}

// A string of the resource chain, "" when there is none.
inline std::string LoadText(unsigned id) {
  mfc::CString s;
  s.LoadString(id);
  return static_cast<const char*>(s);
}

// Overwrites a secret before the text is emptied.
inline void Wipe(std::string& s) {
  std::fill(s.begin(), s.end(), '\0');
  s.clear();
}
inline void Wipe(mfc::CString& s) {
  if (s.IsEmpty()) return;
  char* p = s.GetBuffer(s.GetLength());
  std::fill(p, p + s.GetLength(), '\0');
  s.ReleaseBuffer(0);
}

}  // namespace kxl
