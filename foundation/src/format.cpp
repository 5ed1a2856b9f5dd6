// CString::Format and CString::FormatMessage.
//
// The length of a printf-style result is estimated from the format and the
// arguments before anything is written; the string takes a buffer of that
// length and each item is then formatted into what is left of it. Output
// that would not fit is refused (the string ends up empty) instead of
// overrunning the buffer. Arguments are taken with the 32-bit Windows sizes:
// "l" integers are 32 bits, "h" integers 16 bits.
#include <algorithm>
#include <charconv>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include <kx/cstring.h>
#include <kx/kxassert.h>

#include <corvala/cnum.h>

namespace {

// The size letter before a conversion: 'h' gives Ansi, 'l' gives Wide. For text it picks the
// character width; for integers Ansi means 16 bits and Wide changes nothing.
enum class Mod { None, Ansi, Wide };

// One piece of the parsed format: a literal character, or a conversion whose argument is already
// fetched. Parse fills it and Emit prints from it, so Emit needs no va_list.
struct Item {
  bool literal = false;
  char ch = 0;             // literal character
  std::string flags;       // '-', '+', '0', ' ', '#'
  // Negative when a '*' argument was negative, which asks for left alignment.
  int width = 0;
  // Tells "%.0f" (no decimals) from "%f" (six).
  bool hasPrecision = false;
  int precision = 0;
  Mod mod = Mod::None;
  bool shortInt = false;   // 'h' with an integer
  char type = 0;
  // the argument
  long long i = 0;
  unsigned long long u = 0;
  double d = 0;
  // Printed by 'p'; for 'n' it is the address that receives the count.
  const void* p = nullptr;
  // A copy, so an argument that points into the string being formatted survives GetBuffer.
  std::string text;        // 's' and 'c' items, already 8-bit
};

std::string WideToAnsi(const wchar_t* psz) {
  std::string out;
  if (psz == nullptr) return out;
  // Length -1 makes the count include the terminating zero: L"ab" yields 3, and the strlen resize
  // below brings the text back to 2.
  int n = WideCharToMultiByte(CP_ACP, 0, psz, -1, nullptr, 0, nullptr, nullptr);
  if (n <= 0) return out;
  out.resize(static_cast<size_t>(n));
  WideCharToMultiByte(CP_ACP, 0, psz, -1, out.data(), n, nullptr, nullptr);
  out.resize(strlen(out.c_str()));
  return out;
}

// Walks the format once: takes every argument and returns the estimated
// length, or -1 when the format or an argument cannot be formatted.
long long Parse(const char* fmt, va_list args, std::vector<Item>& items) {
  long long total = 0;
  for (const char* p = fmt; *p != '\0'; ++p) {
    // For "%%" p moves to the second '%', which is stored as the literal; for a conversion p now
    // stands just past the '%'.
    if (*p != '%' || *++p == '%') {
      Item lit;
      lit.literal = true;
      lit.ch = *p;
      items.push_back(lit);
      total += 1;
      continue;
    }
    if (*p == '\0') return -1;  // a lone '%' at the end
    Item it;
    long long itemLen = 0;
    bool widthFromArg = false;
    for (; *p != '\0'; ++p) {
      if (*p == '#') {
        total += 2;
        it.flags += '#';
      } else if (*p == '*') {
        it.width = va_arg(args, int);
        widthFromArg = true;
      } else if (*p == '-' || *p == '+' || *p == '0' || *p == ' ') {
        it.flags += *p;
      } else {
        break;
      }
    }
    // A leading '0' was already taken as a flag, so "%05d" has flag '0' and width 5. Digits after
    // '*' are not read and end up as an unknown type.
    if (!widthFromArg) {
      long long w = 0;
      while (*p >= '0' && *p <= '9') {
        w = w * 10 + (*p++ - '0');
        // Checked after each digit, so w cannot overflow and the cast to int loses nothing.
        if (w > INT_MAX) return -1;
      }
      it.width = static_cast<int>(w);
    }
    if (*p == '.') {
      ++p;
      it.hasPrecision = true;
      if (*p == '*') {
        it.precision = va_arg(args, int);
        ++p;
      } else {
        long long pr = 0;
        while (*p >= '0' && *p <= '9') {
          pr = pr * 10 + (*p++ - '0');
          if (pr > INT_MAX) return -1;
        }
        it.precision = static_cast<int>(pr);
      }
    }
    // At most one size letter is consumed, so "%lld" reaches the type switch with 'l' and is
    // refused. 'F', 'N' and 'L' are skipped without effect.
    switch (*p) {
      case 'h':
        it.mod = Mod::Ansi;
        ++p;
        break;
      case 'l':
        it.mod = Mod::Wide;
        ++p;
        break;
      case 'F':
      case 'N':
      case 'L':
        ++p;
        break;
      default:
        break;
    }
    // A format that ends here, such as "%5", gives type 0; the default case then returns before
    // the loop can step past the terminator.
    it.type = *p;
    // The estimate's width and precision (an absent precision counts 0).
    long long width = it.width;
    long long precision = it.hasPrecision ? it.precision : 0;
    switch (it.type) {
      case 'c':
      case 'C': {
        // "%C" and "%lc" take a wide character, "%c" and "%hC" an 8-bit one. The string types
        // below follow the same rule.
        bool wide = (it.type == 'C' && it.mod != Mod::Ansi) || it.mod == Mod::Wide;
        if (wide) {
          wchar_t w[2] = {static_cast<wchar_t>(va_arg(args, unsigned int)), 0};
          it.text = WideToAnsi(w);
          if (it.text.empty()) it.text = "?";
        } else {
          it.text.assign(1, static_cast<char>(va_arg(args, int)));
        }
        itemLen = 2;
        break;
      }
      case 's':
      case 'S': {
        bool wide = (it.type == 'S' && it.mod != Mod::Ansi) || it.mod == Mod::Wide;
        if (wide) {
          const wchar_t* w = va_arg(args, const wchar_t*);
          if (w == nullptr) return -1;
          it.text = WideToAnsi(w);
        } else {
          const char* s = va_arg(args, const char*);
          if (s == nullptr) return -1;
          it.text = s;
        }
        itemLen = it.text.empty() ? 1 : static_cast<long long>(it.text.size());
        break;
      }
      case 'd':
      case 'i':
        it.shortInt = it.mod == Mod::Ansi;
        it.i = va_arg(args, int);
        itemLen = 32;
        break;
      case 'o':
      case 'u':
      case 'x':
      case 'X':
        it.shortInt = it.mod == Mod::Ansi;
        it.u = va_arg(args, unsigned int);
        itemLen = 32;
        break;
      case 'p':
        it.p = va_arg(args, const void*);
        itemLen = 32;
        break;
      case 'e':
      case 'f':
      case 'g':
      case 'G':
        it.d = va_arg(args, double);
        // A fixed guess, not a bound: a long "%f" result can exceed it, and Emit refuses it unless
        // enough room is left.
        itemLen = 128;
        break;
      case 'n':
        it.p = va_arg(args, void*);
        itemLen = 0;
        break;
      default:
        KX_ASSERT(!"unknown format type");
        return -1;
    }
    // For text, width raises the length and precision then caps it: "%.3s" with "abcdef" counts 3.
    // Numbers add both, so "%200.5d" counts 205 while "%5d" keeps 32.
    if (it.type == 'c' || it.type == 'C' || it.type == 's' || it.type == 'S') {
      if (itemLen < width) itemLen = width;
      if (precision != 0 && itemLen > precision) itemLen = precision;
    } else if (it.type != 'n') {
      if (itemLen < width + precision) itemLen = width + precision;
    }
    total += itemLen;
    if (total >= INT_MAX - 1) return -1;
    items.push_back(std::move(it));
  }
  return total;
}

// "%.*e" in the C locale: one digit, the point, `precision` digits, then
// the exponent with a sign and at least two digits.
std::string Scientific(double v, int precision) {
  // The 32 extra bytes cover sign, first digit, point and exponent. precision must not be
  // negative; a failed conversion gives an empty text.
  std::string buf(static_cast<size_t>(precision) + 32, '\0');
  auto r = std::to_chars(buf.data(), buf.data() + buf.size(), v, std::chars_format::scientific, precision);
  buf.resize(r.ec == std::errc() ? static_cast<size_t>(r.ptr - buf.data()) : 0);
  return buf;
}

// A real number as printf's e, f, g and G give it, in the C locale, with
// its flags and width.
std::string RealText(const Item& it, int precision, long long width) {
  bool alt = it.flags.find('#') != std::string::npos;
  bool left = it.width < 0 || it.flags.find('-') != std::string::npos;
  double v = it.d;
  std::string body;
  if (!std::isfinite(v)) {
    body = cnum::FormatFixed(v, 0);
  } else if (it.type == 'f') {
    body = cnum::FormatFixed(v, precision);
    if (alt && precision == 0) body += '.';
  } else if (it.type == 'e') {
    body = Scientific(v, precision);
    // '#' keeps a point even without decimals: "5e+00" becomes "5.e+00". The min gives a valid
    // position when the body is empty.
    if (alt && precision == 0) body.insert(std::min(body.find('e'), body.size()), ".");
  } else if (!alt) {
    body = cnum::FormatGeneral(v, precision);
  } else {
    // "#g" keeps the trailing zeros and the point.
    int p = precision == 0 ? 1 : precision;
    // The exponent is taken from the rounded text, since rounding can raise it: 9.9999996 with p =
    // 6 gives "1.00000e+01", so x is 1 and the fixed form gets 4 decimals, "10.0000".
    std::string e = Scientific(v, p - 1);
    long long x = 0;
    cnum::ScanInt(std::string_view(e).substr(e.find('e') + 1), x);
    if (x < p && x >= -4) {
      body = cnum::FormatFixed(v, static_cast<int>(p - 1 - x));
      // With x equal to p - 1 no decimals remain: 123456 with p = 6 becomes "123456.".
      if (body.find('.') == std::string::npos) body += '.';
    } else {
      body = e;
      if (p == 1) body.insert(e.find('e'), ".");
    }
  }
  if (it.type == 'G')
    for (char& c : body) c = static_cast<char>(c >= 'a' && c <= 'z' ? c - 32 : c);
  // The sign is split off so that zeros can go between it and the digits: -3.5 with "%08.2f" has
  // pad 3 and gives "-0003.50".
  std::string sign;
  if (!body.empty() && body[0] == '-') {
    sign = "-";
    body.erase(0, 1);
  } else if (it.flags.find('+') != std::string::npos) {
    sign = "+";
  } else if (it.flags.find(' ') != std::string::npos) {
    sign = " ";
  }
  long long pad = width - static_cast<long long>(sign.size() + body.size());
  if (pad <= 0) return sign + body;
  std::string fill(static_cast<size_t>(pad), ' ');
  // Tested before the zero fill, so '-' wins over '0'.
  if (left) return sign + body + fill;
  if (it.flags.find('0') != std::string::npos && std::isfinite(v))
    return sign + std::string(static_cast<size_t>(pad), '0') + body;
  return fill + sign + body;
}

// Formats one item into out (room for room characters and a zero); returns
// the characters written or -1 when they would not fit.
int Emit(const Item& it, char* out, int room, int written) {
  std::string conv = "%" + it.flags;
  if (it.width < 0) conv += '-';
  // long long, because negating INT_MIN overflows an int. The check against room also keeps the
  // width given to snprintf within int.
  long long width = it.width < 0 ? -static_cast<long long>(it.width) : it.width;
  if (width > room) return -1;
  if (width > 0) conv += std::to_string(width);
  // Precision means nothing to a character.
  bool usePrecision = it.hasPrecision && it.precision >= 0 && it.type != 'c' && it.type != 'C';
  if (usePrecision) conv += "." + std::to_string(it.precision);
  size_t size = static_cast<size_t>(room) + 1;
  int n = 0;
  switch (it.type) {
    case 'c':
    case 'C':
    case 's':
    case 'S':
      conv += 's';
      n = snprintf(out, size, conv.c_str(), it.text.c_str());
      break;
    case 'd':
    case 'i':
      conv += 'd';
      // With 'h' just the low 16 bits count: 70000 prints as 4464.
      n = snprintf(out, size, conv.c_str(),
                   it.shortInt ? static_cast<int>(static_cast<short>(it.i)) : static_cast<int>(it.i));
      break;
    case 'o':
    case 'u':
    case 'x':
    case 'X':
      conv += it.type;
      n = snprintf(out, size, conv.c_str(),
                   it.shortInt ? static_cast<unsigned>(static_cast<unsigned short>(it.u))
                               : static_cast<unsigned>(it.u));
      break;
    case 'p':
      conv += 'p';
      n = snprintf(out, size, conv.c_str(), it.p);
      break;
    case 'e':
    case 'f':
    case 'g':
    case 'G': {
      // A missing precision becomes 6; an explicit 0 stays 0. RealText applies flags and width
      // itself, so conv is not used here.
      std::string t = RealText(it, usePrecision ? it.precision : 6, width);
      if (t.size() > static_cast<size_t>(room)) return -1;
      std::memcpy(out, t.c_str(), t.size() + 1);
      n = static_cast<int>(t.size());
      break;
    }
    case 'n':
      // Stores the number of characters written before this item; returning 0 leaves the position
      // unchanged.
      if (it.p != nullptr) {
        if (it.mod == Mod::Ansi)
          *static_cast<short*>(const_cast<void*>(it.p)) = static_cast<short>(written);
        else
          *static_cast<int*>(const_cast<void*>(it.p)) = written;
      }
      return 0;
    default:
      return -1;
  }
  // snprintf returns the full length it wanted, so n > room reveals cut output.
  if (n < 0 || n > room) return -1;
  return n;
}

}  // namespace

