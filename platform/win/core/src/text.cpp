// Comparison, case and code-page conversion of Windows-1252 text.
#include <iconv.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <mutex>
#include <corvala/bytes.h>
#include <win/errors.h>
#include <win/text.h>

#include "internal.h"

namespace {

char32_t CodePoint1252(unsigned char c) { return cp1252::ToUnicode(c); }
// Negative when Windows-1252 has no byte for the code point; callers test for that.
int Byte1252(char32_t cp) { return cp1252::FromUnicode(cp); }

// Per-byte sort keys.
struct SortKey {
  uint16_t primary;   // 0: ignorable (hyphen, apostrophe, soft hyphen)
  uint8_t accent;     // 0 for the plain character
  uint8_t upper;      // 1 for an upper-case letter
};

// Base weights of the four classes, in sorting order: control characters, symbols, digits,
// letters. The gaps keep the classes apart when a byte code is added: the highest symbol weight is
// 0x2FF, still below the digits at 0x400.
enum : uint16_t { kControl = 0x100, kSymbol = 0x200, kDigit = 0x400, kLetter = 0x500 };

// Everything is looked up by byte value, so comparing and case mapping need no conversion at run
// time.
struct Tables {
  SortKey key[256];
  unsigned char lower[256];
  unsigned char upper[256];
  bool alpha[256];
  Tables() {
    for (int c = 0; c < 256; ++c) {
      lower[c] = cp1252::ToLower(static_cast<unsigned char>(c));
      upper[c] = cp1252::ToUpper(static_cast<unsigned char>(c));
      alpha[c] = false;
    }
    // Base letter of each lower-case letter beyond a..z.
    char base[256] = {};
    for (int c = 'a'; c <= 'z'; ++c) base[c] = static_cast<char>(c);
    // Indexed by c - 0xE0. The zero at offset 23 stands for 0xF7, the division sign, which has no
    // base letter and so is weighed as a symbol.
    const char* accented =  // lower-case 0xE0..0xFF
        "aaaaaaaceeeeiiiidnooooo\0ouuuuyty";
    for (int c = 0xE0; c <= 0xFF; ++c) base[c] = accented[c - 0xE0];
    base[0xDF] = 's';  // sharp s
    base[0x83] = 'f';  // f with hook
    base[0x9A] = 's';
    base[0x9C] = 'o';
    base[0x9E] = 'z';
    for (int c = 0; c < 256; ++c) {
      // The base letter is looked up through the lower-case form, so both cases of a letter get
      // the same primary weight and differ only in upper.
      int l = lower[c];
      SortKey& k = key[c];
      k.accent = 0;
      k.upper = (l != c) ? 1 : 0;
      if (c == '-' || c == '\'' || c == 0xAD) {
        k.primary = 0;
      } else if (base[l] != 0) {
        alpha[c] = true;
        k.primary = static_cast<uint16_t>(kLetter + (base[l] - 'a'));
        // Letters beyond a..z start at 0x83, so the result is at least 4, fits a byte and differs
        // for each letter. 0xE9 gives 0x6A: it weighs as 'e' in the first pass and sorts after
        // plain 'e' in the second.
        k.accent = (l >= 'a' && l <= 'z') ? 0 : static_cast<uint8_t>(l - 0x7F);
      } else if (c >= '0' && c <= '9') {
        k.primary = static_cast<uint16_t>(kDigit + (c - '0'));
      } else if (c == 0xB9 || c == 0xB2 || c == 0xB3) {
        // Superscript 1, 2 and 3 weigh as their digits. The accent of 1 puts them after the plain
        // digit when nothing else differs.
        k.primary = static_cast<uint16_t>(kDigit + (c == 0xB9 ? 1 : c - 0xB0));
        k.accent = 1;
      } else if (c < 0x20 || c == 0x7F || c == 0x81 || c == 0x8D || c == 0x8F || c == 0x90 ||
                 c == 0x9D) {
        k.primary = static_cast<uint16_t>(kControl + c);
      } else {
        k.primary = static_cast<uint16_t>(kSymbol + c);
      }
    }
  }
};

// Built on first use, so it also works when called from another file's static initialisers. The
// language makes this first use thread-safe.
[[gnu::always_inline]] inline const Tables& T() {
  static const Tables t;
  return t;
}

int Sign(int v) { return (v > 0) - (v < 0); }

// Weighs the whole texts by one property at a time, so a later pass counts only when the earlier
// ones found no difference. "co-op" and "coop" tie in the first three passes; the last meets '-'
// against 'o' and puts "co-op" after "coop".
int Compare(const unsigned char* a, const unsigned char* b, bool ignoreCase) {
  const Tables& t = T();
  // Case is folded as each byte is read, so the texts themselves are never changed or copied.
  auto ch = [&](const unsigned char* p) -> unsigned char { return ignoreCase ? t.lower[*p] : *p; };
  auto skip = [&](const unsigned char*& p) {
    while (*p && t.key[*p].primary == 0) ++p;
  };
  // Pass 1: primary weights without the ignorables; a prefix sorts first.
  const unsigned char* pa = a;
  const unsigned char* pb = b;
  for (;; ++pa, ++pb) {
    // The same byte weighs the same; only an ignorable needs skipping.
    if (*pa == *pb && *pa && t.key[*pa].primary) continue;
    skip(pa);
    skip(pb);
    if (!*pa || !*pb) {
      // At least one text has ended here. If the other still has a character that counts, it is
      // the longer one and sorts after.
      if (*pa != *pb) return *pa ? 1 : -1;
      break;
    }
    uint16_t wa = t.key[ch(pa)].primary, wb = t.key[ch(pb)].primary;
    if (wa != wb) return Sign(wa - wb);
  }
  // Equal texts are equal in every further pass.
  if (std::strcmp(reinterpret_cast<const char*>(a), reinterpret_cast<const char*>(b)) == 0) return 0;
  // Passes 2 and 3: accents, then case (both texts have the same length
  // once the ignorables are left out).
  for (int pass = 2; pass <= 3; ++pass) {
    // With case ignored, ch yields lower-case bytes, whose upper is 0, so the third pass could
    // find nothing.
    if (pass == 3 && ignoreCase) break;
    for (pa = a, pb = b;; ++pa, ++pb) {
      skip(pa);
      skip(pb);
      if (!*pa || !*pb) break;
      const SortKey& ka = t.key[ch(pa)];
      const SortKey& kb = t.key[ch(pb)];
      int d = pass == 2 ? ka.accent - kb.accent : ka.upper - kb.upper;
      if (d) return Sign(d);
    }
  }
  // Pass 4: only hyphens and apostrophes differ. At the first difference
  // the text with the ignorable there sorts after; two ignorables by code.
  for (;; ++a, ++b) {
    unsigned char ca = ch(a), cb = ch(b);
    if (ca == cb) {
      // Reached when case is ignored and the texts differ in nothing but case.
      if (ca == 0) return 0;
      continue;
    }
    // The text that ends first sorts first: "ab" comes before "ab-".
    if (ca == 0) return -1;
    if (cb == 0) return 1;
    bool ia = t.key[ca].primary == 0, ib = t.key[cb].primary == 0;
    if (ia && ib) return Sign(ca - cb);
    if (ia) return 1;
    if (ib) return -1;
    return Sign(ca - cb);
  }
}

}  // namespace

