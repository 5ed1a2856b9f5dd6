/*
 * Converts dialog field values between raw storage, numbers, texts, month-and-day values and
 * times. KXValue is the common interface: its own accessors fail, and a subclass overrides those
 * that make sense for it. FromStorage builds a value from typed memory, MakeDefault builds one
 * without storage, and Assign or the setters convert into an existing one. For dates and times
 * typed as text, ValidateText judges the input, NormalizeText rewrites it to digits, one separator
 * and digits, and Assign reads that form into two numbers. Values share no state, so they depend
 * on each other only through GetType and the getters.
 */
#include <softdlg/softrec.h>

#include <corvala/cnum.h>
#include <kx/fault.h>

#include <climits>
#include <cstdint>
#include <cstring>
#include <string>

#include "report.h"

// Clamps to the 32-bit range even where long is 64 bits wide, so a scanned 3000000000 comes back
// as 2147483647. Null and text that ScanInt does not accept both give 0, so a caller cannot tell
// them from a real zero.
long KXTextToLong(const char* psz) {
  if (psz == nullptr) return 0;
  long long v = 0;
  bool overflow = false;
  if (cnum::ScanInt(psz, v, 10, &overflow) == 0) return 0;
  if (v > INT32_MAX) v = INT32_MAX;
  if (v < INT32_MIN) v = INT32_MIN;
  return static_cast<long>(v);
}

CString KXLoadSoftString(UINT nID) {
  CString s;
  s.LoadStringA(nID);
  return s;
}

namespace {

CString Number(long v) { return CString(cnum::FormatInt(v).c_str()); }

// Keeps the low 32 bits. Where long has 64 bits, 4294967297 becomes 1; where it has 32, nothing
// changes.
long As32(long v) { return static_cast<long>(static_cast<int32_t>(v)); }

// For numbers that must fit: an out-of-range value fails with a message that begins with `what`.
// Low16 is the counterpart that wraps instead of failing.
short Check16(long v, const char* what) {
  SOFT_CHECK(v >= -32768 && v <= 32767, "%s %ld does not fit a 16-bit value", what, v);
  return static_cast<short>(v);
}

// Wraps into 16 bits: 70000 becomes 4464 (70000 - 65536), and 40000 becomes -25536.
short Low16(long v) { return static_cast<short>(static_cast<uint16_t>(v & 0xFFFF)); }

// Copying bytes with memcpy puts no alignment demand on field storage, which a cast to int32_t*
// would. The caller must guarantee four readable bytes.
int32_t Read32(const void* p) {
  int32_t v;
  std::memcpy(&v, p, sizeof v);
  return v;
}
int16_t Read16(const void* p) {
  int16_t v;
  std::memcpy(&v, p, sizeof v);
  return v;
}

// Being noreturn, it lets the accessors below have no return statement and lets the default cases
// end without setting a member.
[[noreturn]] void Unsupported(const char* cls, const char* what, WORD w) {
  SOFT_FAIL("%s cannot %s (0x%04X)", cls, what, w);
}

void CheckMem(const void* pMem) { SOFT_CHECK(pMem != nullptr, "a field without storage"); }

}  // namespace

// ---- base -----------------------------------------------------------------------

WORD KXValue::GetFlags() const { Unsupported("a value", "give flags", GetType()); }
long& KXValue::GetInt32() { Unsupported("a value", "give a 32-bit number", GetType()); }
short& KXValue::GetInt16() { Unsupported("a value", "give a 16-bit number", GetType()); }
CString& KXValue::GetText() { Unsupported("a value", "give a text", GetType()); }
KXRecArray* KXValue::GetRecArray() { Unsupported("a value", "give records", GetType()); }
KXValue& KXValue::Assign(const KXValue& source) { Unsupported("a value", "take a value", source.GetType()); }
KXValue& KXValue::SetInt32(const long&) { Unsupported("a value", "take a 32-bit number", GetType()); }
KXValue& KXValue::SetInt16(const short&) { Unsupported("a value", "take a 16-bit number", GetType()); }
KXValue& KXValue::SetText(const CString&) { Unsupported("a value", "take a text", GetType()); }
KXValue& KXValue::SetRecArray(const KXRecArray&) { Unsupported("a value", "take records", GetType()); }

