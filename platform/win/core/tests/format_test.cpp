/*
 * Formats messages and compares the result with exact strings, first through the FormatMessage
 * calls and then through wsprintfA and wnsprintfA. FormatArray folds text and failure into one
 * string, so a single table can hold good and bad formats, while FormatVa reaches the va_list
 * form. The other tests check the flags that change how the buffer or the arguments are passed,
 * and the limits on what is written.
 */
#include <gtest/gtest.h>

#include <string>
#include <windows.h>

namespace {

// The size must not exceed 512, the length of buf. A return of 0 counts as a failure only when an
// error is set, so callers clear the last error first; error 87 then comes back as "<error 87>".
std::string FormatArray(const char* fmt, std::initializer_list<DWORD_PTR> args, DWORD size = 512) {
  char buf[512];
  DWORD n = FormatMessageArrayA(FORMAT_MESSAGE_FROM_STRING, fmt, buf, size, args.begin(),
                                static_cast<DWORD>(args.size()));
  if (n == 0 && GetLastError() != 0) return "<error " + std::to_string(GetLastError()) + ">";
  EXPECT_EQ(n, strlen(buf));
  return buf;
}

// Stores only the address, so the string must outlive the formatting call.
DWORD_PTR T(const char* s) { return reinterpret_cast<DWORD_PTR>(s); }

// The -3 goes through DWORD first, so its slot holds 4294967293 where DWORD_PTR has 64 bits, and
// !d! must read 32 bits to print -3. "%10" must take both digits: ten arguments give "j", not
// "a0".
TEST(FormatMessage, Inserts) {
  struct Case {
    const char* fmt;
    std::initializer_list<DWORD_PTR> args;
    const char* expected;
  } cases[] = {
      {"%1 - Corvala", {T("Sales")}, "Sales - Corvala"},
      {"%2 before %1", {T("one"), T("two")}, "two before one"},
      {"%1!d! of %2!u!", {DWORD_PTR(static_cast<DWORD>(-3)), 4}, "-3 of 4"},
      {"[%1!5s!][%1!-5s!]", {T("ab")}, "[   ab][ab   ]"},
      {"%1!04x!", {0xBEEF12}, "beef12"},
      {"%1!c!", {'Q'}, "Q"},
      {"100%% done%n", {}, "100% done\r\n"},
      {"line\nbreak kept", {}, "line\nbreak kept"},
      {"stop%0here", {}, "stop"},
      {"end%.%!", {}, "end.!"},
      {"%10|%1", {T("a"), T("b"), T("c"), T("d"), T("e"), T("f"), T("g"), T("h"), T("i"), T("j")}, "j|a"},
      {"%1%1", {T("x")}, "xx"},
      {"", {}, ""},
      // Errors: an insert without an argument, a bad !fmt!, an unterminated one.
      {"%2", {T("x")}, "<error 87>"},
      {"%1!q!", {1}, "<error 87>"},
      {"%1!d", {1}, "<error 87>"},
      {"%1!*d!", {1}, "<error 87>"},
  };
  for (const Case& c : cases) {
    // A valid message can have length 0, and an error left by an earlier row would make
    // FormatArray report it as failed.
    SetLastError(0);
    EXPECT_EQ(FormatArray(c.fmt, c.args), c.expected) << c.fmt;
  }
}

TEST(FormatMessage, IgnoreInsertsCopiesText) {
  char buf[64];
  DWORD n = FormatMessageA(FORMAT_MESSAGE_FROM_STRING | FORMAT_MESSAGE_IGNORE_INSERTS, "%1 and %%", 0, 0,
                           buf, sizeof buf, nullptr);
  EXPECT_EQ(n, 9u);
  EXPECT_STREQ(buf, "%1 and %%");
}

TEST(FormatMessage, BufferTooSmallFailsAndAllocatedBufferFits) {
  char small[6];
  DWORD_PTR args[] = {T("Corvala")};
  // "Corvala" needs 8 bytes with its terminator and the buffer has 6.
  EXPECT_EQ(FormatMessageArrayA(FORMAT_MESSAGE_FROM_STRING, "%1", small, sizeof small, args, 1), 0u);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER));

  std::string longText(300, 'x');
  DWORD_PTR big[] = {T(longText.c_str())};
  LPSTR out = nullptr;
  // With ALLOCATE_BUFFER the buffer parameter is the address of a pointer that receives the block,
  // hence the cast. The length is 300 plus the two brackets, 302, without the terminator.
  DWORD n = FormatMessageArrayA(FORMAT_MESSAGE_FROM_STRING | FORMAT_MESSAGE_ALLOCATE_BUFFER, "<%1>",
                                reinterpret_cast<LPSTR>(&out), 0, big, 1);
  ASSERT_EQ(n, 302u);
  ASSERT_NE(out, nullptr);
  EXPECT_EQ(std::string(out), "<" + longText + ">");
  // The caller owns the allocated block; LocalFree returns null on success.
  EXPECT_EQ(LocalFree(out), nullptr);
}