namespace winimpl {
std::string Lower(std::string s) {
  for (char& c : s) c = static_cast<char>(ToLower1252(static_cast<unsigned char>(c)));
  return s;
}
}  // namespace winimpl

int lstrcmpA(LPCSTR s1, LPCSTR s2) {
  // Null sorts before any text, even an empty one, and two nulls are equal.
  if (!s1 || !s2) return s1 == s2 ? 0 : (s1 ? 1 : -1);
  return Compare(reinterpret_cast<const unsigned char*>(s1),
                 reinterpret_cast<const unsigned char*>(s2), false);
}

int lstrcmpiA(LPCSTR s1, LPCSTR s2) {
  if (!s1 || !s2) return s1 == s2 ? 0 : (s1 ? 1 : -1);
  return Compare(reinterpret_cast<const unsigned char*>(s1),
                 reinterpret_cast<const unsigned char*>(s2), true);
}

int lstrlenA(LPCSTR s) { return s ? static_cast<int>(std::strlen(s)) : 0; }

LPSTR lstrcpyA(LPSTR d, LPCSTR s) {
  if (!d) return nullptr;
  std::strcpy(d, s ? s : "");
  return d;
}

// max counts the terminating zero: "abcdef" with max 4 gives "abc". With max of zero or less
// nothing is written, not even the zero. A null source gives an empty text.
LPSTR lstrcpynA(LPSTR d, LPCSTR s, int max) {
  if (!d || max <= 0) return d;
  int i = 0;
  if (s)
    for (; i < max - 1 && s[i]; ++i) d[i] = s[i];
  d[i] = 0;
  return d;
}

