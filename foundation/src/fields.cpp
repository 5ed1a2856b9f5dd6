/*
 * Keeps typed record values as raw bytes and converts them to and from the text of a
 * comma-separated record line. AbstrField owns a buffer of ElementDescr.wLength bytes and supplies
 * copying and comparison; the derived fields interpret those bytes, the numeric ones of two bytes
 * and more through the le helpers. ToText builds its result in the field's own m_Text and returns
 * a reference, so the next ToText on that field overwrites it. Parsing does not report bad input:
 * numbers fall back to 0 or are limited, and FromText returns TRUE.
 */
#include <kx/fields.h>

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <string_view>
#include <strings.h>

#include <corvala/bytes.h>
#include <corvala/cnum.h>

#include <kx/kxassert.h>


namespace {

// The decimal number at the start of a text as the C library reads it:
// leading white space, an optional sign, digits; no digits give 0. The
// result is held to the 32-bit range, as the 32-bit conversion does.
long long Decimal(const char* s) {
  if (s == nullptr) return 0;
  // The common short form: an optional minus and up to 18 digits ended by
  // anything but a digit.
  {
    const char* p = s;
    const bool neg = *p == '-';
    if (neg) ++p;
    if (*p >= '0' && *p <= '9') {
      long long m = 0;
      int n = 0;
      while (n < 18 && p[n] >= '0' && p[n] <= '9') m = m * 10 + (p[n++] - '0');
      if (!(p[n] >= '0' && p[n] <= '9')) {
        if (neg) m = -m;
        // "3000000000" gives 2147483647.
        if (m > INT32_MAX) m = INT32_MAX;
        if (m < INT32_MIN) m = INT32_MIN;
        return m;
      }
    }
  }
  long long v = 0;
  cnum::ScanInt(s, v, 10);
  if (v > INT32_MAX) v = INT32_MAX;
  if (v < INT32_MIN) v = INT32_MIN;
  return v;
}

// The real number at the start of a text in the C locale; no number gives
// 0. "inf" and "nan" (as the writer gives them) read back as themselves.
double ParseDouble(const char* s) {
  if (s == nullptr) return 0;
  double v = 0;
  // A nonzero result means a number was read; only the words for infinity and not-a-number are
  // left to check.
  if (cnum::ScanDouble(s, v) != 0) return v;
  std::string_view t(s);
  size_t i = t.find_first_not_of(" \t\r\n\v\f");
  if (i == std::string_view::npos) return 0;
  bool neg = t[i] == '-';
  if (t[i] == '-' || t[i] == '+') ++i;
  // Three letters are enough, so the "d" that FloatText adds does not disturb: "-infd" is read as
  // minus infinity.
  std::string_view word = t.substr(i, 3);
  if (word.size() == 3 && strncasecmp(word.data(), "inf", 3) == 0)
    return neg ? -std::numeric_limits<double>::infinity() : std::numeric_limits<double>::infinity();
  if (word.size() == 3 && strncasecmp(word.data(), "nan", 3) == 0)
    return neg ? -std::numeric_limits<double>::quiet_NaN() : std::numeric_limits<double>::quiet_NaN();
  return 0;
}

float ParseFloat(const char* s) { return static_cast<float>(ParseDouble(s)); }

template <class T>
bool SameValue(T a, T b) {
  // NaNs count as equal whatever their bits. Other values are compared bit by bit, so -0.0 and 0.0
  // differ and the sign survives the text form.
  if (std::isnan(a) && std::isnan(b)) return true;
  return memcmp(&a, &b, sizeof a) == 0;
}

// The shortest text that reads back as the value.
std::string Shortest(double v) { return cnum::FormatShortest(v); }
std::string Shortest(float v) {
  // Shortest for a float's own precision (the double form would show the
  // float's binary tail).
  char buf[64];
  // 0.1f gives "0.1" here, where its value as a double would need many more digits.
  auto r = std::to_chars(buf, buf + sizeof buf, v);
  return r.ec == std::errc() ? std::string(buf, r.ptr) : cnum::FormatShortest(v);
}

// "%f" when it reads back as the same value, else the shortest form that
// does; both followed by "d".
template <class T, class Parse>
std::string FloatText(T v, Parse parse) {
  // 0.5 gives "0.500000" and is kept. 1e-9 gives "0.000000", which reads back as 0, so the
  // shortest form is tried, and 17 digits are the last resort.
  std::string t = cnum::FormatFixed(v, 6);
  if (SameValue(parse(t.c_str()), v)) return t + "d";
  t = Shortest(v);
  if (SameValue(parse(t.c_str()), v)) return t + "d";
  return cnum::FormatGeneral(v, 17) + "d";
}

// Replaces every occurrence of from by to, scanning on after each insert.
std::string ReplaceAll(const std::string& s, const std::string& from, const std::string& to) {
  // from must not be empty, or the scan would stay at the same place for ever. Inserted text is
  // not searched again, so "," can be replaced by "~,".
  std::string out;
  size_t p = 0;
  for (;;) {
    size_t q = s.find(from, p);
    if (q == std::string::npos) break;
    out.append(s, p, q - p);
    out += to;
    p = q + from.size();
  }
  out.append(s, p, std::string::npos);
  return out;
}

// Sets out to the decimal text of v, reusing its storage.
void AssignInt(std::string& out, long long v) {
  // Room enough for a sign and the 19 digits of the largest 64-bit number.
  char buf[24];
  const auto r = std::to_chars(buf, buf + sizeof buf, v);
  out.assign(buf, r.ptr);
}

void AppendInt(std::string& out, long long v) {
  char buf[24];
  const auto r = std::to_chars(buf, buf + sizeof buf, v);
  out.append(buf, r.ptr);
}

}  // namespace

