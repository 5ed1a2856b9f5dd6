#include <kxbuf/template.h>

#include <cstring>
#include <string>

#include <gtest/gtest.h>

namespace {

// Names: V a value "xy", K kept, D dropped; anything else unknown.
int Answer(void*, const char* name, int flag, char* out, int room) {
  if (std::strcmp(name, "V") == 0) {
    if (out && room >= 3) std::strcpy(out, "xy");
    return 2;
  }
  if (std::strcmp(name, "K") == 0) return flag == 0 ? 0 : -1;
  if (std::strcmp(name, "D") == 0) return -1;
  return -2;
}

std::string Expand(const char* t, int room = 256, int* rc = nullptr) {
  char out[256] = "unchanged";
  const int r = kxbuf::instantiate_template(t, out, room, Answer, nullptr);
  if (rc) *rc = r;
  return r ? out : "<fail>";
}

TEST(TemplateTest, PlaceholdersAndParts) {
  struct Case {
    const char* tmpl;
    const char* expect;
  } cases[] = {
      {"a&<V>b", "axyb"},
      {"1+<&<K>2>+3", "123"},
      {"1+<&<D>2&<V>>+3", "13"},
      {"+<&<K>k>++<&<D>d>+.", "k."},         // one part closes as the next opens
      {"+<&<D>+<&<K>inner>+>+x", "x"},        // nested in a dropped part: asked with flag 1
      {"plain text\n", "plain text\n"},
  };
  for (const Case& c : cases) EXPECT_EQ(Expand(c.tmpl), c.expect) << c.tmpl;
}

TEST(TemplateTest, FailuresLeaveNoResult) {
  for (const char* t : {"&<UNKNOWN>", "+<&<K>open", "close>+", "&<V", "+<&<V>x>+"}) {
    int rc = 1;
    Expand(t, 256, &rc);
    EXPECT_EQ(rc, 0) << t;
  }
  int rc = 1;
  Expand("abcdef", 6, &rc);  // six characters need seven bytes
  EXPECT_EQ(rc, 0);
  EXPECT_EQ(Expand("abcdef", 7), "abcdef");
}

}  // namespace
