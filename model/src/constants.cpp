/*
 * Turns constant texts into typed values and back, and checks text typed for numbers, dates, names
 * and paths. A constant text carries a leading quote; ParseConstant takes it off and hands the
 * rest to ConvertNumber or the date functions, and FormatConstant writes it back. ClassifyNumber
 * finds a type by trying ParseConstant with one type after another. The Check functions return 0
 * for good text and an error code otherwise, while the Is functions return 1 for yes. Nothing is
 * kept between calls.
 */
#include <kxmodel/constants.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <string>
#include <string_view>

#include <corvala/cnum.h>
#include <win/text.h>
#include <kxmodel/codes.h>
#include <kxmodel/types.h>

namespace {

// Null passes through unchanged, so callers test for it afterwards. One quote at most is taken
// off: "''5" leaves "'5".
const char* SkipQuote(const char* t) { return t && *t == '\'' ? t + 1 : t; }

// A number in the C locale, read as strtod reads one (leading blanks, an
// overflow giving infinity); true when it takes the whole text.
bool ReadNumber(const char* text, double* out) {
  if (!text || !*text) return false;
  const std::string_view t(text);
  // ScanDouble gives the number of characters it used. "12x" uses 2 of 3 and fails the length test
  // below, though *out may hold 12 by then; callers must go by the result.
  const std::size_t used = cnum::ScanDouble(t, *out);
  return used != 0 && used == t.size();
}

// "'" and the text, cut to the output's size as snprintf cuts.
void PutConstant(char* out, std::size_t out_size, std::string_view text) {
  // The precision argument of %.*s has to be an int, and it bounds the read, because a string_view
  // need not end in a zero byte.
  std::snprintf(out, out_size, "'%.*s", static_cast<int>(text.size()), text.data());
}

bool IsDigit(char c) { return c >= '0' && c <= '9'; }
bool IsLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

// A null destination means the caller wants a check without a result. memcpy also lets value point
// at an unaligned member.
void Store(void* value, const void* src, std::size_t n) {
  if (value) std::memcpy(value, src, n);
}

// Reads neighbouring decimal fields of fixed width: "20240315" with widths 4, 2, 2 gives 2024, 3,
// 15. A terminating zero is not a digit, so a text that is too short stops with -1 instead of
// being read past its end; the later fields then stay unset.
int ReadFields(const char* text, int* f, int count, const int* widths) {
  const char* p = text;
  for (int i = 0; i < count; ++i) {
    int v = 0;
    for (int k = 0; k < widths[i]; ++k, ++p) {
      if (!IsDigit(*p)) return -1;
      v = v * 10 + (*p - '0');
    }
    f[i] = v;
  }
  return 0;
}

}  // namespace

// The text goes through a double for every type, so "5.0" and "1e2" are accepted as integers. A
// null value checks the text without storing. On an error nothing is stored.
int ConvertNumber(const char* text, void* value, int type) {
  double d = 0;
  if (!ReadNumber(text, &d)) return kErrNumberFormat;
  // The order decides the error: "12.5" is a format error, while infinity equals its own floor and
  // so becomes a range error. The range test must come before the callers' casts, since casting a
  // double outside the integer's range is undefined.
  auto whole = [&](double lo, double hi) -> int {
    if (std::floor(d) != d) return kErrNumberFormat;
    if (d < lo || d > hi) return kErrNumberRange;
    return 0;
  };
  switch (type) {
    case TYPE_CHARACTER: {
      if (int rc = whole(-128, 127)) return rc;
      const std::int8_t v = static_cast<std::int8_t>(d);
      Store(value, &v, 1);
      return 0;
    }
    case TYPE_SMALLINTEGER: case TYPE_BOOLEAN: {
      if (int rc = whole(-32768, 32767)) return rc;
      const std::int16_t v = static_cast<std::int16_t>(d);
      Store(value, &v, 2);
      return 0;
    }
    case TYPE_INTEGER: case TYPE_MAILBOX: {
      if (int rc = whole(-2147483648.0, 2147483647.0)) return rc;
      const std::int32_t v = static_cast<std::int32_t>(d);
      Store(value, &v, 4);
      return 0;
    }
    case TYPE_SMALLNUMBER: {
      if (!std::isfinite(d) || std::fabs(d) > 3.4028234663852886e38) return kErrNumberRange;
      const float f = static_cast<float>(d);
      // Accepts a value if float holds it exactly. "0.5" passes; "0.1" changes when narrowed and
      // is refused, which lets ClassifyNumber go on to the next type.
      if (static_cast<double>(f) != d) return kErrNumberRange;
      Store(value, &f, 4);
      return 0;
    }
    // There is no range test here, so an overflowing text is stored as infinity.
    case TYPE_NUMBER:
      Store(value, &d, 8);
      return 0;
    default:
      return kErrNoConstants;
  }
}