// ---------------------------------------------------------------------------
// Descriptor

tagELEMENT::tagELEMENT() : wLength(0), nType(0) { memset(szName, 0, sizeof szName); }

tagELEMENT::tagELEMENT(const char* pszName, WORD wWidth, int32_t nTypeCode)
    : wLength(wWidth), nType(nTypeCode) {
  memset(szName, 0, sizeof szName);
  if (pszName != nullptr) {
    size_t n = strlen(pszName);
    // Takes at most 32 bytes of the name; a shorter one is followed by the zeros set above.
    memcpy(szName, pszName, n < 32 ? n : 32);
  }
}

// ---------------------------------------------------------------------------
// AbstrField

AbstrField::AbstrField(const tagELEMENT& descr) : ElementDescr(descr) {
  KX_ASSERT(descr.wLength > 0);
  // A width of 0 becomes 1, so there is always a byte to hold; STRING_Field also relies on this
  // when it subtracts 1 for its terminator.
  if (ElementDescr.wLength == 0) ElementDescr.wLength = 1;
  m_pValue = new BYTE[ElementDescr.wLength]();
}

AbstrField::AbstrField(const tagELEMENT& descr, const void* pInitial) : AbstrField(descr) {
  // Reads the full width, so pInitial must point at that many bytes.
  if (pInitial != nullptr) memcpy(m_pValue, pInitial, ElementDescr.wLength);
}

AbstrField::AbstrField(const AbstrField& other) : ElementDescr(other.ElementDescr) {
  m_pValue = new BYTE[ElementDescr.wLength];
  memcpy(m_pValue, other.m_pValue, ElementDescr.wLength);
}

AbstrField& AbstrField::operator=(const AbstrField& other) {
  if (this == &other) return *this;
  if (ElementDescr.wLength != other.ElementDescr.wLength) {
    // Allocated before the old buffer is deleted, so a failed allocation leaves this field
    // unchanged.
    BYTE* p = new BYTE[other.ElementDescr.wLength];
    delete[] m_pValue;
    m_pValue = p;
  }
  // Name, type and width come over as well as the value.
  ElementDescr = other.ElementDescr;
  memcpy(m_pValue, other.m_pValue, ElementDescr.wLength);
  return *this;
}

AbstrField::~AbstrField() { delete[] m_pValue; }

// Copies the full width; null leaves the value as it is, while STRING_Field's version clears it.
void AbstrField::SetValue(const void* p) {
  if (p != nullptr) memcpy(m_pValue, p, ElementDescr.wLength);
}

