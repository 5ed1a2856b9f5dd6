/*
 * Converts numbers to and from text with std::from_chars and std::to_chars, which ignore the
 * locale. The integer readers take off the sign and hex prefix themselves and convert the
 * magnitude as unsigned, then check it against the signed range. The floating readers work in two
 * steps: FloatExtent finds how far the number reaches and FloatValue converts exactly that
 * stretch. The Parse functions leave `out` untouched on failure, while the Scan functions zero it
 * first.
 */
#include <corvala/cnum.h>

#include <cctype>
#include <charconv>
#include <cmath>
#include <limits>
#include <system_error>

namespace cnum {

namespace {

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f'; }

// The extent of a decimal or scientific number at the front of `t` (sign
// included), or 0. from_chars does not take a leading '+'.
std::size_t FloatExtent(std::string_view t) {
  std::size_t i = 0, n = t.size();
  if (i < n && (t[i] == '+' || t[i] == '-')) ++i;
  std::size_t digits = 0;
  while (i < n && t[i] >= '0' && t[i] <= '9') { ++i; ++digits; }
  if (i < n && t[i] == '.') {
    ++i;
    while (i < n && t[i] >= '0' && t[i] <= '9') { ++i; ++digits; }
  }
  // One digit on either side of the point is enough, so "5." and ".5" count, while "-", "." and
  // "inf" give 0.
  if (digits == 0) return 0;
  if (i < n && (t[i] == 'e' || t[i] == 'E')) {
    std::size_t j = i + 1;
    if (j < n && (t[j] == '+' || t[j] == '-')) ++j;
    std::size_t e = j;
    while (j < n && t[j] >= '0' && t[j] <= '9') ++j;
    // The exponent is taken only when it has digits: "2e+x" gives 1 and leaves "e+x" as trailing
    // text.
    if (j > e) i = j;
  }
  return i;
}

// Parses exactly the number in t[0, len) (as found by FloatExtent).
bool FloatValue(std::string_view t, double& out) {
  std::string_view s = t;
  bool neg = false;
  // The sign is put back at the end, so "-0" gives negative zero.
  if (!s.empty() && (s[0] == '+' || s[0] == '-')) {
    neg = s[0] == '-';
    s.remove_prefix(1);
  }
  double v = 0;
  auto r = std::from_chars(s.data(), s.data() + s.size(), v, std::chars_format::general);
  // from_chars also moves ptr past a number that is out of range, so this check holds for that
  // case too.
  if (r.ptr != s.data() + s.size()) return false;
  if (r.ec == std::errc::result_out_of_range) {
    // from_chars leaves v alone; take the limit strtod would give: zero
    // for a negative exponent or a zero integer part, else infinity.
    std::size_t e = s.find_first_of("eE");
    // "1e-400" becomes 0 and "1e400" infinity. Without an exponent, a long "0.00...01" has a zero
    // integer part and becomes 0, while a very long row of digits becomes infinity.
    bool tiny;
    if (e != std::string_view::npos) {
      tiny = e + 1 < s.size() && s[e + 1] == '-';
    } else {
      std::string_view whole = s.substr(0, s.find('.'));
      tiny = whole.find_first_not_of('0') == std::string_view::npos;
    }
    v = tiny ? 0.0 : std::numeric_limits<double>::infinity();
  } else if (r.ec != std::errc()) {
    return false;
  }
  out = neg ? -v : v;
  return true;
}

std::string_view StripHexPrefix(std::string_view s, int base) {
  // Something must follow the prefix: a bare "0x" is kept whole, and the parsers then refuse it at
  // the 'x'.
  if (base == 16 && s.size() > 2 && s[0] == '0' && (s[1] == 'x' || s[1] == 'X')) s.remove_prefix(2);
  return s;
}

}  // namespace

bool ParseInt(std::string_view text, long long& out, int base) {
  std::string_view s = text;
  bool neg = false;
  if (!s.empty() && (s[0] == '+' || s[0] == '-')) {
    neg = s[0] == '-';
    s.remove_prefix(1);
  }
  s = StripHexPrefix(s, base);
  // Refuses a second sign, as in "+-5" or "0x-5".
  if (s.empty() || s[0] == '-' || s[0] == '+') return false;
  unsigned long long mag = 0;
  auto r = std::from_chars(s.data(), s.data() + s.size(), mag, base);
  if (r.ec != std::errc() || r.ptr != s.data() + s.size()) return false;
  constexpr unsigned long long kMax = static_cast<unsigned long long>(std::numeric_limits<long long>::max());
  if (neg) {
    if (mag > kMax + 1) return false;
    // The lowest value has the magnitude 9223372036854775808, one more than a long long can hold,
    // so it cannot be made by negating and is set directly.
    out = mag == kMax + 1 ? std::numeric_limits<long long>::min() : -static_cast<long long>(mag);
  } else {
    if (mag > kMax) return false;
    out = static_cast<long long>(mag);
  }
  return true;
}

bool ParseUInt(std::string_view text, unsigned long long& out, int base) {
  std::string_view s = text;
  if (!s.empty() && s[0] == '+') s.remove_prefix(1);
  s = StripHexPrefix(s, base);
  if (s.empty() || s[0] == '-' || s[0] == '+') return false;
  unsigned long long v = 0;
  auto r = std::from_chars(s.data(), s.data() + s.size(), v, base);
  if (r.ec != std::errc() || r.ptr != s.data() + s.size()) return false;
  out = v;
  return true;
}

bool ParseDouble(std::string_view text, double& out) {
  std::size_t n = FloatExtent(text);
  if (n == 0 || n != text.size()) return false;
  double v = 0;
  // FloatValue turns "1e400" into infinity, which is refused here; "1e-400" is accepted as 0.
  if (!FloatValue(text, v) || !std::isfinite(v)) return false;
  out = v;
  return true;
}

std::size_t ScanInt(std::string_view text, long long& out, int base, bool* overflow) {
  out = 0;
  if (overflow) *overflow = false;
  std::size_t i = 0;
  while (i < text.size() && IsBlank(text[i])) ++i;
  bool neg = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) neg = text[i++] == '-';
  // The prefix is skipped only when a hex digit follows it: "0xg" reads as 0 with one character
  // used.
  if (base == 16 && i + 2 < text.size() && text[i] == '0' && (text[i + 1] == 'x' || text[i + 1] == 'X') &&
      std::isxdigit(static_cast<unsigned char>(text[i + 2])))
    i += 2;
  unsigned long long mag = 0;
  const char* first = text.data() + i;
  auto r = std::from_chars(first, text.data() + text.size(), mag, base);
  // No digits means nothing was used, even after blanks or a sign: "  -" returns 0.
  if (r.ptr == first) return 0;
  constexpr unsigned long long kMax = static_cast<unsigned long long>(std::numeric_limits<long long>::max());
  // On overflow from_chars still passes over all the digits, so the returned count covers the
  // whole number: twenty nines return 20 with `out` clamped.
  bool over = r.ec == std::errc::result_out_of_range || mag > kMax + (neg ? 1 : 0);
  if (over) {
    out = neg ? std::numeric_limits<long long>::min() : std::numeric_limits<long long>::max();
    if (overflow) *overflow = true;
  } else {
    out = neg ? (mag == kMax + 1 ? std::numeric_limits<long long>::min() : -static_cast<long long>(mag))
              : static_cast<long long>(mag);
  }
  return static_cast<std::size_t>(r.ptr - text.data());
}

