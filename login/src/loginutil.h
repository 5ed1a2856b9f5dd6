// Small helpers the login library's parts share: a self-freeing BSTR,
// C-locale formatting into a std::string, library strings and wiping a
// secret from a text.
#pragma once
#include <com/com.h>
#include <mfc/afxstr.h>

#include <algorithm>
#include <cstdarg>
#include <string>

namespace kxl {

class Bstr {
 public:
  Bstr() = default;
  explicit Bstr(const std::string& s) : s_(ComBstrFromAnsi(s.c_str())) {}
  explicit Bstr(const std::wstring& s) : s_(SysAllocString(s.c_str())) {}
  ~Bstr() { SysFreeString(s_); }
  Bstr(const Bstr&) = delete;
  Bstr& operator=(const Bstr&) = delete;
  operator BSTR() const { return s_; }  // NOLINT
  BSTR* out() {
    SysFreeString(s_);
    s_ = nullptr;
    return &s_;
  }
  std::string str() const { return ComAnsiFromWide(s_); }
  std::wstring wstr() const { return s_ ? std::wstring(s_, SysStringLen(s_)) : std::wstring(); }

 private:
  BSTR s_ = nullptr;
};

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