// The caller owns the returned object. wType selects the class and wMemRep tells that class how to
// read pMem, so a wrong wMemRep means reading the memory as something else. Month-and-day and time
// have no storage form here and end in the default case; they are filled by Assign from a text.
KXValue* KXValue::FromStorage(WORD wType, const void* pMem, WORD wMemRep) {
  KXValue* v = nullptr;
  switch (wType) {
    case NT_INT16: v = new KXInt16(pMem, wMemRep); break;
    case NT_INT32: v = new KXInt32(pMem, wMemRep); break;
    case NT_TEXT: v = new KXText(pMem, wMemRep); break;
    case NT_BOOL: v = new KXBool(pMem, wMemRep); break;
    case NT_RECORDSET:
      // The check comes before the cast because a void pointer carries no type: wMemRep is the
      // only evidence that a KXObArray is there.
      SOFT_CHECK(wMemRep == MR_OBARRAY, "a record set is stored as an object array, not 0x%04X", wMemRep);
      CheckMem(pMem);
      v = new KXSoftRecSet(static_cast<KXObArray*>(const_cast<void*>(pMem)));
      break;
    default: SOFT_FAIL("a value of type %u cannot be read from storage", wType);
  }
  return v;
}

// The caller owns the result. This covers two types more than FromStorage, month-and-day and time.
KXValue* KXValue::MakeDefault(WORD wType) {
  switch (wType) {
    case NT_INT16: return new KXInt16();
    case NT_INT32: return new KXInt32();
    case NT_TEXT: return new KXText();
    case NT_BOOL: return new KXBool();
    case NT_MONTHANDDAY: return new KXMonthAndDay();
    case NT_TIME: return new KXTime();
    case NT_RECORDSET: return new KXSoftRecSet();
    default: SOFT_FAIL("no value class for type %u", wType);
  }
}

// ---- KXInt16 -----------------------------------------------------------------------

// Numbers in text storage come from files and users: a number outside the
// 16-bit range keeps its low 16 bits, as text conversions do.
KXInt16::KXInt16(const void* pMem, WORD wMemRep) {
  CheckMem(pMem);
  switch (wMemRep) {
    // KXTextToLong clamps first and the wrap follows, so the text "3000000000" becomes 2147483647
    // and then -1.
    case MR_CHAR: m_n = Low16(KXTextToLong(static_cast<const char*>(pMem))); break;
    case MR_INT16: m_n = Read16(pMem); break;
    case MR_BOOL: m_n = Low16(Read32(pMem)); break;
    case MR_STRING: m_n = Low16(KXTextToLong(*static_cast<const CString*>(pMem))); break;
    default: Unsupported("KXInt16", "be read from storage", wMemRep);
  }
}

KXValue& KXInt16::Assign(const KXValue& source) {
  // The getters are not const, so the const has to be cast away; the source is only read. The
  // other Assign methods do the same.
  auto& s = const_cast<KXValue&>(source);
  switch (source.GetType()) {
    case NT_INT16: m_n = s.GetInt16(); break;
    // A number is checked where a text wraps: 40000 from a KXInt32 fails, while the text "40000"
    // in the NT_TEXT case is stored as -25536.
    case NT_INT32: m_n = Check16(s.GetInt32(), "the number"); break;
    case NT_TEXT: m_n = Low16(KXTextToLong(s.GetText())); break;
    case NT_BOOL: m_n = Check16(s.GetInt32(), "the flag"); break;
    default: Unsupported("KXInt16", "take the value of type", source.GetType());
  }
  return *this;
}
KXValue& KXInt16::SetInt32(const long& v) { m_n = Check16(v, "the number"); return *this; }
KXValue& KXInt16::SetInt16(const short& v) { m_n = v; return *this; }
KXValue& KXInt16::SetText(const CString& t) { m_n = Low16(KXTextToLong(t)); return *this; }