// Works in two passes: Parse collects items and arguments and gives the estimate, then the loop
// has Emit write each item into the space left. FALSE comes with an empty string.
BOOL CString::FormatV(const char* pszFormat, va_list args) {
  KX_ASSERT(pszFormat != nullptr);
  if (pszFormat == nullptr) {
    Empty();
    return FALSE;
  }
  // The format may be this string's own text.
  std::string fmt(pszFormat);
  std::vector<Item> items;
  va_list copy;
  // Parse consumes the copy, so the caller's list is not advanced.
  va_copy(copy, args);
  long long estimate = Parse(fmt.c_str(), copy, items);
  va_end(copy);
  if (estimate < 0) {
    Empty();
    return FALSE;
  }
  int cap = static_cast<int>(estimate);
  char* buf = GetBuffer(cap);
  // An empty format ends here with success; no item is emitted.
  if (cap == 0) {
    ReleaseBuffer(0);
    return TRUE;
  }
  int pos = 0;
  for (const Item& it : items) {
    if (it.literal) {
      if (pos >= cap) {
        pos = -1;
        break;
      }
      buf[pos++] = it.ch;
      continue;
    }
    // Emit may write cap - pos characters plus a zero, so the buffer must hold cap + 1 bytes. The
    // next item overwrites that zero.
    int n = Emit(it, buf + pos, cap - pos, pos);
    if (n < 0) {
      pos = -1;
      break;
    }
    pos += n;
  }
  if (pos < 0) {
    ReleaseBuffer(0);
    return FALSE;
  }
  // Needed after a closing literal, which writes no zero of its own.
  buf[pos] = '\0';
  ReleaseBuffer(pos);
  return TRUE;
}

