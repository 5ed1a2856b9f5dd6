/*
 * Converts between Windows-1252 bytes, code points and UTF-8, and compares texts without regard to
 * case. Both directions share kHigh for bytes 0x80 to 0x9F; outside that range a byte and its code
 * point have the same value. The whole-text functions apply the single-character ones in a loop,
 * and case mapping reads tables built at compile time.
 */
#include <corvala/cp1252.h>

namespace cp1252 {

namespace {

// Code points of bytes 0x80..0x9F; 0 marks the five unassigned bytes.
constexpr char16_t kHigh[32] = {
    0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0,      0x017D, 0,      0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178};

// Both tables start with every byte mapped to itself; pair then links a capital and a small letter
// in both directions, so bytes without a partner stay unchanged.
struct Case {
  unsigned char lower[256], upper[256];
  constexpr Case() : lower(), upper() {
    for (int c = 0; c < 256; ++c) lower[c] = upper[c] = static_cast<unsigned char>(c);
    auto pair = [this](int up, int low) {
      lower[up] = static_cast<unsigned char>(low);
      upper[low] = static_cast<unsigned char>(up);
    };
    for (int c = 'A'; c <= 'Z'; ++c) pair(c, c + 32);
    // Capitals lie 32 below their small letters here, but 0xD7 and 0xF7 are the multiplication and
    // division signs, not a pair.
    for (int c = 0xC0; c <= 0xDE; ++c)
      if (c != 0xD7) pair(c, c + 32);
    pair(0x8A, 0x9A);  // Š š
    pair(0x8C, 0x9C);  // Œ œ
    pair(0x8E, 0x9E);  // Ž ž
    pair(0x9F, 0xFF);  // Ÿ ÿ
  }
};
constexpr Case kCase;

void PutUtf8(char32_t cp, std::string& out) {
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    // Three bytes are enough, as the highest code point ToUnicode gives is 0x2122. Byte 0x80 is
    // U+20AC and becomes E2 82 AC.
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

}  // namespace

char32_t ToUnicode(unsigned char byte) {
  if (byte >= 0x80 && byte < 0xA0 && kHigh[byte - 0x80] != 0) return kHigh[byte - 0x80];
  return byte;
}

int FromUnicode(char32_t cp) {
  if (cp < 0x80 || (cp >= 0xA0 && cp < 0x100)) return static_cast<int>(cp);
  for (int i = 0; i < 32; ++i) {
    // The 0 marks cannot match U+0000, which has already returned above. U+0081 finds its
    // unassigned slot and gives 0x81, but U+0080 gives -1, as byte 0x80 is the euro sign.
    if (kHigh[i] == cp) return 0x80 + i;
    if (kHigh[i] == 0 && cp == static_cast<char32_t>(0x80 + i)) return 0x80 + i;
  }
  return -1;
}

std::string ToUtf8(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (unsigned char c : text) PutUtf8(ToUnicode(c), out);
  return out;
}

std::string FromUtf8(std::string_view utf8, char fallback, bool* lossy) {
  std::string out;
  out.reserve(utf8.size());
  bool lost = false;
  const auto* s = reinterpret_cast<const unsigned char*>(utf8.data());
  std::size_t n = utf8.size(), i = 0;
  while (i < n) {
    unsigned char c = s[i];
    char32_t cp = 0;
    std::size_t len = 0;
    if (c < 0x80) { cp = c; len = 1; }
    else if ((c & 0xE0) == 0xC0) { cp = c & 0x1F; len = 2; }
    else if ((c & 0xF0) == 0xE0) { cp = c & 0x0F; len = 3; }
    else if ((c & 0xF8) == 0xF0) { cp = c & 0x07; len = 4; }
    // A sequence cut off by the end of the text is invalid, and no byte past the end is read.
    bool good = len != 0 && i + len <= n;
    for (std::size_t k = 1; good && k < len; ++k) {
      if ((s[i + k] & 0xC0) != 0x80) good = false;
      else cp = (cp << 6) | (s[i + k] & 0x3F);
    }
    // Overlong forms and surrogates are invalid.
    if (good && ((len == 2 && cp < 0x80) || (len == 3 && cp < 0x800) || (len == 4 && cp < 0x10000) ||
                 cp > 0x10FFFF || (cp >= 0xD800 && cp < 0xE000)))
      good = false;
    if (!good) {
      out += fallback;
      lost = true;
      ++i;
      continue;
    }
    int b = FromUnicode(cp);
    // A valid character without a byte gives one fallback for its whole sequence, unlike damaged
    // input.
    if (b < 0) {
      out += fallback;
      lost = true;
    } else {
      out += static_cast<char>(b);
    }
    i += len;
  }
  if (lossy) *lossy = lost;
  return out;
}

unsigned char ToLower(unsigned char byte) { return kCase.lower[byte]; }
unsigned char ToUpper(unsigned char byte) { return kCase.upper[byte]; }

bool IEquals(std::string_view a, std::string_view b) {
  // Case mapping is byte for byte, so texts of different lengths cannot be equal.
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (ToLower(static_cast<unsigned char>(a[i])) != ToLower(static_cast<unsigned char>(b[i]))) return false;
  return true;
}

}  // namespace cp1252