// With store 0 the text is checked but nothing is written. size counts for strings alone; the
// other types write their fixed width whatever size says.
int ParseConstant(const char* text, void* value, int type, int size, int store) {
  if (!text) return kErrNumberFormat;
  void* out = store ? value : nullptr;
  // Character constants are handled before SkipQuote because their first character tells the two
  // forms apart: "A after a double quote is the letter itself, '65 is its number.
  if (type == TYPE_CHARACTER) {
    if (int rc = CheckCharacterConstant(text)) return rc;
    if (text[0] == '"') {
      if (out) *static_cast<char*>(out) = text[1];
      return 0;
    }
    return ConvertNumber(text + 1, out, 1);
  }
  text = SkipQuote(text);
  switch (type) {
    case TYPE_STRING: {
      const std::size_t n = std::strlen(text);
      // size includes the terminator, so size 81 takes up to 80 characters. Testing size < 1 first
      // keeps size - 1 from turning into a huge unsigned number.
      if (size < 1 || n > static_cast<std::size_t>(size - 1)) return kErrStringTooLong;
      if (out) std::memcpy(out, text, n + 1);
      return 0;
    }
    case TYPE_DATENUMBER: {
      std::time_t t = 0;
      if (int rc = DateTimeTextToTime(text, &t)) return rc;
      const std::int32_t v = static_cast<std::int32_t>(t);
      Store(out, &v, 4);
      return 0;
    }
    case TYPE_DATESTRING: {
      if (int rc = CheckDateTime(text, 0)) return rc;
      // CheckDateTime has established 14 characters, so 15 bytes are the text with its terminator.
      // Unlike the date number above, dates before 1980 are accepted here.
      if (out) std::memcpy(out, text, 15);
      return 0;
    }
    default:
      return ConvertNumber(text, out, type);
  }
}

// The first type in the order 2, 3, 4, 5 that takes the text wins, so a text that fits several
// gets the lowest number. The result is 0 when nothing fits, and value is then left alone.
int ClassifyNumber(const char* text, void* value) {
  unsigned char buf[8] = {};
  for (int type : {2, 3, 4, 5}) {
    if (ParseConstant(text, buf, type, 1, 1) == 0) {
      // Eight bytes are copied whatever the type, so value must have room for 8 even when the
      // constant is shorter; the rest is zero from the buffer's start state.
      if (value) std::memcpy(value, buf, 8);
      return type;
    }
  }
  if (text && CheckCharacterConstant(text) == 0) {
    ParseConstant(text, buf, 1, 1, 1);
    if (value) std::memcpy(value, buf, 8);
    return 1;
  }
  return 0;
}

// Returns -1 for a null pointer, no room or a type without constants. A text cut to out_size still
// returns 0. Values are read with memcpy, so they need no alignment.
int FormatConstant(char* out, std::size_t out_size, const void* value, int type) {
  if (!out || !value || out_size == 0) return -1;
  switch (type) {
    case TYPE_CHARACTER: {
      std::int8_t v;
      std::memcpy(&v, value, 1);
      PutConstant(out, out_size, cnum::FormatInt(v));
      return 0;
    }
    case TYPE_SMALLINTEGER: case TYPE_BOOLEAN: {
      std::int16_t v;
      std::memcpy(&v, value, 2);
      PutConstant(out, out_size, cnum::FormatInt(v));
      return 0;
    }
    case TYPE_INTEGER: case TYPE_MAILBOX: {
      std::int32_t v;
      std::memcpy(&v, value, 4);
      PutConstant(out, out_size, cnum::FormatInt(v));
      return 0;
    }
    case TYPE_SMALLNUMBER: {
      float v;
      std::memcpy(&v, value, 4);
      PutConstant(out, out_size, cnum::FormatFixed(static_cast<double>(v), 6));
      return 0;
    }
    case TYPE_NUMBER: {
      double v;
      std::memcpy(&v, value, 8);
      PutConstant(out, out_size, cnum::FormatFixed(v, 6));
      return 0;
    }
    case TYPE_STRING: case TYPE_DATESTRING:
      std::snprintf(out, out_size, "'%s", static_cast<const char*>(value));
      return 0;
    case TYPE_DATENUMBER: {
      std::int32_t v;
      std::memcpy(&v, value, 4);
      char date[15];
      // A zero date is written as the start of 1980 rather than as time 0, whose text lies before
      // 1980 and would be refused when ParseConstant reads it back.
      if (v == 0)
        std::strcpy(date, "19800101000000");
      else
        TimeToDateTimeText(v, date);
      std::snprintf(out, out_size, "'%s", date);
      return 0;
    }
    default:
      return -1;
  }
}