// pMem must have room for the full width.
void AbstrField::StoreValue(void* pMem) const {
  if (pMem == nullptr) return;
  memset(pMem, 0, ElementDescr.wLength);
  memcpy(pMem, m_pValue, ElementDescr.wLength);
}

void AbstrField::LoadValue(const void* pMem) { SetValue(pMem); }

// The base has no copy to offer and returns null. The derived fields return a new object that the
// caller must delete.
AbstrField* AbstrField::Clone() const { return nullptr; }

// Compared over this field's width; a narrower other field is never equal
// (its value ends before that width).
bool AbstrField::operator==(const AbstrField& other) const {
  // This makes the comparison one-sided: a 2-byte field can equal a 4-byte one with the same first
  // bytes, but not the other way round. Names and types are not compared.
  if (other.ElementDescr.wLength < ElementDescr.wLength) return false;
  return memcmp(m_pValue, other.m_pValue, ElementDescr.wLength) == 0;
}

void AbstrField::Dump() {
  const std::string& text = ToText();
  printf("%s = %s ;\n", ElementDescr.szName, text.c_str());
}

// ---------------------------------------------------------------------------
// UCHAR_Field

UCHAR_Field::UCHAR_Field(const char* pszName) : AbstrField(tagELEMENT(pszName, 1, KXFT_UCHAR)) {}

UCHAR_Field::UCHAR_Field(const char* pszName, const void* pInitial)
    : AbstrField(tagELEMENT(pszName, 1, KXFT_UCHAR), pInitial) {}

const std::string& UCHAR_Field::ToText() {
  // Written as a number and not as a character: the byte 65 gives "65".
  AssignInt(m_Text, m_pValue[0]);
  return m_Text;
}

BOOL UCHAR_Field::FromText(const char* pszText) {
  // Keeps the low 8 bits: 300 is stored as 44 and -1 as 255.
  BYTE b = static_cast<BYTE>(static_cast<uint64_t>(Decimal(pszText)) & 0xff);
  SetValue(&b);
  return TRUE;
}

AbstrField* UCHAR_Field::Clone() const { return new UCHAR_Field(*this); }

// ---------------------------------------------------------------------------
// SHORT_Field

SHORT_Field::SHORT_Field(const char* pszName) : AbstrField(tagELEMENT(pszName, 2, KXFT_SHORT)) {}

SHORT_Field::SHORT_Field(const char* pszName, const void* pInitial)
    : AbstrField(tagELEMENT(pszName, 2, KXFT_SHORT), pInitial) {}

int16_t SHORT_Field::Get() const { return le::GetS16(m_pValue); }

const std::string& SHORT_Field::ToText() {
  AssignInt(m_Text, Get());
  return m_Text;
}

// Adds straight to the caller's line and leaves m_Text alone.
void SHORT_Field::AppendText(std::string& out) { AppendInt(out, Get()); }

void SHORT_Field::Set(int16_t v) {
  BYTE b[2];
  le::Put16(b, static_cast<uint16_t>(v));
  if (ElementDescr.wLength == 2)
    memcpy(m_pValue, b, 2);
  else
    SetValue(b);
}

// Numbers below -32768 or above 65536 become 0; then the low 16 bits.
BOOL SHORT_Field::FromText(const char* pszText) {
  long long n = Decimal(pszText);
  if (n < -32768 || n > 65536) n = 0;
  // 40000 is stored as -25536 and 65535 as -1; 65536 passes the check above but its low 16 bits
  // are 0.
  Set(static_cast<int16_t>(static_cast<uint16_t>(n)));
  return TRUE;
}

AbstrField* SHORT_Field::Clone() const { return new SHORT_Field(*this); }

// ---------------------------------------------------------------------------
// LONG_Field

LONG_Field::LONG_Field(const char* pszName) : AbstrField(tagELEMENT(pszName, 4, KXFT_LONG)) {}

LONG_Field::LONG_Field(const char* pszName, const void* pInitial)
    : AbstrField(tagELEMENT(pszName, 4, KXFT_LONG), pInitial) {}

int32_t LONG_Field::Get() const { return le::GetS32(m_pValue); }

const std::string& LONG_Field::ToText() {
  AssignInt(m_Text, Get());
  return m_Text;
}

