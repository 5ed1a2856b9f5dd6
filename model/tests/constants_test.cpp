/*
 * Pins down the return codes and stored values of functions that turn constant texts into typed
 * values and back, and of checks on dates, paths and short texts. An integer type code selects the
 * layout of the value behind the buffer: for example 3 is a 32-bit integer, 5 a double and 6 a
 * string. Tables of cases run through EXPECT, so one bad row does not hide the next, while ASSERT
 * stops a test whose later lines need the result. The locale fixture changes state of the whole
 * process and puts it back afterwards.
 */
#include <gtest/gtest.h>

#include <clocale>
#include <cstdint>
#include <cstring>
#include <string>

#include <kxmodel/constants.h>

namespace {

TEST(Constants, ClassifyNumberPicksTheNarrowestType) {
  // The expected type follows from range and exactness: 40000 exceeds 16 bits and gives 3, 1.5 is
  // exact in a float and gives 4, 0.1 is not and gives 5. A text that is no number gives 0, and
  // 1e400, beyond a double's range, still gives 5.
  struct Case {
    const char* text;
    int type;
  } cases[] = {{"5", 2}, {"-32768", 2}, {"40000", 3}, {"1.5", 4}, {"0.1", 5}, {"abc", 0},
               {"'7", 2}, {"\"x", 1}, {"", 0}, {"1e400", 5}};
  for (const Case& c : cases) {
    unsigned char v[8];
    EXPECT_EQ(ClassifyNumber(c.text, v), c.type) << c.text;
  }
  unsigned char v[8];
  ASSERT_EQ(ClassifyNumber("40000", v), 3);
  std::int32_t n;
  // The byte buffer has no alignment guarantee for an int32_t, so the value is copied out rather
  // than read through a cast pointer.
  std::memcpy(&n, v, 4);
  EXPECT_EQ(n, 40000);
}

TEST(Constants, ConvertNumberRangesByType) {
  // -134 marks text that does not fit the form of the type, such as 1.5 for an integer; -135 marks
  // a number the type cannot hold, either by range (128 as type 1) or by precision (0.1 as type
  // 4). Type 6 is not numeric and gives -155. The spellings inf, nan and 0x10, which strtod
  // accepts, must be refused.
  struct Case {
    const char* text;
    int type;
    int rc;
  } cases[] = {{"127", 1, 0},   {"128", 1, -135},     {"1.5", 2, -134},       {"32767", 53, 0},
               {"-2147483649", 3, -135}, {"2147483647", 21, 0}, {"0.1", 4, -135}, {"0.5", 4, 0},
               {"x", 5, -134},  {"1", 6, -155},       {"12abc", 3, -134},
               {" 12", 3, 0},   {"inf", 5, -134},     {"nan", 5, -134},       {"0x10", 3, -134}};
  for (const Case& c : cases) {
    unsigned char v[8];
    EXPECT_EQ(ConvertNumber(c.text, v, c.type), c.rc) << c.text << " as " << c.type;
  }
}

// Under a locale with a decimal comma (as a QApplication sets from the
// environment) constants are still read and written with a point.
class DecimalCommaLocale : public ::testing::Test {
 protected:
  void SetUp() override {
    const char* old = std::setlocale(LC_ALL, nullptr);
    // Copied into a string because a later setlocale call may overwrite the text behind the
    // returned pointer. It happens before the ASSERTs, since TearDown runs even when one of them
    // fails.
    saved_ = old ? old : "C";
    ASSERT_NE(std::setlocale(LC_ALL, "de_DE.UTF-8"), nullptr)
        << "the de_DE.UTF-8 locale is missing (scripts/deps.sh generates it)";
    // Proves that the comma is really in force; with a point here, the test below would pass
    // without testing anything.
    ASSERT_STREQ(std::localeconv()->decimal_point, ",");
  }
  // The locale belongs to the process, so without this step later tests would run with a decimal
  // comma.
  void TearDown() override { std::setlocale(LC_ALL, saved_.c_str()); }
  std::string saved_;
};

TEST_F(DecimalCommaLocale, ConstantsKeepTheDecimalPoint) {
  unsigned char v[8];
  EXPECT_EQ(ClassifyNumber("1.5", v), 4);
  EXPECT_EQ(ClassifyNumber("1,5", v), 0);
  double d = 0;
  ASSERT_EQ(ConvertNumber("2.25", &d, 5), 0);
  EXPECT_EQ(d, 2.25);
  EXPECT_EQ(ConvertNumber("2,25", &d, 5), -134);
  // Starts at a non-zero value so that the 0 expected below shows that success writes it.
  int error = 1;
  EXPECT_EQ(TextToDouble("-0.5", &error), -0.5);
  EXPECT_EQ(error, 0);
  // Success is 1 here, unlike ConvertNumber and ParseConstant, where it is 0.
  EXPECT_EQ(ParseRealText("'3.75", &d), 1);
  EXPECT_EQ(d, 3.75);

  char out[64];
  const double one_and_a_half = 1.5;
  ASSERT_EQ(FormatConstant(out, sizeof out, &one_and_a_half, 5), 0);
  EXPECT_STREQ(out, "'1.500000");
  const float quarter = 0.25f;
  ASSERT_EQ(FormatConstant(out, sizeof out, &quarter, 4), 0);
  EXPECT_STREQ(out, "'0.250000");
  const std::int32_t big = 1234567;
  ASSERT_EQ(FormatConstant(out, sizeof out, &big, 3), 0);
  EXPECT_STREQ(out, "'1234567");  // no digit grouping either
}

TEST(Constants, ParseConstantStringsAndStorage) {
  char buf[8] = "zzzzzzz";
  EXPECT_EQ(ParseConstant("'hello", buf, 6, 6, 1), 0);
  EXPECT_STREQ(buf, "hello");
  // "hello" needs five characters plus the terminator, so size 6 is enough and size 5 gives -151.
  EXPECT_EQ(ParseConstant("'hello", buf, 6, 5, 1), -151);
  char untouched[4] = "abc";
  // With a last argument of 0 the text is only checked: the call succeeds, and the buffer must
  // keep its old content.
  EXPECT_EQ(ParseConstant("'12", untouched, 2, 0, 0), 0);
  EXPECT_STREQ(untouched, "abc");
  char ch = 0;
  // The leading mark decides how a type 1 value is read: after a double quote the character itself
  // is stored, after a single quote the number, so '65 stores 65.
  EXPECT_EQ(ParseConstant("\"q", &ch, 1, 0, 1), 0);
  EXPECT_EQ(ch, 'q');
  EXPECT_EQ(ParseConstant("'65", &ch, 1, 0, 1), 0);
  EXPECT_EQ(ch, 65);
  char date[15];
  EXPECT_EQ(ParseConstant("'20240131235959", date, 20, 15, 1), 0);
  EXPECT_STREQ(date, "20240131235959");
}

TEST(Constants, FormatConstantByType) {
  const std::int16_t seven = 7;
  const std::int32_t big = -40000;
  const double half = 0.5;
  char out[64];
  ASSERT_EQ(FormatConstant(out, sizeof out, &seven, 2), 0);
  EXPECT_STREQ(out, "'7");
  ASSERT_EQ(FormatConstant(out, sizeof out, &big, 3), 0);
  EXPECT_STREQ(out, "'-40000");
  ASSERT_EQ(FormatConstant(out, sizeof out, &half, 5), 0);
  EXPECT_STREQ(out, "'0.500000");
  ASSERT_EQ(FormatConstant(out, sizeof out, "abc", 6), 0);
  EXPECT_STREQ(out, "'abc");
  // A zero of type 19 stands for the start of 1980, not 1970.
  const std::int32_t zero_time = 0;
  ASSERT_EQ(FormatConstant(out, sizeof out, &zero_time, 19), 0);
  EXPECT_STREQ(out, "'19800101000000");
  // A known text is put in first to show that the refused type 7 leaves the output alone.
  std::strcpy(out, "keep");
  EXPECT_EQ(FormatConstant(out, sizeof out, &seven, 7), -1);
  EXPECT_STREQ(out, "keep");
  // Four bytes leave room for the quote, two characters and the terminator. Truncation still
  // returns 0, so the return code does not tell a caller that text was lost.
  char small[4];
  ASSERT_EQ(FormatConstant(small, sizeof small, "abcdef", 6), 0);
  EXPECT_STREQ(small, "'ab");
}

TEST(Constants, DatesOfFourteenDigits) {
  // The flag decides whether a year before 1980 is refused: 1979 gives -139 with 1 and passes with
  // 0. Codes -193 to -197 name the bad field, from month down to second. The day is only held to 1
  // to 31, so 31 February passes.
  struct Case {
    const char* text;
    int flag;
    int rc;
  } cases[] = {{"20240101120000", 1, 0},   {"2024010112000", 1, -192}, {"2024O101120000", 1, -192},
               {"19791231235959", 1, -139}, {"19791231235959", 0, 0},  {"20241301000000", 0, -193},
               {"20240100000000", 0, -194}, {"20240132000000", 0, -194}, {"20240101240000", 0, -195},
               {"20240101236000", 0, -196}, {"20240101235960", 0, -197}, {"20240231000000", 0, 0}};
  for (const Case& c : cases) EXPECT_EQ(CheckDateTime(c.text, c.flag), c.rc) << c.text;
  std::time_t t = 0;
  // Going to time_t and back compares texts only, so the test does not fix a numeric time value.
  ASSERT_EQ(DateTimeTextToTime("20240305061718", &t), 0);
  char back[15];
  TimeToDateTimeText(t, back);
  EXPECT_STREQ(back, "20240305061718");
  EXPECT_EQ(DateTimeTextToTime("19700101000000", &t), -139);
}

TEST(Constants, SmallTextChecks) {
  // The checks share one signature, which lets a single table hold the function next to its input.
  // Some rows test length rather than value: "001" fails as a day although it equals 1, and
  // "MONDAYS" fails although it begins with a weekday.
  struct Case {
    int (*check)(const char*);
    const char* text;
    int rc;
  } cases[] = {
      {CheckDigits, "'123", 0},          {CheckDigits, "12a", -135},       {CheckDigits, "", -135},
      {CheckLetters, "abcXYZ", 0},       {CheckLetters, "ab1", -135},      {CheckLettersOrDigits, "ab1", 0},
      {CheckLettersOrDigits, "a_b", -135}, {CheckDayOfMonth, "31", 0},     {CheckDayOfMonth, "32", -135},
      {CheckDayOfMonth, "001", -135},    {CheckYear, "99", 0},             {CheckYear, "2101", -135},
      {CheckYear, "1900", 0},            {CheckMonthDay, "1231", 0},       {CheckMonthDay, "1301", -135},
      {CheckMonthDayYear, "123199", 0},  {CheckMonthDayYear, "120099", -135},
      {CheckWeekday, "'mon", 0},         {CheckWeekday, "Saturday", 0},    {CheckWeekday, "7", 0},
      {CheckWeekday, "8", -135},         {CheckWeekday, "", -135},         {CheckWeekday, "MONDAYS", -135},
      {CheckPromptSpec, "GREETING", 0},  {CheckPromptSpec, "A*B", -127},   {CheckPromptSpec, "", -127},
      {CheckCharacterConstant, "\"a", 0}, {CheckCharacterConstant, "\"ab", -145},
      {CheckCharacterConstant, "'200", -146}, {CheckCharacterConstant, "'x", -134},
  };
  for (const Case& c : cases) EXPECT_EQ(c.check(c.text), c.rc) << c.text;
  EXPECT_EQ(IsBlankText(" \t"), 1);
  EXPECT_EQ(IsBlankText(""), 1);
  EXPECT_EQ(IsBlankText(" x"), 0);
  EXPECT_EQ(IsNumberInRange("2.5", 1, 3), 1);
  EXPECT_EQ(IsNumberInRange("3.5", 1, 3), 0);
  // 2.5 lies within 1 to 3 but has a fraction, so only the whole-number variant refuses it.
  EXPECT_EQ(IsWholeNumberInRange("2.5", 1, 3), 0);
  int err = 1;
  EXPECT_EQ(TextToDouble("2.25", &err), 2.25);
  EXPECT_EQ(err, 0);
  TextToDouble("2.2x", &err);
  EXPECT_EQ(err, -134);
  double d = 0;
  // ParseRealText accepts the leading number and ignores what follows, whereas TextToDouble
  // reports -134 for such a tail.
  EXPECT_EQ(ParseRealText("'3x", &d), 1);
  EXPECT_EQ(d, 3);
  EXPECT_EQ(ParseRealText("x", &d), 0);
}

TEST(Constants, PathTexts) {
  // With dir 1 the text must end in a backslash, else -122; with dir 0 a trailing backslash gives
  // -130. Names follow the 8.3 pattern: ABCDEFGH.TEX passes, while nine characters before the dot
  // or four after it give -124.
  struct Case {
    const char* text;
    int dir;
    int rc;
  } cases[] = {
      {"C:\\VOICE\\", 1, 0},
      {"C:\\VOICE", 1, -122},
      {"VOICE\\ABCDEFGHI.TXT", 0, -124},
      {"A\\\\B", 0, -124},
      {"1:\\X", 0, -123},
      {"VOICE\\GREET.WAV", 0, 0},
      {"\\QRB\\PRMT\\", 1, 0},
      {"", 0, 0},
      {"C:\\VOICE\\", 0, -130},
      // A name of 13 characters without a dot is too long.
      {"ABCDEFGHIJKLM\\", 1, -121},
      {"C:\\A\\B\\C\\D\\E\\F\\G\\H\\I\\J\\K\\L\\M\\N\\O\\P\\Q\\R\\S\\T\\", 1, 0},
      {"C:\\A\\B\\C\\D\\E\\F\\G\\H\\I\\J\\K\\L\\M\\N\\O\\P\\Q\\R\\S\\T\\U\\V\\W\\", 1, -121},
      // 47 characters are the limit; one more is too long.
      {"C:\\ABCDEFGH\\ABCDEFGH\\ABCDEFGH\\ABCDEFGH\\ABCDEFG\\", 1, 0},
      {"C:\\ABCDEFGH\\ABCDEFGH\\ABCDEFGH\\ABCDEFGH\\ABCDEFGH\\", 1, -121},
      {"ABCDEFGH.TXT", 0, 0},
      {"ABCDEFGH.TEXT", 0, -124},
      {"ABCDEFGH.TEX", 0, 0},
      {"ABCDEFGHI.TX", 0, -124},
      {"A.B.C", 0, -124},
      {"ABC.WAVE", 0, -124},
      {"A|B\\", 1, -124},
      // "." and ".." are refused, never taken as the end of the check.
      {"..\\..\\ETC\\", 1, -124},
      {"VOICE\\..\\", 1, -124},
      {".\\A*B\\", 1, -124},
  };
  for (const Case& c : cases) EXPECT_EQ(CheckPathText(c.text, c.dir), c.rc) << c.text;
}

TEST(Constants, ConstantTextsByValueKind) {
  // The kind selects the rule, and the same text can pass under one and fail under another. Kind 1
  // takes 9999 but refuses 0 and 10000, kind 12 accepts a 1970 date that DateTimeTextToTime
  // refuses, and kind 40 accepts free text.
  struct Case {
    const char* text;
    int kind;
    int rc;
  } cases[] = {{"HELLO", 0, 0},   {"A/B", 0, -127},  {"9999", 1, 0},    {"10000", 1, -166},
               {"0", 1, -166},    {"1.5", 2, 0},     {"x", 26, -135},   {"", 7, 0},
               {"12a", 22, -164}, {"ab12", 8, 0},    {"a-b", 23, -165}, {"999999999999", 9, 0},
               {"1000000000000", 25, -135}, {"19700101000000", 12, 0}, {"2024", 31, -192},
               {"anything", 40, 0}};
  for (const Case& c : cases) EXPECT_EQ(CheckConstantText(c.text, c.kind), c.rc) << c.text << " kind " << c.kind;
}

}  // namespace

