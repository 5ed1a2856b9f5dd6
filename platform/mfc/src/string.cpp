// The framework's CString.
#include <mfc/afx.h>

#include <algorithm>
#include <clocale>
#include <cstdio>
#include <cstring>
#include <locale.h>
#include <vector>

namespace mfc {

namespace {
// Folds ASCII letters only, whatever the locale; other bytes pass through unchanged.
char Lower(char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; }
char Upper(char c) { return c >= 'a' && c <= 'z' ? char(c - 'a' + 'A') : c; }
bool Blank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f'; }

// The C locale for formatting, made once.
locale_t CLocale() {
  static locale_t c = newlocale(LC_ALL_MASK, "C", locale_t(0));
  return c;
}
}  // namespace

std::string FormatCLocale(const char* fmt, va_list ap) {
  if (!fmt) return {};
  // uselocale affects the calling thread only. The C locale makes a decimal point come out as "."
  // under any user setting, and the old locale must be put back before returning.
  locale_t old = uselocale(CLocale());
  // A va_list can be read only once, so each formatting pass works on its own copy and leaves ap
  // untouched.
  va_list ap2;
  va_copy(ap2, ap);
  char small[256];
  int n = std::vsnprintf(small, sizeof small, fmt, ap2);
  va_end(ap2);
  std::string out;
  if (n < 0) {
    out.clear();
  } else if (size_t(n) < sizeof small) {
    // n leaves out the terminator: 255 characters still fit in the 256 bytes, while 256 need the
    // second pass with a buffer of 257.
    out.assign(small, size_t(n));
  } else {
    std::vector<char> big(size_t(n) + 1);
    va_list ap3;
    va_copy(ap3, ap);
    std::vsnprintf(big.data(), big.size(), fmt, ap3);
    va_end(ap3);
    out.assign(big.data(), size_t(n));
  }
  uselocale(old);
  return out;
}

// A null argument compares as an empty string.
int CString::Compare(const char* o) const { return std::strcmp(s_.c_str(), o ? o : ""); }

int CString::CompareNoCase(const char* o) const {
  const char* a = s_.c_str();
  const char* b = o ? o : "";
  for (;; ++a, ++b) {
    // Compared as unsigned, so bytes above 0x7F sort after ASCII even where char is signed.
    unsigned char x = static_cast<unsigned char>(Lower(*a)), y = static_cast<unsigned char>(Lower(*b));
    if (x != y) return x < y ? -1 : 1;
    if (!x) return 0;
  }
}

CString CString::Mid(int first) const { return Mid(first, GetLength()); }
// Out-of-range arguments are clamped, not refused. A negative first becomes 0 without shortening
// count: Mid(-2, 3) of "abcdef" gives "abc". A count that is too long stops at the end.
CString CString::Mid(int first, int count) const {
  if (first < 0) first = 0;
  if (count < 0) count = 0;
  if (first >= GetLength()) return CString();
  return CString(s_.substr(size_t(first), size_t(count)));
}
CString CString::Left(int count) const { return Mid(0, count); }
// Asking for the whole length or more returns a full copy, and zero or less an empty string.
CString CString::Right(int count) const {
  if (count <= 0) return CString();
  if (count >= GetLength()) return *this;
  return CString(s_.substr(s_.size() - size_t(count)));
}

int CString::Find(char c, int start) const {
  if (start < 0 || start > GetLength()) return -1;
  size_t p = s_.find(c, size_t(start));
  return p == std::string::npos ? -1 : int(p);
}
// start may equal the length; only an empty sub is found there.
int CString::Find(const char* sub, int start) const {
  if (!sub || start < 0 || start > GetLength()) return -1;
  size_t p = s_.find(sub, size_t(start));
  return p == std::string::npos ? -1 : int(p);
}
int CString::ReverseFind(char c) const {
  size_t p = s_.rfind(c);
  return p == std::string::npos ? -1 : int(p);
}
int CString::FindOneOf(const char* set) const {
  if (!set) return -1;
  size_t p = s_.find_first_of(set);
  return p == std::string::npos ? -1 : int(p);
}

CString& CString::MakeUpper() {
  for (char& c : s_) c = Upper(c);
  return *this;
}
CString& CString::MakeLower() {
  for (char& c : s_) c = Lower(c);
  return *this;
}
CString& CString::TrimLeft() {
  size_t i = 0;
  while (i < s_.size() && Blank(s_[i])) ++i;
  s_.erase(0, i);
  return *this;
}
CString& CString::TrimRight() {
  while (!s_.empty() && Blank(s_.back())) s_.pop_back();
  return *this;
}
CString& CString::Trim() { return TrimRight().TrimLeft(); }
CString& CString::TrimLeft(const char* set) {
  // If every character is in the set, the search returns npos, and min turns that into the full
  // size, so the string becomes empty.
  if (set) s_.erase(0, std::min(s_.size(), s_.find_first_not_of(set)));
  return *this;
}
CString& CString::TrimRight(const char* set) {
  if (!set) return *this;
  size_t p = s_.find_last_not_of(set);
  // Keeps everything up to the last character outside the set: for "ab--" and "-", p is 1 and
  // erasing starts at 2.
  s_.erase(p == std::string::npos ? 0 : p + 1);
  return *this;
}

int CString::Replace(const char* from, const char* to) {
  // An empty search text would match at every position, so it is turned away.
  if (!from || !*from) return 0;
  // Copied, because both arguments may point into this string, which the loop changes.
  std::string f = from, t = to ? to : "";
  int n = 0;
  // The search resumes behind the inserted text, so a replacement that contains from is not
  // replaced again: "a" to "aa" in "aba" gives "aabaa" and returns 2.
  for (size_t p = s_.find(f); p != std::string::npos; p = s_.find(f, p + t.size())) {
    s_.replace(p, f.size(), t);
    ++n;
  }
  return n;
}
int CString::Replace(char from, char to) {
  int n = 0;
  for (char& c : s_)
    if (c == from) {
      c = to;
      ++n;
    }
  return n;
}
int CString::Remove(char c) {
  size_t before = s_.size();
  s_.erase(std::remove(s_.begin(), s_.end(), c), s_.end());
  return int(before - s_.size());
}
// Positions outside the string are moved to the nearest end. Returns the new length, also when s
// is null and nothing is inserted.
int CString::Insert(int at, const char* s) {
  if (at < 0) at = 0;
  if (at > GetLength()) at = GetLength();
  if (s) s_.insert(size_t(at), s);
  return GetLength();
}
// A position outside the string deletes nothing, and a count that is too long stops at the end.
// Returns the length afterwards.
int CString::Delete(int at, int count) {
  if (at >= 0 && at < GetLength() && count > 0) s_.erase(size_t(at), size_t(count));
  return GetLength();
}

void CString::Format(const char* fmt, ...) {
  va_list ap;
  va_start(ap, fmt);
  // The result is complete before s_ changes, so the string's own text may be one of the
  // arguments.
  s_ = FormatCLocale(fmt, ap);
  va_end(ap);
}
void CString::FormatV(const char* fmt, va_list ap) { s_ = FormatCLocale(fmt, ap); }
void CString::AppendFormat(const char* fmt, ...) {
  va_list ap;
  va_start(ap, fmt);
  s_ += FormatCLocale(fmt, ap);
  va_end(ap);
}

BOOL CString::LoadString(UINT id) {
  HINSTANCE h = AfxFindStringResourceHandle(id);
  LPCSTR text = nullptr;
  // A size of 0 yields a pointer into the resource itself. That text need not end in a zero, so it
  // is copied by its length n. An empty resource string gives FALSE, the same as a missing one.
  int n = ::LoadStringA(h, id, reinterpret_cast<LPSTR>(&text), 0);
  if (n <= 0 || !text) {
    s_.clear();
    return FALSE;
  }
  s_.assign(text, size_t(n));
  return TRUE;
}

// Grows to n characters filled with zeros and never shrinks. The pointer lasts only until the
// string next changes, and ReleaseBuffer must follow to set the real length.
char* CString::GetBuffer(int n) {
  if (n > GetLength()) s_.resize(size_t(n));
  return s_.data();
}
char* CString::GetBufferSetLength(int n) {
  s_.resize(size_t(n < 0 ? 0 : n));
  return s_.data();
}
// A negative or too large n cuts at the first zero byte. After GetBuffer(10) on an empty string
// and writing "abc", ReleaseBuffer(-1) leaves a length of 3.
void CString::ReleaseBuffer(int n) {
  if (n < 0 || size_t(n) > s_.size())
    s_.resize(std::strlen(s_.c_str()));
  else
    s_.resize(size_t(n));
}

}  // namespace mfc