LPSTR lstrcatA(LPSTR d, LPCSTR s) {
  if (!d) return nullptr;
  if (s) std::strcat(d, s);
  return d;
}

static LPSTR MapCase(LPSTR s, bool up) {
  auto conv = [up](unsigned char c) { return up ? T().upper[c] : T().lower[c]; };
  // A value that fits in 16 bits is no address. Its low byte is mapped and handed back in the
  // pointer in the same way, so 0x61 comes back from CharUpperA as 0x41.
  if (IS_INTRESOURCE(s))  // one character passed in the pointer
    return reinterpret_cast<LPSTR>(static_cast<ULONG_PTR>(conv(static_cast<unsigned char>(reinterpret_cast<ULONG_PTR>(s)))));
  for (char* p = s; *p; ++p) *p = static_cast<char>(conv(static_cast<unsigned char>(*p)));
  return s;
}
LPSTR CharUpperA(LPSTR s) { return MapCase(s, true); }
LPSTR CharLowerA(LPSTR s) { return MapCase(s, false); }
// Maps exactly n bytes and does not stop at a zero, so n must not exceed the buffer.
DWORD CharUpperBuffA(LPSTR s, DWORD n) {
  if (!s) return 0;
  for (DWORD i = 0; i < n; ++i) s[i] = static_cast<char>(T().upper[static_cast<unsigned char>(s[i])]);
  return n;
}
DWORD CharLowerBuffA(LPSTR s, DWORD n) {
  if (!s) return 0;
  for (DWORD i = 0; i < n; ++i) s[i] = static_cast<char>(T().lower[static_cast<unsigned char>(s[i])]);
  return n;
}
BOOL IsCharAlphaA(CHAR ch) { return T().alpha[static_cast<unsigned char>(ch)]; }
BOOL IsCharAlphaNumericA(CHAR ch) {
  unsigned char c = static_cast<unsigned char>(ch);
  return T().alpha[c] || (c >= '0' && c <= '9');
}
// A letter is upper case when it has a different lower-case form. One without another case in the
// tables is neither upper nor lower.
BOOL IsCharUpperA(CHAR ch) {
  unsigned char c = static_cast<unsigned char>(ch);
  return T().alpha[c] && T().lower[c] != c;
}
BOOL IsCharLowerA(CHAR ch) {
  unsigned char c = static_cast<unsigned char>(ch);
  return T().alpha[c] && T().upper[c] != c;
}

// --- OEM (code page 850) ---------------------------------------------------