// Unreadable text and a real zero both return 0; error tells them apart. No leading quote is
// skipped.
double TextToDouble(const char* text, int* error) {
  double d = 0;
  if (!ReadNumber(text, &d)) {
    if (error) *error = kErrNumberFormat;
    return 0;
  }
  if (error) *error = 0;
  return d;
}

int ParseRealText(const char* text, double* out) {
  text = SkipQuote(text);
  if (!text) return 0;
  double d = 0;
  const std::size_t used = cnum::ScanDouble(text, d);
  if (out) *out = d;
  // More lenient than ReadNumber: a nonzero number may have text after it, so "12abc" gives 1, but
  // a zero must end the text, so "0abc" gives 0. Empty text counts as zero and gives 1.
  return d != 0 || text[used] == 0 ? 1 : 0;
}

int CheckDateTime(const char* text, int not_before_1980) {
  if (!text || std::strlen(text) != 14) return kErrDateFormat;
  for (int i = 0; i < 14; ++i)
    if (!IsDigit(text[i])) return kErrDateFormat;
  // Both texts are 14 digits with the year first, so text order is date order. This comes after
  // the digit test for that reason.
  if (not_before_1980 && lstrcmpA(text, "19800101000000") < 0) return kErrDateBefore1980;
  static const int widths[6] = {4, 2, 2, 2, 2, 2};
  int f[6];
  ReadFields(text, f, 6, widths);
  if (f[1] < 1 || f[1] > 12) return kErrMonth;
  // The day is not compared with the month's length: "20240231000000" passes.
  if (f[2] < 1 || f[2] > 31) return kErrDayOfMonth;
  if (f[3] > 23) return kErrHour;
  if (f[4] > 59) return kErrMinute;
  if (f[5] > 59) return kErrSecond;
  return 0;
}

int DateTimeTextToTime(const char* text, std::time_t* out) {
  if (int rc = CheckDateTime(text, 1)) return rc;
  static const int widths[6] = {4, 2, 2, 2, 2, 2};
  int f[6];
  ReadFields(text, f, 6, widths);
  std::tm tm{};
  tm.tm_year = f[0] - 1900;
  tm.tm_mon = f[1] - 1;
  tm.tm_mday = f[2];
  tm.tm_hour = f[3];
  tm.tm_min = f[4];
  tm.tm_sec = f[5];
  // -1 leaves it to mktime to find out whether summer time applied at that local time. mktime also
  // carries days over, so 31 February 2024 becomes 2 March.
  tm.tm_isdst = -1;
  if (out) *out = std::mktime(&tm);
  return 0;
}

// out needs 15 bytes: 14 digits of local time and the terminator.
void TimeToDateTimeText(std::time_t t, char* out) {
  std::tm tm{};
  if (!localtime_r(&t, &tm)) {
    // The fallback has day 00, so CheckDateTime refuses it with kErrDayOfMonth.
    std::strcpy(out, "19000100000000");
    return;
  }
  char buf[64];
  // The remainder keeps the year at four digits, so 12024 becomes 2024 and the other fields stay
  // at their fixed places for the 14-byte copy.
  std::snprintf(buf, sizeof buf, "%04d%02d%02d%02d%02d%02d", (tm.tm_year + 1900) % 10000,
                tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec);
  std::memcpy(out, buf, 14);
  out[14] = 0;
}

// The double-quote form must be that mark and exactly one character. In the other form the first
// character is skipped unseen and the rest must be a number from -128 to 127; a fraction passes
// this test.
int CheckCharacterConstant(const char* text) {
  if (!text) return kErrNotSymbolOrConstant;
  if (text[0] == '"') return std::strlen(text) == 2 ? 0 : kErrNotSymbolOrConstant;
  if (!text[0]) return kErrNumberFormat;
  double d = 0;
  if (!ReadNumber(text + 1, &d)) return kErrNumberFormat;
  return d < -128 || d > 127 ? kErrValueOutOfRange : 0;
}