void LONG_Field::AppendText(std::string& out) { AppendInt(out, Get()); }

void LONG_Field::Set(int32_t v) {
  BYTE b[4];
  le::Put32(b, static_cast<uint32_t>(v));
  if (ElementDescr.wLength == 4)
    memcpy(m_pValue, b, 4);
  else
    SetValue(b);
}

BOOL LONG_Field::FromText(const char* pszText) {
  // Decimal has already limited the number to 32 bits, so the casts lose nothing.
  Set(static_cast<int32_t>(static_cast<uint32_t>(Decimal(pszText))));
  return TRUE;
}

AbstrField* LONG_Field::Clone() const { return new LONG_Field(*this); }

// ---------------------------------------------------------------------------
// BOOL_Field

BOOL_Field::BOOL_Field(const char* pszName) : AbstrField(tagELEMENT(pszName, 4, KXFT_LONG)) {}

BOOL_Field::BOOL_Field(const char* pszName, const void* pInitial)
    : AbstrField(tagELEMENT(pszName, 4, KXFT_LONG), pInitial) {}

int32_t BOOL_Field::Get() const { return le::GetS32(m_pValue); }

const std::string& BOOL_Field::ToText() {
  // The text shows the low 16 bits only, whereas Get returns all 32.
  AssignInt(m_Text, le::GetS16(m_pValue));
  return m_Text;
}

BOOL BOOL_Field::FromText(const char* pszText) {
  // Looks at the low 16 bits and stores exactly 0 or 1: "7" gives 1, "65536" gives 0.
  uint64_t low = static_cast<uint64_t>(Decimal(pszText)) & 0xffff;
  BYTE b[4];
  le::Put32(b, low != 0 ? 1 : 0);
  SetValue(b);
  return TRUE;
}

AbstrField* BOOL_Field::Clone() const { return new BOOL_Field(*this); }

// ---------------------------------------------------------------------------
// FLOAT_Field and DOUBLE_Field

FLOAT_Field::FLOAT_Field(const char* pszName) : AbstrField(tagELEMENT(pszName, 4, KXFT_FLOAT)) {}

FLOAT_Field::FLOAT_Field(const char* pszName, const void* pInitial)
    : AbstrField(tagELEMENT(pszName, 4, KXFT_FLOAT), pInitial) {}

float FLOAT_Field::Get() const {
  uint32_t bits = le::Get32(m_pValue);
  float f;
  // Copying the bits avoids reading an integer through a float pointer and keeps NaN and signed
  // zero as stored.
  memcpy(&f, &bits, sizeof f);
  return f;
}

const std::string& FLOAT_Field::ToText() {
  // ParseFloat is passed so that the read-back test is made at float precision.
  m_Text = FloatText(Get(), ParseFloat);
  return m_Text;
}

BOOL FLOAT_Field::FromText(const char* pszText) {
  float f = ParseFloat(pszText);
  uint32_t bits;
  memcpy(&bits, &f, sizeof bits);
  BYTE b[4];
  le::Put32(b, bits);
  SetValue(b);
  return TRUE;
}

AbstrField* FLOAT_Field::Clone() const { return new FLOAT_Field(*this); }

DOUBLE_Field::DOUBLE_Field(const char* pszName)
    : AbstrField(tagELEMENT(pszName, 8, KXFT_DOUBLE)) {}

DOUBLE_Field::DOUBLE_Field(const char* pszName, const void* pInitial)
    : AbstrField(tagELEMENT(pszName, 8, KXFT_DOUBLE), pInitial) {}

double DOUBLE_Field::Get() const {
  uint64_t bits = le::Get64(m_pValue);
  double d;
  memcpy(&d, &bits, sizeof d);
  return d;
}

const std::string& DOUBLE_Field::ToText() {
  m_Text = FloatText(Get(), ParseDouble);
  return m_Text;
}

BOOL DOUBLE_Field::FromText(const char* pszText) {
  double d = ParseDouble(pszText);
  uint64_t bits;
  memcpy(&bits, &d, sizeof bits);
  BYTE b[8];
  le::Put64(b, bits);
  SetValue(b);
  return TRUE;
}

