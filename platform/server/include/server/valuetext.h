// The directory's text forms.
//
// Attribute-value string: pieces `name "~{value}~" value` joined by
// "~{attrib}~"; several values of one attribute joined by "~{mv}~". A value
// text (a search result): values joined by "~{value}~", several by "~{mv}~".
// Inside a value the two characters "~{" are written "~{~}", so a value can
// hold any text, separators included, and never adds an attribute or a value.
#pragma once
#include <string>
#include <utility>
#include <vector>

namespace wendrel {

struct AttrValues {
  std::string name;
  std::vector<std::string> values;
};

// "~{" -> "~{~}" and back. UnescapeValue leaves other text as it is.
std::string EscapeValue(const std::string& value);
std::string UnescapeValue(const std::string& value);

// Splits an attribute-value string. False with an error for an empty name, a
// piece without "~{value}~", or a "~{" that starts no separator or escape.
bool ParseValueString(const std::string& text, std::vector<AttrValues>& out, std::string* error);
std::string FormatValueString(const std::vector<AttrValues>& pieces);
// A search result in value-text form, one entry of values per requested attribute.
std::string FormatValueText(const std::vector<std::vector<std::string>>& values);
// The reverse: one list of values per position.
bool ParseValueText(const std::string& text, std::vector<std::vector<std::string>>& out, std::string* error);

// RFC 4515: '*', '(', ')', '\\' and NUL as a backslash and two hex digits.
std::string EscapeFilterValue(const std::string& value);

// Reads the equality terms of a filter of the form (&(a=v)(b=v)...), values
// unescaped; false for any other shape.
bool ParseEqualityTerms(const std::string& filter, std::vector<std::pair<std::string, std::string>>& out,
                        std::string* error);

}  // namespace wendrel
