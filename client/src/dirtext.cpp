/*
 * Builds the texts sent to the directory and takes its answers apart again. Going out, text values
 * are escaped as they are appended, so a value cannot add a condition or an attribute. Coming
 * back, the Next functions cut one token after another from the front of the caller's string, so
 * calls must follow the order of the values in the text, and false marks its end. The hex and
 * fixed-width helpers serve binary values and character array fields.
 */
#include "dirtext.h"

#include "clientlog.h"

#include <server/valuetext.h>

#include <climits>
#include <cstdio>
#include <cstring>

namespace kxc {

void CAttrList::Add(std::initializer_list<const char*> names) {
  text_.clear();
  size_t i = 0, count = names.size();
  for (const char* name : names) {
    ++i;
    std::string n = name ? name : "";
    bool last = i == count;
    // The separating comma counts too: a 10-character name needs 11 places unless it is the last
    // of the call.
    size_t need = n.size() + (last ? 0 : 1);
    if (n.size() > kMaxName || text_.size() + need > kCapacity) {
      WriteClientLog(1, "CAttrList::Add - could not add attribute: %s to list", n.c_str());
      return;
    }
    text_ += n;
    if (!last) text_ += ',';
  }
}

CLdapFilter CLdapFilter::Join(int mode) {
  CLdapFilter f;
  f.text_ = mode == 1 ? "(|)" : "(&)";
  return f;
}

void CLdapFilter::Reset(const char* objectClass) {
  if (!objectClass) {
    text_.clear();
    return;
  }
  text_ = std::string("(&(objectclass=") + objectClass + "))";
}

// Keeps the closing parenthesis last: inserting (a=1) into (&(objectclass=X)) gives
// (&(objectclass=X)(a=1)). An empty filter takes the piece as its whole text, so a filter for
// several conditions has to start from a class or from Join.
void CLdapFilter::Insert(const std::string& piece) {
  if (text_.empty()) {
    text_ = piece;
    return;
  }
  text_.insert(text_.size() - 1, piece);
}

static std::string Shape(const char* attribute, const std::string& value, int op) {
  std::string a = attribute ? attribute : "";
  switch (op) {
    case kEq: return "(" + a + "=" + value + ")";
    case kNe: return "(!(" + a + "=" + value + "))";
    case kGe: return "(" + a + ">=" + value + ")";
    case kLe: return "(" + a + "<=" + value + ")";
    case kNotGe: return "(!(" + a + ">=" + value + "))";
    case kNotLe: return "(!(" + a + "<=" + value + "))";
    default: return "(" + a + "=" + value + ")";
  }
}

void CLdapFilter::AddCondition(const char* attribute, int32_t value, int op) {
  Insert(Shape(attribute, std::to_string(value), op));
}

void CLdapFilter::AddTextCondition(const char* attribute, const std::string& value, int op) {
  Insert(Shape(attribute, wendrel::EscapeFilterValue(value), op));
}

void CLdapFilter::AddFilter(const CLdapFilter& other) { Insert(other.text_); }

void AppendAttrValue(std::string& out, const char* name, const std::string& value, bool last) {
  out += name;
  out += kValueSep;
  out += wendrel::EscapeValue(value);
  if (!last) out += kAttribSep;
}

void AppendAttrValue(std::string& out, const char* name, int32_t value, bool last) {
  AppendAttrValue(out, name, std::to_string(value), last);
}

void AppendTimeValue(std::string& out, const char* name, time_t value, bool last) {
  AppendAttrValue(out, name, std::to_string(static_cast<long long>(value)), last);
}

// Looks for the separator before undoing the escapes, so an escaped one inside a value does not
// split it. Without a separator the rest of the text is the token.
static bool Token(std::string& text, std::string& token, const char* sep) {
  if (text.empty()) return false;
  size_t at = text.find(sep);
  if (at == std::string::npos) {
    token = wendrel::UnescapeValue(text);
    text.clear();
  } else {
    token = wendrel::UnescapeValue(text.substr(0, at));
    text.erase(0, at + std::strlen(sep));
  }
  return true;
}

int32_t LeadingInt(const std::string& s) {
  size_t i = 0;
  while (i < s.size() && (s[i] == ' ' || s[i] == '\t')) ++i;
  bool neg = false;
  if (i < s.size() && (s[i] == '+' || s[i] == '-')) neg = s[i++] == '-';
  long long v = 0;
  for (; i < s.size() && s[i] >= '0' && s[i] <= '9'; ++i) {
    v = v * 10 + (s[i] - '0');
    // Held at one above INT_MAX so that -2147483648 still comes out exact, while +2147483648 is
    // lowered to 2147483647 below. Long digit runs cannot overflow v.
    if (v > static_cast<long long>(INT_MAX) + 1) v = static_cast<long long>(INT_MAX) + 1;
  }
  if (neg) v = -v;
  if (v > INT_MAX) v = INT_MAX;
  if (v < INT_MIN) v = INT_MIN;
  return static_cast<int32_t>(v);
}

bool NextValue(std::string& text, std::string& value, const char* sep) {
  std::string t;
  if (!Token(text, t, sep)) return false;
  value = t;
  return true;
}

bool NextValue(std::string& text, int32_t& value, const char* sep) {
  std::string t;
  if (!Token(text, t, sep)) return false;
  value = LeadingInt(t);
  return true;
}

bool NextTimeValue(std::string& text, time_t& value, const char* sep) {
  std::string t;
  if (!Token(text, t, sep)) return false;
  // Seconds since 1970: the same leading-number rule, wider.
  size_t i = 0;
  while (i < t.size() && (t[i] == ' ' || t[i] == '\t')) ++i;
  bool neg = false;
  if (i < t.size() && (t[i] == '+' || t[i] == '-')) neg = t[i++] == '-';
  long long v = 0;
  // No digit is taken once v reaches 100000000000, so v stays below 10^12 and cannot overflow.
  for (; i < t.size() && t[i] >= '0' && t[i] <= '9'; ++i)
    if (v < 100000000000LL) v = v * 10 + (t[i] - '0');
  value = static_cast<time_t>(neg ? -v : v);
  return true;
}

bool NextValue(std::string& text, char* buffer, size_t n, const char* sep) {
  std::string t;
  if (!Token(text, t, sep)) return false;
  if (n == 0) return true;
  // A token of n or more bytes fills the buffer and leaves no zero at its end.
  size_t k = t.size() < n ? t.size() : n;
  std::memcpy(buffer, t.data(), k);
  std::memset(buffer + k, 0, n - k);
  return true;
}

bool NextMultiValue(std::string& text, std::string& value) {
  // Cleared first, so the end of the text leaves an empty value, not the previous one.
  value.clear();
  return NextValue(text, value, kMultiSep);
}

size_t HexEncode(const unsigned char* bytes, char* out, size_t n) {
  static const char digits[] = "0123456789ABCDEF";
  for (size_t i = 0; i < n; ++i) {
    out[2 * i] = digits[bytes[i] >> 4];
    out[2 * i + 1] = digits[bytes[i] & 15];
  }
  out[2 * n] = 0;
  return 2 * n;
}

std::string HexEncode(const unsigned char* bytes, size_t n) {
  // One character more than the digits, for the zero the other overload writes; the resize then
  // drops it.
  std::string s(2 * n + 1, '\0');
  HexEncode(bytes, s.data(), n);
  s.resize(2 * n);
  return s;
}

static int HexDigit(unsigned char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

int HexDecode(const char* text, unsigned char* out, size_t n) {
  size_t len = std::strlen(text);
  size_t j = 0;
  out[0] = 0;
  if (n == 0) return 0;
  for (size_t i = 0; i < n; i += 2) {
    int hi = i < len ? HexDigit(static_cast<unsigned char>(text[i])) : -1;
    int lo = i + 1 < len ? HexDigit(static_cast<unsigned char>(text[i + 1])) : -1;
    // A text shorter than n ends here too, as positions past len count as bad digits.
    if (hi < 0 || lo < 0) return 0;
    out[j++] = static_cast<unsigned char>(hi * 16 + lo);
  }
  out[j] = 0;
  return 1;
}

void CopyField(char* field, size_t width, const std::string& text) {
  // With width 0, width - 1 would wrap to a huge size and the copy would overrun.
  if (width == 0) return;
  size_t k = text.size() < width - 1 ? text.size() : width - 1;
  std::memcpy(field, text.data(), k);
  std::memset(field + k, 0, width - k);
}

}  // namespace kxc