BOOL CString::FormatText(const char* pszFormat, ...) {
  va_list args;
  va_start(args, pszFormat);
  BOOL ok = FormatV(pszFormat, args);
  va_end(args);
  return ok;
}

BOOL CString::FormatId(UINT nFormatID, ...) {
  CString fmt;
  BOOL found = fmt.LoadStringA(nFormatID);
  KX_ASSERT(found);
  // Still tested after the assertion, whose handler may return.
  if (!found) {
    Empty();
    return FALSE;
  }
  va_list args;
  va_start(args, nFormatID);
  BOOL ok = FormatV(fmt, args);
  va_end(args);
  return ok;
}

// Uses the system's numbered inserts ("%1", "%2") instead of Parse. The system allocates the
// result and stores its address in pBuffer, hence the cast of &pBuffer to LPSTR. A null format
// counts as empty text.
void CString::FormatMessageV(const char* pszFormat, va_list* args) {
  char* pBuffer = nullptr;
  std::string fmt(pszFormat == nullptr ? "" : pszFormat);
  DWORD n = ::FormatMessageA(FORMAT_MESSAGE_FROM_STRING | FORMAT_MESSAGE_ALLOCATE_BUFFER,
                             fmt.c_str(), 0, 0, reinterpret_cast<LPSTR>(&pBuffer), 0, args);
  if (n == 0 || pBuffer == nullptr) {
    Empty();
  } else {
    *this = pBuffer;
  }
  // Freed after the assignment above has read the text.
  if (pBuffer != nullptr) LocalFree(pBuffer);
}

void CString::FormatMessageText(const char* pszFormat, ...) {
  va_list args;
  va_start(args, pszFormat);
  FormatMessageV(pszFormat, &args);
  va_end(args);
}

void CString::FormatMessageId(UINT nFormatID, ...) {
  CString fmt;
  BOOL found = fmt.LoadStringA(nFormatID);
  KX_ASSERT(found);
  va_list args;
  va_start(args, nFormatID);
  FormatMessageV(fmt, &args);
  va_end(args);
}
