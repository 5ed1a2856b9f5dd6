/*
 * Checks the text forms that carry attribute values, in which markers such as ~{value}~,
 * ~{attrib}~ and ~{mv}~ separate names and values. Values go out through the formatting functions
 * and back through the matching parsers, and must return unchanged even when they contain the
 * markers themselves. Fixed strings then pin down what the parsers accept and refuse. The last
 * test does the same for directory filters, whose escaping is a separate scheme.
 */
#include <server/valuetext.h>

#include <gtest/gtest.h>

using namespace wendrel;

namespace {

TEST(ValueText, ValuesWithSeparatorsRoundTrip) {
  // Whole markers, broken pieces of them and lone tildes or braces: a piece at the end of a value
  // could join with the separator written after it.
  const std::vector<std::string> values = {"", "plain", "~{attrib}~x~{value}~y", "a~{mv}~b", "~{", "~{~}", "~", "{",
                                           "end~", "~{~{~{"};
  for (auto& v : values) {
    EXPECT_EQ(UnescapeValue(EscapeValue(v)), v) << v;
    std::vector<AttrValues> parsed;
    // The value stands alone in one attribute and ahead of another value in the next, so it meets
    // both the attribute and the multi-value separator.
    std::string s = FormatValueString({{"appname", {v}}, {"appdescr", {v, "second"}}});
    ASSERT_TRUE(ParseValueString(s, parsed, nullptr)) << s;
    ASSERT_EQ(parsed.size(), 2u) << s;  // a value never adds an attribute
    EXPECT_EQ(parsed[0].values, std::vector<std::string>{v});
    EXPECT_EQ(parsed[1].values, (std::vector<std::string>{v, "second"}));
    std::vector<std::vector<std::string>> rows;
    ASSERT_TRUE(ParseValueText(FormatValueText({{v}, {"x", v}}), rows, nullptr));
    EXPECT_EQ(rows, (std::vector<std::vector<std::string>>{{v}, {"x", v}}));
  }
}

TEST(ValueText, ValueStringsTheClientWrites) {
  std::vector<AttrValues> p;
  ASSERT_TRUE(ParseValueString("volumeid~{value}~3~{attrib}~appname~{value}~Main", p, nullptr));
  ASSERT_EQ(p.size(), 2u);
  EXPECT_EQ(p[0].name, "volumeid");
  EXPECT_EQ(p[1].values[0], "Main");
  // p still holds the two attributes parsed above, so this also needs the parser to replace
  // earlier results, not append to them.
  ASSERT_TRUE(ParseValueString("usermailboxpsswd~{value}~new~{mv}~old", p, nullptr));
  EXPECT_EQ(p[0].values, (std::vector<std::string>{"new", "old"}));
  // Nothing after the marker means one empty value, not an attribute without values.
  ASSERT_TRUE(ParseValueString("appdescr~{value}~", p, nullptr));
  EXPECT_EQ(p[0].values, std::vector<std::string>{""});
}

TEST(ValueText, MalformedStringsAreRefused) {
  std::vector<AttrValues> p;
  // In order: no text, no marker, no name, nothing after the last attribute marker, an unknown
  // marker, a second value marker, a space in a name, and a name without a value.
  for (const char* bad : {"", "noseparator", "~{value}~x", "a~{value}~1~{attrib}~", "a~{value}~~{bogus}~",
                          "a~{value}~1~{value}~2", "bad name~{value}~1", "a~{value}~1~{attrib}~b"}) {
    std::string why;
    EXPECT_FALSE(ParseValueString(bad, p, &why)) << bad;
    EXPECT_FALSE(why.empty()) << bad;
  }
}

TEST(ValueText, FilterEscapingAndEqualityTerms) {
  // The length is given because the text contains a NUL, which would otherwise end it before the
  // f.
  EXPECT_EQ(EscapeFilterValue(std::string("a*b(c)d\\e\0f", 11)), "a\\2ab\\28c\\29d\\5ce\\00f");
  std::vector<std::pair<std::string, std::string>> t;
  ASSERT_TRUE(ParseEqualityTerms("(&(objectclass=APPLICATION)(volumeid=1)(lockingpc=pc\\29\\28)(lockinguser=))", t,
                                 nullptr));
  ASSERT_EQ(t.size(), 4u);
  // The escapes are decoded to parentheses that belong to the value and do not close the term.
  EXPECT_EQ(t[2].second, "pc)(");
  EXPECT_EQ(t[3].second, "");
  // Only a complete AND of plain equality terms passes: a bare term, a missing parenthesis, a
  // wildcard, a short or non-hex escape, an empty name and a nested OR are all refused.
  for (const char* bad : {"(a=1)", "(&(a=1)", "(&(a=*))", "(&(a=\\2))", "(&(a=\\zz))", "(&(=1))", "(&(|(a=1)))"})
    EXPECT_FALSE(ParseEqualityTerms(bad, t, nullptr)) << bad;
}

}  // namespace