namespace {
// Bytes below 128 are the same in both code pages. The upper half starts with the substitutes '?'
// and '_', and a conversion that succeeds replaces them. If iconv cannot open the code page, the
// substitutes stay.
struct OemTables {
  unsigned char toOem[256];
  unsigned char toAnsi[256];
  OemTables() {
    for (int i = 0; i < 256; ++i) toOem[i] = toAnsi[i] = static_cast<unsigned char>(i < 128 ? i : 0);
    iconv_t cd = iconv_open("CP850", "UTF-32LE");
    iconv_t back = iconv_open("UTF-32LE", "CP850");
    for (int i = 128; i < 256; ++i) {
      toOem[i] = '?';
      toAnsi[i] = '_';
    }
    if (cd != reinterpret_cast<iconv_t>(-1)) {
      for (int i = 128; i < 256; ++i) {
        char32_t cp = CodePoint1252(static_cast<unsigned char>(i));
        unsigned char utf32[4];
        // The byte order has to match the UTF-32LE named in iconv_open, whatever the machine's own
        // order is.
        le::Put32(utf32, static_cast<std::uint32_t>(cp));
        char* in = reinterpret_cast<char*>(utf32);
        char out[4];
        char* ip = in;
        char* op = out;
        size_t il = 4, ol = 4;
        // Three of four output bytes left means that exactly one was written. The euro sign has no
        // place in code page 850 and keeps '?'.
        if (iconv(cd, &ip, &il, &op, &ol) != static_cast<size_t>(-1) && ol == 3)
          toOem[i] = static_cast<unsigned char>(out[0]);
        // Returns the converter to its initial state, so that a character that failed cannot
        // affect the next.
        iconv(cd, nullptr, nullptr, nullptr, nullptr);
      }
      iconv_close(cd);
    }
    if (back != reinterpret_cast<iconv_t>(-1)) {
      for (int i = 128; i < 256; ++i) {
        char in[1] = {static_cast<char>(i)};
        unsigned char out[4];
        char* ip = in;
        char* op = reinterpret_cast<char*>(out);
        size_t il = 1, ol = 4;
        if (iconv(back, &ip, &il, &op, &ol) != static_cast<size_t>(-1) && ol == 0) {
          char32_t cp = le::Get32(out);
          int b = Byte1252(cp);
          // OEM characters unknown to Windows-1252, such as the line-drawing ones, keep '_'.
          if (b >= 0) toAnsi[i] = static_cast<unsigned char>(b);
        }
        iconv(back, nullptr, nullptr, nullptr, nullptr);
      }
      iconv_close(back);
    }
  }
};
const OemTables& Oem() {
  static const OemTables t;
  return t;
}
// With bounded set, exactly n bytes are mapped, zeros included, and no terminator is added.
// Otherwise n is ignored and the text runs to its zero.
BOOL Translate(LPCSTR src, LPSTR dst, size_t n, const unsigned char* table, bool bounded) {
  if (!src || !dst) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  for (size_t i = 0; bounded ? i < n : src[i] != 0; ++i)
    dst[i] = static_cast<char>(table[static_cast<unsigned char>(src[i])]);
  // Neither table maps a nonzero byte to zero, so src still has its full length here even when dst
  // is the same buffer.
  if (!bounded) dst[std::strlen(src)] = 0;
  return TRUE;
}
}  // namespace

BOOL CharToOemA(LPCSTR s, LPSTR d) { return Translate(s, d, 0, Oem().toOem, false); }
BOOL OemToCharA(LPCSTR s, LPSTR d) { return Translate(s, d, 0, Oem().toAnsi, false); }
BOOL CharToOemBuffA(LPCSTR s, LPSTR d, DWORD n) { return Translate(s, d, n, Oem().toOem, true); }
BOOL OemToCharBuffA(LPCSTR s, LPSTR d, DWORD n) { return Translate(s, d, n, Oem().toAnsi, true); }

// --- code pages ------------------------------------------------------------

namespace {
// Without strict, a bad sequence gives one U+FFFD and decoding resumes at the next byte. E2 82 41
// becomes two replacement characters and then 'A', so a valid character after a broken one is not
// lost.
bool DecodeUtf8(const unsigned char* s, size_t n, std::u32string& out, bool strict) {
  for (size_t i = 0; i < n;) {
    unsigned char c = s[i];
    char32_t cp;
    size_t len;
    if (c < 0x80) { cp = c; len = 1; }
    else if ((c & 0xE0) == 0xC0) { cp = c & 0x1F; len = 2; }
    else if ((c & 0xF0) == 0xE0) { cp = c & 0x0F; len = 3; }
    else if ((c & 0xF8) == 0xF0) { cp = c & 0x07; len = 4; }
    else { if (strict) return false; out += U'\uFFFD'; ++i; continue; }
    // Checked before the continuation bytes are read, so a sequence cut off by the end of the
    // input is never read past it.
    bool ok = i + len <= n;
    for (size_t k = 1; ok && k < len; ++k) {
      if ((s[i + k] & 0xC0) != 0x80) ok = false;
      else cp = (cp << 6) | (s[i + k] & 0x3F);
    }
    // Smallest code point that needs each length, indexed by length. C0 80 decodes to 0, below
    // 0x80, and is refused as overlong. Surrogates and values above 0x10FFFF are refused as well.
    static const char32_t minimum[5] = {0, 0, 0x80, 0x800, 0x10000};
    if (ok && (cp < minimum[len] || cp > 0x10FFFF || (cp >= 0xD800 && cp < 0xE000))) ok = false;
    if (!ok) { if (strict) return false; out += U'\uFFFD'; ++i; continue; }
    out += cp;
    i += len;
  }
  return true;
}
// Picks the shortest form: U+20AC becomes E2 82 AC. It does not check its input, so the caller
// replaces surrogates and values out of range beforehand.
void EncodeUtf8(char32_t cp, std::string& out) {
  if (cp < 0x80) out += static_cast<char>(cp);
  else if (cp < 0x800) { out += char(0xC0 | (cp >> 6)); out += char(0x80 | (cp & 0x3F)); }
  else if (cp < 0x10000) { out += char(0xE0 | (cp >> 12)); out += char(0x80 | ((cp >> 6) & 0x3F)); out += char(0x80 | (cp & 0x3F)); }
  else { out += char(0xF0 | (cp >> 18)); out += char(0x80 | ((cp >> 12) & 0x3F)); out += char(0x80 | ((cp >> 6) & 0x3F)); out += char(0x80 | (cp & 0x3F)); }
}
bool Is1252(UINT cp) { return cp == CP_ACP || cp == CP_1252 || cp == 3 /* CP_THREAD_ACP */; }
}  // namespace