AbstrField* DOUBLE_Field::Clone() const { return new DOUBLE_Field(*this); }

// ---------------------------------------------------------------------------
// STRING_Field

STRING_Field::STRING_Field(const char* pszName, WORD nLength)
    : AbstrField(tagELEMENT(pszName, nLength, KXFT_STRING)) {}

STRING_Field::STRING_Field(const char* pszName, WORD nLength, const void* pInitial)
    : AbstrField(tagELEMENT(pszName, nLength, KXFT_STRING)) {
  // Not passed to the base, which would copy nLength bytes even from a shorter text; SetValue
  // stops at the terminator.
  SetValue(pInitial);
}

void STRING_Field::SetValue(const void* p) {
  // Clears first, so the rest of the buffer is zero and equal texts compare equal as bytes. For
  // the same reason p must not point into this field's own value.
  memset(m_pValue, 0, ElementDescr.wLength);
  if (p == nullptr) return;
  const char* s = static_cast<const char*>(p);
  // One byte is kept for the terminator: a width of 8 holds 7 characters, so "abcdefghij" is cut
  // to "abcdefg".
  size_t n = strnlen(s, ElementDescr.wLength - 1u);
  memcpy(m_pValue, s, n);
}

// Fills the whole width, with zeros behind the text.
void STRING_Field::StoreValue(void* pMem) const {
  if (pMem == nullptr) return;
  memset(pMem, 0, ElementDescr.wLength);
  size_t n = strnlen(Get(), ElementDescr.wLength);
  memcpy(pMem, m_pValue, n);
}

void STRING_Field::LoadValue(const void* pMem) { SetValue(pMem); }

// Escapes for the record line: "," becomes "~,", a line break "^Enter^".
// A bare line feed is written as a line break too, so it cannot split the
// line. A value whose end is "~" (perhaps followed by commas) gets "~,"
// appended, which the record reader takes off again.
const std::string& STRING_Field::ToText() {
  const size_t len = strnlen(Get(), ElementDescr.wLength);
  // A text with nothing to escape is its own form.
  bool plain = true;
  for (size_t i = 0; i < len && plain; ++i) {
    const char c = Get()[i];
    // Must name the same characters as the test in AppendText. A carriage return needs no entry:
    // it is escaped only together with a line feed.
    plain = c != ',' && c != '\n' && c != '~';
  }
  if (plain) {
    m_Text.assign(Get(), len);
    return m_Text;
  }
  std::string v(Get(), len);
  std::string t = ReplaceAll(v, ",", "~,");
  // Must come before the bare line feed, or the pair would leave its carriage return in the line.
  t = ReplaceAll(t, "\r\n", "^Enter^");
  t = ReplaceAll(t, "\n", "^Enter^");
  // Looks at the unescaped value: "x~" becomes "x~~," and "x~," becomes "x~~,~,". A value made
  // only of commas gets nothing extra.
  size_t end = v.find_last_not_of(',');
  if (end != std::string::npos && v[end] == '~') t += "~,";
  m_Text = t;
  return m_Text;
}

void STRING_Field::AppendText(std::string& out) {
  const size_t len = strnlen(Get(), ElementDescr.wLength);
  for (size_t i = 0; i < len; ++i) {
    const char c = Get()[i];
    if (c == ',' || c == '\n' || c == '~') {
      // From the first such character on, the whole value is left to ToText; nothing has been
      // added to out before this.
      out += ToText();
      return;
    }
  }
  out.append(Get(), len);
}

BOOL STRING_Field::FromText(const char* pszText) {
  // Without a '^' there can be no "^Enter^", so the text is stored directly; null is stored as an
  // empty text.
  if (pszText == nullptr || std::strchr(pszText, '^') == nullptr) {
    SetValue(pszText != nullptr ? pszText : "");
    return TRUE;
  }
  // Undoes line breaks only; "~," passes through as it is. A bare line feed written by ToText
  // comes back as "\r\n".
  std::string t = ReplaceAll(pszText, "^Enter^", "\r\n");
  SetValue(t.c_str());
  return TRUE;
}

AbstrField* STRING_Field::Clone() const { return new STRING_Field(*this); }