// ---- KXInt32 -----------------------------------------------------------------------

KXInt32::KXInt32(const void* pMem, WORD wMemRep) {
  CheckMem(pMem);
  switch (wMemRep) {
    case MR_CHAR: m_n = KXTextToLong(static_cast<const char*>(pMem)); break;
    // Flags and 32-bit numbers both occupy four bytes in storage, so one read serves both.
    case MR_INT32:
    case MR_BOOL: m_n = Read32(pMem); break;
    case MR_INT16: m_n = Read16(pMem); break;
    default: Unsupported("KXInt32", "be read from storage", wMemRep);
  }
}
KXValue& KXInt32::Assign(const KXValue& source) {
  auto& s = const_cast<KXValue&>(source);
  switch (source.GetType()) {
    case NT_INT16: m_n = s.GetInt16(); break;
    case NT_INT32:
    // A flag hands out its number through GetInt32, which is why both types can share this line.
    case NT_BOOL: m_n = As32(s.GetInt32()); break;
    case NT_TEXT: m_n = KXTextToLong(s.GetText()); break;
    default: Unsupported("KXInt32", "take the value of type", source.GetType());
  }
  return *this;
}
KXValue& KXInt32::SetInt32(const long& v) { m_n = As32(v); return *this; }
KXValue& KXInt32::SetInt16(const short& v) { m_n = v; return *this; }
KXValue& KXInt32::SetText(const CString& t) { m_n = KXTextToLong(t); return *this; }

// ---- KXText --------------------------------------------------------------------------

KXText::KXText(const void* pMem, WORD wMemRep) {
  CheckMem(pMem);
  switch (wMemRep) {
    case MR_CHAR: m_s = static_cast<const char*>(pMem); break;
    // The memory holds the 32-bit id of a string resource, not characters, so the id is read first
    // and the text is loaded from it.
    case MR_MEMSTRINGTABLEID: m_s = KXLoadSoftString(static_cast<uint32_t>(Read32(pMem))); break;
    case MR_INT32: m_s = Number(Read32(pMem)); break;
    case MR_INT16: m_s = Number(Read16(pMem)); break;
    case MR_BOOL: m_s = Read32(pMem) != 0 ? "Yes" : "No"; break;
    case MR_STRING: m_s = *static_cast<const CString*>(pMem); break;
    default: Unsupported("KXText", "be read from storage", wMemRep);
  }
}
KXValue& KXText::Assign(const KXValue& source) {
  auto& s = const_cast<KXValue&>(source);
  switch (source.GetType()) {
    case NT_INT16: m_s = Number(s.GetInt16()); break;
    case NT_INT32: m_s = Number(s.GetInt32()); break;
    case NT_TEXT: m_s = s.GetText(); break;
    case NT_BOOL: m_s = s.GetInt32() != 0 ? "Yes" : "No"; break;
    // GetType alone vouches for the downcast: a class that returned NT_MONTHANDDAY without being a
    // KXMonthAndDay would break it. The parts are written without padding, so March 7 gives "3/7".
    case NT_MONTHANDDAY: {
      const auto& md = static_cast<const KXMonthAndDay&>(source);
      m_s = Number(md.GetMonth()) + "/" + Number(md.GetDay());
      break;
    }
    case NT_TIME: {
      const auto& tm = static_cast<const KXTime&>(source);
      m_s = Number(tm.GetHour()) + ":" + Number(tm.GetMinute());
      break;
    }
    default: Unsupported("KXText", "take the value of type", source.GetType());
  }
  return *this;
}
KXValue& KXText::SetInt32(const long& v) { m_s = Number(v); return *this; }
KXValue& KXText::SetInt16(const short& v) { m_s = Number(v); return *this; }
KXValue& KXText::SetText(const CString& t) { m_s = t; return *this; }

// ---- KXBool --------------------------------------------------------------------------