namespace {

// Text -> value -> text -> value gives the same value for every type with a
// text form.
TEST(Constants, RoundTripsThroughTheirTexts) {
  // A size of 0 marks types that need no length; the loop passes 1 for them. The formatted text
  // may differ from the input, as '0.25 becomes '0.250000, but the value must not. The fractions
  // used fit in six decimals, so formatting loses nothing.
  struct Case {
    const char* text;
    int type;
    int size;
    const char* formatted;
  } cases[] = {{"'-7", 1, 0, "'-7"},         {"'12", 2, 0, "'12"},       {"'1", 53, 0, "'1"},
               {"'-40000", 3, 0, "'-40000"}, {"'70000", 21, 0, "'70000"}, {"'0.25", 4, 0, "'0.250000"},
               {"'2.5", 5, 0, "'2.500000"},  {"'hello", 6, 8, "'hello"},  {"'20240102030405", 20, 15, "'20240102030405"},
               {"'20240102030405", 19, 0, "'20240102030405"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    // Both buffers are zeroed because memcmp below compares 16 bytes, more than a short value
    // fills; leftover bytes would otherwise make equal values differ.
    unsigned char value[16] = {}, again[16] = {};
    ASSERT_EQ(ParseConstant(c.text, value, c.type, c.size ? c.size : 1, 1), 0);
    char text[64];
    ASSERT_EQ(FormatConstant(text, sizeof text, value, c.type), 0);
    EXPECT_STREQ(text, c.formatted);
    ASSERT_EQ(ParseConstant(text, again, c.type, c.size ? c.size : 1, 1), 0);
    EXPECT_EQ(std::memcmp(value, again, sizeof value), 0);
  }
}

}  // namespace