int CheckDigits(const char* text) {
  text = SkipQuote(text);
  if (!text || !*text) return kErrNumberRange;
  for (; *text; ++text)
    if (!IsDigit(*text)) return kErrNumberRange;
  return 0;
}

int CheckLetters(const char* text) {
  text = SkipQuote(text);
  if (!text || !*text) return kErrNumberRange;
  for (; *text; ++text)
    if (!IsLetter(*text)) return kErrNumberRange;
  return 0;
}

int CheckLettersOrDigits(const char* text) {
  text = SkipQuote(text);
  if (!text || !*text) return kErrNumberRange;
  for (; *text; ++text)
    if (!IsLetter(*text) && !IsDigit(*text)) return kErrNumberRange;
  return 0;
}

int CheckDayOfMonth(const char* text) {
  text = SkipQuote(text);
  // The length limit is tested before atoi, so both "5" and "05" pass and no long digit string
  // reaches it.
  if (!text || !*text || std::strlen(text) >= 3) return kErrNumberRange;
  for (const char* p = text; *p; ++p)
    if (!IsDigit(*p)) return kErrNumberRange;
  const int v = std::atoi(text);
  return v < 1 || v > 31 ? kErrNumberRange : 0;
}

int CheckYear(const char* text) {
  text = SkipQuote(text);
  if (!text) return kErrNumberRange;
  const std::size_t n = std::strlen(text);
  if (n == 2) return 0;
  if (n != 4) return kErrNumberRange;
  for (int i = 0; i < 4; ++i)
    if (!IsDigit(text[i])) return kErrNumberRange;
  const int v = std::atoi(text);
  return v < 1900 || v > 2100 ? kErrNumberRange : 0;
}

int CheckMonthDay(const char* text) {
  text = SkipQuote(text);
  if (!text || std::strlen(text) != 4) return kErrNumberRange;
  static const int widths[2] = {2, 2};
  int f[2];
  if (ReadFields(text, f, 2, widths)) return kErrNumberRange;
  return f[0] < 1 || f[0] > 12 || f[1] < 1 || f[1] > 31 ? kErrNumberRange : 0;
}

// The order is month, day, year: "123199" gives 12, 31, 99. The last two digits may be anything.
int CheckMonthDayYear(const char* text) {
  text = SkipQuote(text);
  if (!text || std::strlen(text) != 6) return kErrNumberRange;
  static const int widths[3] = {2, 2, 2};
  int f[3];
  if (ReadFields(text, f, 3, widths)) return kErrNumberRange;
  return f[0] < 1 || f[0] > 12 || f[1] < 1 || f[1] > 31 ? kErrNumberRange : 0;
}

int CheckWeekday(const char* text) {
  text = SkipQuote(text);
  if (!text || !*text) return kErrNumberRange;
  char up[33];
  std::size_t n = 0;
  // The copy stops at 32 characters, well past the longest name, WEDNESDAY with 9, so a cut text
  // cannot match by accident. Case is ignored, but "TUES" matches nothing.
  for (; n < 32 && text[n]; ++n) {
    const char c = text[n];
    up[n] = c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
  }
  up[n] = 0;
  static const char* const kDays[] = {"1", "2", "3", "4", "5", "6", "7", "SUN", "MON", "TUE", "WED",
                                      "THU", "FRI", "SAT", "SUNDAY", "MONDAY", "TUESDAY",
                                      "WEDNESDAY", "THURSDAY", "FRIDAY", "SATURDAY"};
  for (const char* d : kDays)
    if (std::strcmp(up, d) == 0) return 0;
  return kErrNumberRange;
}

// Both limits are included. A value that is not a number fails both comparisons, so it gives 0.
int IsNumberInRange(const char* text, double minimum, double maximum) {
  double d = 0;
  return ReadNumber(text, &d) && d >= minimum && d <= maximum ? 1 : 0;
}

int IsWholeNumberInRange(const char* text, double minimum, double maximum) {
  double d = 0;
  return ReadNumber(text, &d) && std::floor(d) == d && d >= minimum && d <= maximum ? 1 : 0;
}