std::size_t ScanDouble(std::string_view text, double& out) {
  out = 0;
  std::size_t i = 0;
  while (i < text.size() && IsBlank(text[i])) ++i;
  std::size_t n = FloatExtent(text.substr(i));
  if (n == 0) return 0;
  double v = 0;
  if (!FloatValue(text.substr(i, n), v)) return 0;
  out = v;
  // The count includes the skipped blanks: "  1.5mm" returns 5.
  return i + n;
}

std::string FormatInt(long long v) {
  char buf[24];
  auto r = std::to_chars(buf, buf + sizeof buf, v);
  return std::string(buf, r.ptr);
}

std::string FormatUInt(unsigned long long v, int base, bool upper) {
  // Base 2 is the longest case, with 64 digits.
  char buf[72];
  auto r = std::to_chars(buf, buf + sizeof buf, v, base);
  std::string s(buf, r.ptr);
  if (upper)
    for (char& c : s)
      if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
  return s;
}

namespace {
// Calls `format` with a buffer of 64, 256, 1024 and so on until the text fits. 1e300 with six
// decimals takes 308 characters, so it succeeds on the third try.
template <class F>
std::string Grow(F format) {
  std::string s(64, '\0');
  for (;;) {
    auto r = format(s.data(), s.data() + s.size());
    if (r.ec == std::errc()) {
      s.resize(static_cast<std::size_t>(r.ptr - s.data()));
      return s;
    }
    s.resize(s.size() * 4);
  }
}
// These texts do not read back: ParseDouble refuses them.
std::string NonFinite(double v) {
  if (std::isnan(v)) return std::signbit(v) ? "-nan" : "nan";
  return v < 0 ? "-inf" : "inf";
}
}  // namespace

std::string FormatFixed(double v, int precision) {
  if (!std::isfinite(v)) return NonFinite(v);
  // As in printf, a negative precision counts as not given.
  if (precision < 0) precision = 6;
  return Grow([&](char* a, char* b) { return std::to_chars(a, b, v, std::chars_format::fixed, precision); });
}

std::string FormatShortest(double v) {
  if (!std::isfinite(v)) return NonFinite(v);
  return Grow([&](char* a, char* b) { return std::to_chars(a, b, v); });
}

std::string FormatGeneral(double v, int precision) {
  if (!std::isfinite(v)) return NonFinite(v);
  if (precision < 0) precision = 6;
  // printf's %g treats precision 0 as 1.
  if (precision == 0) precision = 1;
  return Grow([&](char* a, char* b) { return std::to_chars(a, b, v, std::chars_format::general, precision); });
}

}  // namespace cnum
