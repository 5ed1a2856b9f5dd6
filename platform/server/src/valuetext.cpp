/*
 * Converts attribute values to and from two separator-based text forms, and handles values inside
 * LDAP filters. Both parsers read through one tokenizer, which unescapes the text and reports
 * which separator ended it; the parser then decides whether that separator may stand there. The
 * formatters write the same separators and escape the values, so a value may contain separator
 * text itself. Parsers return false with an optional error text, and their output may then hold
 * the part read so far.
 */
#include <server/valuetext.h>

#include <cctype>

namespace wendrel {

namespace {

const std::string kValue = "~{value}~";
const std::string kAttrib = "~{attrib}~";
const std::string kMulti = "~{mv}~";
// Stands for a literal "~{" in a value. It begins like the separators, but none of them starts
// with all four of its characters.
const std::string kEsc = "~{~}";

enum class Tok { Text, Value, Attrib, Multi, End, Bad };

// Reads one raw token up to the next separator; the token is unescaped.
Tok Next(const std::string& s, size_t& pos, std::string& token) {
  token.clear();
  while (pos < s.size()) {
    if (s.compare(pos, 2, "~{") != 0) {
      token.push_back(s[pos++]);
      continue;
    }
    // "a~{~}b" gives the token "a~{b"; reading goes on, as an escape does not end a token.
    if (s.compare(pos, kEsc.size(), kEsc) == 0) {
      token += "~{";
      pos += kEsc.size();
      continue;
    }
    // The position moves past the separator, so the next call starts at the following token.
    if (s.compare(pos, kValue.size(), kValue) == 0) { pos += kValue.size(); return Tok::Value; }
    if (s.compare(pos, kAttrib.size(), kAttrib) == 0) { pos += kAttrib.size(); return Tok::Attrib; }
    if (s.compare(pos, kMulti.size(), kMulti) == 0) { pos += kMulti.size(); return Tok::Multi; }
    return Tok::Bad;
  }
  return Tok::End;
}

bool Fail(std::string* e, const std::string& t) {
  if (e) *e = t;
  return false;
}

}  // namespace

// The value "~{value}~" becomes "~{~}value}~", which the tokenizer reads as plain text.
std::string EscapeValue(const std::string& v) {
  std::string out;
  for (size_t i = 0; i < v.size(); ++i) {
    if (v.compare(i, 2, "~{") == 0) {
      out += kEsc;
      ++i;
    } else {
      out.push_back(v[i]);
    }
  }
  return out;
}

// Any "~{" that is not the escape is kept as it is, where the tokenizer would see a separator or
// an error.
std::string UnescapeValue(const std::string& v) {
  std::string out;
  for (size_t i = 0; i < v.size();) {
    if (v.compare(i, kEsc.size(), kEsc) == 0) {
      out += "~{";
      i += kEsc.size();
    } else {
      out.push_back(v[i++]);
    }
  }
  return out;
}

// "mail~{value}~a~{mv}~b~{attrib}~cn~{value}~x" gives mail with a and b, and cn with x. At least
// one attribute is needed, so empty text fails, and so does a trailing "~{attrib}~".
bool ParseValueString(const std::string& s, std::vector<AttrValues>& out, std::string* error) {
  out.clear();
  size_t pos = 0;
  std::string tok;
  while (true) {
    AttrValues piece;
    Tok t = Next(s, pos, tok);
    if (t == Tok::Bad) return Fail(error, "a \"~{\" in an attribute name starts no separator");
    if (t != Tok::Value) return Fail(error, "an attribute without \"~{value}~\": " + tok);
    piece.name = tok;
    if (piece.name.empty()) return Fail(error, "an attribute without a name");
    for (char c : piece.name)
      if (!std::isalnum(static_cast<unsigned char>(c)) && c != '-' && c != ';')
        return Fail(error, "not an attribute name: " + piece.name);
    for (;;) {
      t = Next(s, pos, tok);
      if (t == Tok::Bad) return Fail(error, "a \"~{\" in the value of " + piece.name + " starts no separator");
      if (t == Tok::Value) return Fail(error, "two \"~{value}~\" in the piece of " + piece.name);
      // An empty token is a value too: "cn~{value}~" gives cn one empty value.
      piece.values.push_back(tok);
      if (t != Tok::Multi) break;
    }
    out.push_back(std::move(piece));
    if (t == Tok::End) return true;
  }
}

// Names are written unescaped. A piece without values reads back as one with a single empty value.
std::string FormatValueString(const std::vector<AttrValues>& pieces) {
  std::string out;
  for (size_t i = 0; i < pieces.size(); ++i) {
    if (i) out += kAttrib;
    out += pieces[i].name + kValue;
    for (size_t k = 0; k < pieces[i].values.size(); ++k) {
      if (k) out += kMulti;
      out += EscapeValue(pieces[i].values[k]);
    }
  }
  return out;
}

// Here "~{value}~" parts the lists and no names are written: {a, b} and {c} become
// "a~{mv}~b~{value}~c".
std::string FormatValueText(const std::vector<std::vector<std::string>>& values) {
  std::string out;
  for (size_t i = 0; i < values.size(); ++i) {
    if (i) out += kValue;
    for (size_t k = 0; k < values[i].size(); ++k) {
      if (k) out += kMulti;
      out += EscapeValue(values[i][k]);
    }
  }
  return out;
}

bool ParseValueText(const std::string& s, std::vector<std::vector<std::string>>& out, std::string* error) {
  // Even empty text holds one list with one empty value, so the first list exists before any token
  // is read.
  out.assign(1, {});
  size_t pos = 0;
  std::string tok;
  for (;;) {
    Tok t = Next(s, pos, tok);
    if (t == Tok::Bad || t == Tok::Attrib) return Fail(error, "not a value text");
    out.back().push_back(tok);
    if (t == Tok::End) return true;
    if (t == Tok::Value) out.emplace_back();
  }
}

std::string EscapeFilterValue(const std::string& v) {
  static const char* hex = "0123456789abcdef";
  std::string out;
  for (char c : v) {
    unsigned char u = static_cast<unsigned char>(c);
    // These characters have a meaning in a filter or may not stand there bare; "*" becomes "\2a".
    // Other bytes, UTF-8 included, pass unchanged.
    if (c == '*' || c == '(' || c == ')' || c == '\\' || c == '\0') {
      out.push_back('\\');
      out.push_back(hex[u >> 4]);
      out.push_back(hex[u & 15]);
    } else {
      out.push_back(c);
    }
  }
  return out;
}

// Takes a flat filter such as "(&(cn=a)(sn=b))" and returns the pairs in order, with repeated
// names kept. Nested filters and other operators are refused.
bool ParseEqualityTerms(const std::string& f, std::vector<std::pair<std::string, std::string>>& out,
                        std::string* error) {
  out.clear();
  if (f.size() < 4 || f.compare(0, 2, "(&") != 0 || f.back() != ')') return Fail(error, "not an and-filter: " + f);
  size_t pos = 2, end = f.size() - 1;
  auto hexval = [](char c) {
    return c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10 : c >= 'A' && c <= 'F' ? c - 'A' + 10 : -1;
  };
  while (pos < end) {
    if (f[pos] != '(') return Fail(error, "a term must start with '(': " + f);
    // A ")" within a value must be written "\29", so the next bare one ends the term.
    size_t close = f.find(')', pos);
    if (close == std::string::npos || close >= end) return Fail(error, "an unclosed term: " + f);
    std::string term = f.substr(pos + 1, close - pos - 1);
    size_t eq = term.find('=');
    // The first "=" splits the term; the value may be empty or contain more of them.
    if (eq == std::string::npos || eq == 0) return Fail(error, "not an equality term: " + term);
    std::string name = term.substr(0, eq), raw = term.substr(eq + 1), value;
    // This also refuses ">=", "<=" and "~=", whose first character would end up in the name.
    for (char c : name)
      if (!std::isalnum(static_cast<unsigned char>(c)) && c != '-') return Fail(error, "not an equality term: " + term);
    for (size_t i = 0; i < raw.size(); ++i) {
      // A bare "*" would make this a presence or substring test.
      if (raw[i] == '*' || raw[i] == '(') return Fail(error, "not an equality term: " + term);
      if (raw[i] == '\\') {
        if (i + 2 >= raw.size()) return Fail(error, "a bad escape in: " + term);
        int h = hexval(raw[i + 1]), l = hexval(raw[i + 2]);
        if (h < 0 || l < 0) return Fail(error, "a bad escape in: " + term);
        // "\2a" gives 2 * 16 + 10 = 42, which is "*".
        value.push_back(char(h * 16 + l));
        i += 2;
      } else {
        value.push_back(raw[i]);
      }
    }
    out.emplace_back(name, value);
    pos = close + 1;
  }
  return true;
}

}  // namespace wendrel