DWORD FormatVa(char* buf, DWORD size, const char* fmt, ...) {
  va_list ap;
  va_start(ap, fmt);
  DWORD n = FormatMessageA(FORMAT_MESSAGE_FROM_STRING, fmt, 0, 0, buf, size, &ap);
  va_end(ap);
  return n;
}

TEST(FormatMessage, VaListArguments) {
  char buf[64];
  ASSERT_GT(FormatVa(buf, sizeof buf, "%1: %2!d! (%1)", "file.wkl", 12), 0u);
  EXPECT_STREQ(buf, "file.wkl: 12 (file.wkl)");
}

TEST(FormatMessage, RawArgumentArrayFlag) {
  char buf[64];
  DWORD_PTR args[] = {T("a"), T("b")};
  // This flag makes the last parameter a plain DWORD_PTR array; the cast only satisfies the
  // signature.
  ASSERT_GT(FormatMessageA(FORMAT_MESSAGE_FROM_STRING | FORMAT_MESSAGE_ARGUMENT_ARRAY, "%2%1", 0, 0, buf,
                           sizeof buf, reinterpret_cast<va_list*>(args)),
            0u);
  EXPECT_STREQ(buf, "ba");
}

TEST(Wsprintf, Conversions) {
  char buf[128];
  struct Case {
    int n;
    const char* expected;
  };
  Case c1{wsprintfA(buf, "%d|%5s|%-3d|%x|%X|%c|%u", -12, "ab", 7, 255, 255, 'z', 4000000000u), ""};
  EXPECT_STREQ(buf, "-12|   ab|7  |ff|FF|z|4000000000");
  EXPECT_EQ(c1.n, static_cast<int>(strlen(buf)));
  wsprintfA(buf, "%ld %lu %05d %.2s %s %%", static_cast<LONG>(-5), static_cast<DWORD>(6), 42, "abc",
            static_cast<const char*>(nullptr));
  EXPECT_STREQ(buf, "-5 6 00042 ab (null) %");
  // 1 << 40 does not fit in 32 bits, so a conversion that read only the low half would print 0.
  wsprintfA(buf, "%I64d", static_cast<long long>(1) << 40);
  EXPECT_STREQ(buf, "1099511627776");
}

TEST(Wsprintf, OutputIsBounded) {
  std::string big(5000, 'y');
  std::string out(2000, '\x01');
  int n = wsprintfA(out.data(), "%s", big.c_str());
  // 1023 characters and the terminator fill 1024 bytes, indexes 0 to 1023.
  EXPECT_EQ(n, 1023);
  EXPECT_EQ(out[1023], '\0');
  EXPECT_EQ(out[1024], '\x01');  // nothing written past the limit
  char small[5];
  // Five bytes hold four digits and the terminator; the result counts what was written, not the
  // six digits wanted.
  EXPECT_EQ(wnsprintfA(small, sizeof small, "%d", 123456), 4);
  EXPECT_STREQ(small, "1234");
}

}  // namespace