int MultiByteToWideChar(UINT codePage, DWORD flags, LPCSTR src, int cb, LPWSTR dst, int cch) {
  if (!src || cb == 0 || cch < 0 || (!Is1252(codePage) && codePage != CP_UTF8)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  // A negative count means zero-terminated text. The zero is then converted too and counted in the
  // result; with an explicit count, no zero is added.
  size_t n = cb < 0 ? std::strlen(src) + 1 : static_cast<size_t>(cb);
  std::u32string out;
  const unsigned char* s = reinterpret_cast<const unsigned char*>(src);
  if (codePage == CP_UTF8) {
    if (!DecodeUtf8(s, n, out, flags & MB_ERR_INVALID_CHARS)) {
      SetLastError(1113 /* ERROR_NO_UNICODE_TRANSLATION */);
      return 0;
    }
  } else {
    for (size_t i = 0; i < n; ++i) out += CodePoint1252(s[i]);
  }
  // A size of zero asks for the length needed, and dst is not touched. A buffer that is too small
  // fails below before anything is written.
  if (cch == 0) return static_cast<int>(out.size());
  if (out.size() > static_cast<size_t>(cch)) {
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return 0;
  }
  for (size_t i = 0; i < out.size(); ++i) dst[i] = static_cast<WCHAR>(out[i]);
  return static_cast<int>(out.size());
}

int WideCharToMultiByte(UINT codePage, DWORD flags, LPCWSTR src, int cch, LPSTR dst, int cb,
                        LPCSTR defChar, LPBOOL usedDef) {
  if (!src || cch == 0 || cb < 0 || (!Is1252(codePage) && codePage != CP_UTF8)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  size_t n = 0;
  if (cch < 0) { while (src[n]) ++n; ++n; } else n = static_cast<size_t>(cch);
  std::string out;
  BOOL used = FALSE;
  for (size_t i = 0; i < n; ++i) {
    char32_t cp = static_cast<char32_t>(src[i]);
    if (codePage == CP_UTF8) {
      // Without this, a surrogate would be encoded as bytes that DecodeUtf8 refuses.
      if (cp > 0x10FFFF || (cp >= 0xD800 && cp < 0xE000)) cp = 0xFFFD;
      EncodeUtf8(cp, out);
    } else {
      int b = Byte1252(cp);
      if (b < 0) {
        used = TRUE;
        out += defChar ? *defChar : '?';
      } else {
        out += static_cast<char>(b);
      }
    }
  }
  // Set before the size checks, so it is also filled in for a size query or a buffer that is too
  // small. For UTF-8 it is always FALSE.
  if (usedDef) *usedDef = used;
  if (cb == 0) return static_cast<int>(out.size());
  if (out.size() > static_cast<size_t>(cb)) {
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return 0;
  }
  std::memcpy(dst, out.data(), out.size());
  return static_cast<int>(out.size());
}

// Returns the value after the change, as does InterlockedDecrement, so a caller counting
// references can see zero.
LONG InterlockedIncrement(LONG volatile* p) {
  return __atomic_add_fetch(p, 1, __ATOMIC_SEQ_CST);
}
LONG InterlockedDecrement(LONG volatile* p) {
  return __atomic_sub_fetch(p, 1, __ATOMIC_SEQ_CST);
}
// Returns the value from before the exchange.
LONG InterlockedExchange(LONG volatile* p, LONG v) {
  return __atomic_exchange_n(p, v, __ATOMIC_SEQ_CST);
}
