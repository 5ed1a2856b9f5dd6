// A BSTR that frees itself.
#pragma once
#include <com/com.h>

#include <string>

class ComBstr {
 public:
  ComBstr() = default;
  // Narrow text is Windows-1252; null gives an empty string.
  explicit ComBstr(const char* narrow) : s_(ComBstrFromAnsi(narrow ? narrow : "")) {}
  explicit ComBstr(const std::string& narrow) : ComBstr(narrow.c_str()) {}
  explicit ComBstr(const std::wstring& wide) : s_(SysAllocString(wide.c_str())) {}
  ~ComBstr() { SysFreeString(s_); }
  ComBstr(const ComBstr&) = delete;
  ComBstr& operator=(const ComBstr&) = delete;
  operator BSTR() const { return s_; }  // NOLINT
  // Frees the string held and hands out its place for a callee to fill.
  BSTR* out() {
    SysFreeString(s_);
    s_ = nullptr;
    return &s_;
  }
  bool null() const { return s_ == nullptr; }
  std::string str() const { return ComAnsiFromWide(s_); }
  std::wstring wstr() const { return s_ ? std::wstring(s_, SysStringLen(s_)) : std::wstring(); }

 private:
  BSTR s_ = nullptr;
};