KXBool::KXBool(const void* pMem, WORD wMemRep) {
  CheckMem(pMem);
  switch (wMemRep) {
    // The number is kept as it is, not reduced to 0 or 1. Readers must therefore test for nonzero,
    // as KXText does, and not compare with 1.
    case MR_INT16: m_n = Read16(pMem); break;
    case MR_BOOL: m_n = Read32(pMem); break;
    // Only emptiness counts for a stored string; its wording is not looked at.
    case MR_STRING: m_n = static_cast<const CString*>(pMem)->IsEmpty() ? 0 : 1; break;
    default: Unsupported("KXBool", "be read from storage", wMemRep);
  }
}
KXValue& KXBool::Assign(const KXValue& source) {
  auto& s = const_cast<KXValue&>(source);
  switch (source.GetType()) {
    case NT_INT16: m_n = s.GetInt16(); break;
    case NT_INT32:
    case NT_BOOL: m_n = As32(s.GetInt32()); break;
    // The comparison is exact and case-sensitive, so "no" counts as true just like "Yes".
    case NT_TEXT: m_n = std::strcmp(s.GetText(), "No") == 0 ? 0 : 1; break;
    default: Unsupported("KXBool", "take the value of type", source.GetType());
  }
  return *this;
}
KXValue& KXBool::SetInt32(const long& v) { m_n = As32(v); return *this; }
KXValue& KXBool::SetInt16(const short& v) { m_n = v; return *this; }
// Both "No" and "0" mean false here, and any other text means true.
KXValue& KXBool::SetText(const CString& t) {
  const char* s = t;
  m_n = (std::strcmp(s, "No") == 0 || std::strcmp(s, "0") == 0) ? 0 : 1;
  return *this;
}

// ---- month-and-day and time -------------------------------------------------------------