int IsBlankText(const char* text) {
  for (; text && *text; ++text)
    if (*text != ' ' && *text != '\t' && *text != '\r' && *text != '\n' && *text != '\f' &&
        *text != '\v')
      return 0;
  return 1;
}

// The refused characters include the colon and the backslash, so a text with a drive or a folder
// does not pass.
int CheckPromptSpec(const char* text) {
  if (!text || !*text) return kErrBadPrompt;
  return std::strpbrk(text, "\"*+,/:;<=>?\\|") ? kErrBadPrompt : 0;
}

// Accepts empty text, otherwise at most 47 characters: an optional drive, an optional leading
// backslash, then names of the 8.3 form separated by backslashes. A directory must end in a
// backslash and a file must not.
int CheckPathText(const char* text, int is_directory) {
  if (!text || !*text) return 0;
  const std::size_t n = std::strlen(text);
  if (n > 47) return kErrPathTooLong;
  const bool ends = text[n - 1] == '\\';
  if (is_directory && !ends) return kErrDirectoryEnd;
  if (!is_directory && ends) return kErrNotFullFileSpec;
  const char* p = text;
  if (p[0] && p[1] == ':') {
    if (!IsLetter(p[0])) return kErrBadDrive;
    p += 2;
  }
  // One leading backslash is passed over; a second one makes the first component empty, which is
  // refused below.
  if (*p == '\\') ++p;
  while (true) {
    const char* end = std::strchr(p, '\\');
    const std::size_t len = end ? static_cast<std::size_t>(end - p) : std::strlen(p);
    if (len == 0) {
      // Reached for a directory's closing backslash, as in "C:\DATA\", and for a drive with
      // nothing after it.
      if (!end) return 0;  // empty component at the end
      return kErrBadPath;
    }
    // "." and ".." would leave the folder the path names: refused.
    if ((len == 1 && p[0] == '.') || (len == 2 && p[0] == '.' && p[1] == '.')) return kErrBadPath;
    int dot = -1;
    for (std::size_t i = 0; i < len; ++i) {
      const char c = p[i];
      if (std::strchr("\"*+,/:;<=>?[]|", c)) return kErrBadPath;
      if (c == '.') {
        if (dot >= 0) return kErrBadPath;
        dot = static_cast<int>(i);
      }
    }
    // dot is also the length of the part before it. "REPORT.TXT" has dot 6 and 10 - 6 - 1 = 3
    // characters after it; nine characters before the dot, or none after it, are refused.
    if (dot >= 0 && (dot > 8 || len - dot - 1 < 1 || len - dot - 1 > 3)) return kErrBadPath;
    // A name without a dot is too long past 12 characters, and not of the
    // 8.3 form past 8.
    if (len > 12) return kErrPathTooLong;
    if (dot < 0 && len > 8) return kErrBadPath;
    if (!end) return 0;
    p = end + 1;
  }
}

// Chooses the check by value kind. Text comes without a leading quote here, and a kind not listed
// passes unchecked.
int CheckConstantText(const char* text, int value_kind) {
  switch (value_kind) {
    case 0:
      return CheckPromptSpec(text);
    case 1:
      if (!IsWholeNumberInRange(text, 1, 9999)) return kErrIndexRange;
      return IsNumberInRange(text, -1e300, 1e300) ? 0 : kErrNumberRange;
    case 2: case 3: case 4: case 5: case 6: case 11: case 17: case 18: case 19: case 20: case 21:
    case 26: {
      double d;
      return ReadNumber(text, &d) ? 0 : kErrNumberRange;
    }
    case 7: case 22:
      if (!text || !*text) return 0;
      for (const char* p = text; *p; ++p)
        if (!IsDigit(*p)) return kErrNotDigits;
      return 0;
    case 8: case 23:
      if (!text || !*text) return 0;
      for (const char* p = text; *p; ++p)
        if (!IsDigit(*p) && !IsLetter(*p)) return kErrNotAlphanumeric;
      return 0;
    // Whole numbers of up to 12 digits with either sign; a double holds these exactly.
    case 9: case 10: case 24: case 25:
      return IsWholeNumberInRange(text, -999999999999.0, 999999999999.0) ? 0 : kErrNumberRange;
    case 12: case 13: case 14: case 15: case 16: case 27: case 28: case 29: case 30: case 31:
      return CheckDateTime(text, 0);
    default:
      return 0;
  }
}
