// The directory's text forms: attribute lists, search filters,
// attribute-value strings, value texts and the hex text of binary values.
#pragma once
#include <cstddef>
#include <cstdint>
#include <ctime>
#include <string>

namespace kxc {

inline constexpr const char* kValueSep = "~{value}~";
inline constexpr const char* kAttribSep = "~{attrib}~";
inline constexpr const char* kMultiSep = "~{mv}~";

// Attribute names separated by commas, at most 1023 characters.
class CAttrList {
 public:
  static constexpr size_t kCapacity = 1023;
  static constexpr size_t kMaxName = 127;
  // Empties the list, then appends the names; a name that does not fit ends
  // the addition (logged), the names before it stay.
  void Add(std::initializer_list<const char*> names);
  const std::string& text() const { return text_; }

 private:
  std::string text_;
};

// Operator codes of the filter conditions.
enum FilterOp { kEq = 1, kNe = 2, kGe = 3, kLe = 4, kNotGe = 5, kNotLe = 6 };

class CLdapFilter {
 public:
  CLdapFilter() = default;
  explicit CLdapFilter(const char* objectClass) { Reset(objectClass); }
  // Join mode: 1 "|", any other "&".
  static CLdapFilter Join(int mode);
  void Reset(const char* objectClass);
  void AddCondition(const char* attribute, int32_t value, int op);
  // The value is escaped as RFC 4515 prescribes.
  void AddTextCondition(const char* attribute, const std::string& value, int op);
  void AddFilter(const CLdapFilter& other);
  const std::string& text() const { return text_; }

 private:
  void Insert(const std::string& piece);
  std::string text_;
};

// Pieces of an attribute-value string. Inside a value the two characters
// "~{" are written "~{~}", so a value never adds an attribute or a value.
void AppendAttrValue(std::string& out, const char* name, const std::string& value, bool last);
void AppendAttrValue(std::string& out, const char* name, int32_t value, bool last);
void AppendTimeValue(std::string& out, const char* name, time_t value, bool last);

// Takes the next token of a value text up to `sep` (escapes undone). False
// for an empty text (the value is left as it was).
bool NextValue(std::string& text, std::string& value, const char* sep = kValueSep);
bool NextValue(std::string& text, int32_t& value, const char* sep = kValueSep);
bool NextTimeValue(std::string& text, time_t& value, const char* sep = kValueSep);
// At most n bytes of the token, the rest of the buffer zero-filled.
bool NextValue(std::string& text, char* buffer, size_t n, const char* sep = kValueSep);
bool NextMultiValue(std::string& text, std::string& value);

// The leading decimal number of a text (optional blanks and sign; none: 0),
// saturated to the int range.
int32_t LeadingInt(const std::string& text);

// 2n upper-case hex digits and a zero; returns the position of the zero.
size_t HexEncode(const unsigned char* bytes, char* out, size_t n);
std::string HexEncode(const unsigned char* bytes, size_t n);
// Decodes pairs from the start until n characters are used and writes a
// zero byte after them (out holds n/2 + 1 bytes); 0 at a character that is
// not a hex digit (the bytes so far stay).
int HexDecode(const char* text, unsigned char* out, size_t n);

// Copies at most width-1 characters and zero-fills the rest.
void CopyField(char* field, size_t width, const std::string& text);

}  // namespace kxc