namespace {

// Fixed ASCII ranges keep the result independent of the locale, and a negative char is harmless,
// which it would not be for the <cctype> functions. A byte above 127 belongs to none of the four
// classes.
bool IsDigit(char c) { return c >= '0' && c <= '9'; }
bool IsAlpha(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
bool IsSpace(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }
bool IsPunct(char c) { return c > ' ' && c < 127 && !IsDigit(c) && !IsAlpha(c); }

// A text of blanks only gives an empty string: the first loop runs a up to b, and the second then
// has nothing to do.
std::string Trim(const std::string& s) {
  size_t a = 0, b = s.size();
  while (a < b && IsSpace(s[a])) ++a;
  while (b > a && IsSpace(s[b - 1])) --b;
  return s.substr(a, b - a);
}

// True for an empty string as well, so callers that need at least one digit must test the size
// themselves.
bool AllDigits(const std::string& s) {
  for (char c : s)
    if (!IsDigit(c)) return false;
  return true;
}

// Does not guard against overflow or other characters. The callers pass digits only, two at most;
// an empty string gives 0.
int SmallNumber(const std::string& digits) {
  int v = 0;
  for (char c : digits) v = v * 10 + (c - '0');
  return v;
}

// The leading run of digits of s from `at`, as a 16-bit number; the end of
// the run in `end`. False when no digit is there.
bool LeadingNumber(const std::string& s, size_t at, short& out, size_t& end) {
  // `end` is set even when the result is false, while `out` stays untouched, so the caller has to
  // supply its own fallback number.
  end = at;
  while (end < s.size() && IsDigit(s[end])) ++end;
  if (end == at) return false;
  long v = KXTextToLong(s.substr(at, end - at).c_str());
  out = static_cast<short>(static_cast<uint16_t>(v & 0xFFFF));
  return true;
}

}  // namespace

// No year is known, so February is allowed 29 days. The default also answers 30 for numbers that
// are no month; CheckText rules those out before it asks.
int KXMonthAndDay::DaysInMonth(int nMonth) {
  switch (nMonth) {
    case 1: case 3: case 5: case 7: case 8: case 10: case 12: return 31;
    case 2: return 29;
    default: return 30;
  }
}

// Returns 0 for a good text, otherwise a code from 1 to 7 that ValidateText turns into a message.
// nMonth is written only with code 6, the one message that needs it. For "2/30" the month passes,
// 30 exceeds 29, and the result is 6 with nMonth 2.
int KXMonthAndDay::CheckText(const CString& text, int& nMonth) {
  std::string s(static_cast<const char*>(text));
  size_t slash = s.find('/');
  if (slash == std::string::npos) return 2;
  std::string m = Trim(s.substr(0, slash));
  // An empty month passes this test and is caught by the length test after it, as code 3.
  if (!AllDigits(m)) return 1;
  if (m.size() < 1 || m.size() > 2) return 3;
  int month = SmallNumber(m);
  if (month < 1 || month > 12) return 5;
  std::string d = Trim(s.substr(slash + 1));
  if (d.empty()) return 7;
  // A second slash lands here: "1/2/3" leaves "2/3" as the day, which is not all digits.
  if (!AllDigits(d)) return 1;
  if (d.size() > 2) return 4;
  int day = SmallNumber(d);
  if (day < 1 || day > DaysInMonth(month)) {
    nMonth = month;
    return 6;
  }
  return 0;
}

BOOL KXMonthAndDay::ValidateText(const CString& text, int nQuiet) {
  int month = 0;
  int code = CheckText(text, month);
  if (code == 0) return TRUE;
  if (!nQuiet) {
    // Indexed by the code from CheckText, so the order matters: codes 2 and 3 map to 8090 and
    // 8089. Entry 0 only fills the place of the success code.
    static const UINT ids[] = {0, 8088, 8090, 8089, 8091, 8092, 8093, 8094};
    if (code == 6) {
      // The month's last day comes first, then the month: "2/30" reports 29 and 2.
      KXSoftReport(8093, {Number(DaysInMonth(month)), Number(month)});
    } else {
      KXSoftReport(ids[code], {});
    }
  }
  return FALSE;
}

// Joins the first two runs of digits with a slash, whatever stood between them: " 3 / 7 " becomes
// "3/7". Leading zeros stay, and a missing run leaves its side of the slash empty.
void KXMonthAndDay::NormalizeText(CString& text) {
  std::string s = Trim(static_cast<const char*>(text));
  std::string out;
  size_t i = 0;
  while (i < s.size() && IsDigit(s[i])) out += s[i++];
  out += '/';
  while (i < s.size() && !IsDigit(s[i])) ++i;
  while (i < s.size() && IsDigit(s[i])) out += s[i++];
  text = out.c_str();
}

KXValue& KXMonthAndDay::Assign(const KXValue& source) {
  SOFT_CHECK(source.GetType() == NT_TEXT, "a month and day is read from a text only");
  std::string s(static_cast<const char*>(const_cast<KXValue&>(source).GetText()));
  size_t a = 0;
  while (a < s.size() && IsSpace(s[a])) ++a;
  size_t end = a;
  // No leading number means no date at all, so both parts become 0, which CheckText accepts for
  // neither a month nor a day.
  if (!LeadingNumber(s, a, m_nMonth, end)) {
    m_nMonth = 0;
    m_nDay = 0;
    return *this;
  }
  size_t end2 = end;
  // Skips exactly one character after the month, whatever it is. "3/7" gives day 7, but in "3 / 7"
  // the next position holds the slash and the day becomes 0, so the text should have gone through
  // NormalizeText first.
  if (end + 1 > s.size() || !LeadingNumber(s, end + 1, m_nDay, end2)) m_nDay = 0;
  return *this;
}

// Returns 0 for a good time, otherwise the id of the message to show. Leading blanks are dropped,
// then a small state machine collects up to two hour digits, skips separators and collects two
// minute digits.
UINT KXTime::CheckText(CString text) {
  std::string s(static_cast<const char*>(text));
  size_t a = 0;
  while (a < s.size() && IsSpace(s[a])) ++a;
  s = s.substr(a);
  const size_t L = s.size();
  for (char c : s)
    if (IsAlpha(c)) return 8095;
  // Three digits alone are one hour digit and two minute digits, as the
  // standard form writes them.
  if (L == 3 && AllDigits(s)) return SmallNumber(s.substr(1)) <= 59 ? 0 : 8123;

  const bool hasColon = s.find(':') != std::string::npos;
  enum { Hours, Separator, Minutes } state = Hours;
  std::string hour, minute;
  int count = 0;
  bool complete = false, stopped = false;
  for (size_t i = 0; i < L && !stopped;) {
    char c = s[i];
    bool last = i + 1 == L;
    switch (state) {
      case Hours:
        if (IsDigit(c)) {
          // A third digit in a row cannot belong to the hour. The `continue` skips ++i, so the
          // same digit is seen again as a minute: "1230" splits into 12 and 30.
          if (++count == 3) {
            count = 0;
            state = Separator;
            continue;  // this digit starts the minutes
          }
          hour += c;
        } else if (!hour.empty() && !last) {
          count = 0;
          state = Separator;
        } else if (!hour.empty()) {
          stopped = true;  // incomplete
        } else {
          return 8123;
        }
        break;
      case Separator:
        // Any number of blanks and punctuation marks may stand between hour and minutes.
        if (IsSpace(c) || IsPunct(c)) break;
        if (!IsDigit(c)) return 8123;
        minute += c;
        count = 1;
        state = Minutes;
        // With a colon, a single minute digit at the end is incomplete, so "12:5" is refused.
        if (last && hasColon) stopped = true;
        break;
      case Minutes:
        if (IsDigit(c)) {
          if (++count == 3) return 8123;
          minute += c;
          if (count == 2) complete = true;
        } else if (count == 2) {
          complete = true;
        } else {
          return 8123;
        }
        break;
    }
    ++i;
  }
  // Without a colon, three characters with one minute digit count as complete: "9.5" is read as 9
  // and 5, while "9:5" was stopped above.
  if (L == 3 && !stopped) complete = true;
  if (!complete) return 8123;
  int h = hour.empty() ? 0 : SmallNumber(hour);
  int m = minute.empty() ? 0 : SmallNumber(minute);
  return h <= 23 && m <= 59 ? 0 : 8123;
}

BOOL KXTime::ValidateText(CString text, int nQuiet) {
  // The code already is a message id, so unlike the month-and-day check no table is needed.
  UINT code = CheckText(text);
  if (code == 0) return TRUE;
  if (!nQuiet) KXSoftReport(code, {});
  return FALSE;
}

void KXTime::NormalizeText(CString& text) {
  std::string s = Trim(static_cast<const char*>(text));
  std::string out;
  // Digits alone are split before the last two: "1230" becomes "12:30" and "930" becomes "9:30".
  // Any other count of digits leaves the text empty.
  if (AllDigits(s)) {
    if (s.size() == 4) out = s.substr(0, 2) + ":" + s.substr(2);
    else if (s.size() == 3) out = s.substr(0, 1) + ":" + s.substr(1);
  } else {
    size_t i = 0;
    while (i < s.size() && IsDigit(s[i])) out += s[i++];
    out += ':';
    while (i < s.size() && !IsDigit(s[i])) ++i;
    // An hour followed only by separators gets full minutes, so "9." becomes "9:00".
    if (i == s.size()) {
      out += "00";
    } else {
      while (i < s.size() && IsDigit(s[i])) out += s[i++];
    }
  }
  text = out.c_str();
}

KXValue& KXTime::Assign(const KXValue& source) {
  SOFT_CHECK(source.GetType() == NT_TEXT, "a time is read from a text only");
  std::string s(static_cast<const char*>(const_cast<KXValue&>(source).GetText()));
  size_t a = 0;
  while (a < s.size() && IsSpace(s[a])) ++a;
  size_t end = a;
  if (!LeadingNumber(s, a, m_nHour, end)) {
    // Midnight makes 0 a real hour and a real minute, so a missing part is marked by 25 and 60,
    // just past the ranges CheckText accepts.
    m_nHour = 25;
    m_nMinute = 60;
    return *this;
  }
  size_t end2 = end;
  // The minutes must start right after one separator character. Undivided digits such as "930"
  // would be read as hour 930 with no minutes, so NormalizeText has to split them first.
  if (end + 1 > s.size() || !LeadingNumber(s, end + 1, m_nMinute, end2)) m_nMinute = 60;
  return *this;
}
