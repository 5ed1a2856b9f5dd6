// CString of the framework: an 8-bit (Windows-1252) text value. It lives in
// namespace mfc, so that it never meets the foundation's CString of the same
// name; <mfc/afx.h> brings it into the global namespace for the libraries
// written on the framework.
#pragma once
#include <windows.h>

#include <cstdarg>
#include <string>
#include <string_view>

namespace mfc {

class CString {
 public:
  CString() = default;
  CString(const CString&) = default;
  CString(CString&&) noexcept = default;
  CString(const char* s) : s_(s ? s : "") {}  // NOLINT: converts as the framework's does
  CString(const char* s, int n) : s_(s ? std::string(s, size_t(n < 0 ? 0 : n)) : std::string()) {}
  CString(char c, int repeat = 1) : s_(size_t(repeat < 0 ? 0 : repeat), c) {}
  CString(std::string_view s) : s_(s) {}  // NOLINT
  CString& operator=(const CString&) = default;
  CString& operator=(CString&&) noexcept = default;
  CString& operator=(const char* s) {
    s_ = s ? s : "";
    return *this;
  }
  CString& operator=(char c) {
    s_.assign(1, c);
    return *this;
  }

  int GetLength() const { return int(s_.size()); }
  bool IsEmpty() const { return s_.empty(); }
  void Empty() { s_.clear(); }
  char GetAt(int i) const { return s_.at(size_t(i)); }
  void SetAt(int i, char c) { s_.at(size_t(i)) = c; }
  char operator[](int i) const { return GetAt(i); }
  operator LPCSTR() const { return s_.c_str(); }  // NOLINT
  LPCSTR GetString() const { return s_.c_str(); }
  const std::string& str() const { return s_; }

  CString& operator+=(const CString& o) {
    s_ += o.s_;
    return *this;
  }
  CString& operator+=(const char* o) {
    if (o) s_ += o;
    return *this;
  }
  CString& operator+=(char c) {
    s_ += c;
    return *this;
  }
  friend CString operator+(const CString& a, const CString& b) { return CString(a.s_ + b.s_); }
  friend CString operator+(const CString& a, const char* b) { return CString(a.s_ + (b ? b : "")); }
  friend CString operator+(const char* a, const CString& b) { return CString((a ? a : "") + b.s_); }
  friend CString operator+(const CString& a, char b) { return CString(a.s_ + b); }
  friend bool operator==(const CString& a, const CString& b) { return a.s_ == b.s_; }
  friend bool operator==(const CString& a, const char* b) { return a.s_ == (b ? b : ""); }
  friend bool operator!=(const CString& a, const CString& b) { return a.s_ != b.s_; }
  friend bool operator!=(const CString& a, const char* b) { return !(a == b); }
  friend bool operator<(const CString& a, const CString& b) { return a.s_ < b.s_; }

  // Byte-wise comparison (<0, 0, >0); CompareNoCase folds ASCII letters.
  int Compare(const char* o) const;
  int CompareNoCase(const char* o) const;

  CString Mid(int first) const;
  CString Mid(int first, int count) const;
  CString Left(int count) const;
  CString Right(int count) const;
  // -1 when not found.
  int Find(char c, int start = 0) const;
  int Find(const char* sub, int start = 0) const;
  int ReverseFind(char c) const;
  int FindOneOf(const char* set) const;
  CString& MakeUpper();
  CString& MakeLower();
  CString& TrimLeft();
  CString& TrimRight();
  CString& Trim();
  CString& TrimLeft(const char* set);
  CString& TrimRight(const char* set);
  int Replace(const char* from, const char* to);
  int Replace(char from, char to);
  int Remove(char c);
  int Insert(int at, const char* s);
  int Delete(int at, int count = 1);

  // printf formatting with numbers in the C locale.
  void Format(const char* fmt, ...);
  void FormatV(const char* fmt, va_list ap);
  void AppendFormat(const char* fmt, ...);
  // A string of the resource chain (see AfxFindResourceHandle); false and an
  // empty text when none has that id.
  BOOL LoadString(UINT id);

  // Direct access to at least n characters (plus a terminator); the text is
  // then set by ReleaseBuffer (n < 0: up to the first zero).
  char* GetBuffer(int n = 0);
  char* GetBufferSetLength(int n);
  void ReleaseBuffer(int n = -1);

 private:
  std::string s_;
};

// Formats into a std::string with numbers in the C locale.
std::string FormatCLocale(const char* fmt, va_list ap);

}  // namespace mfc
