// Values and their conversions; month-and-day and time texts.
#include <cstdint>
#include <cstring>

#include "support.h"

namespace softtest {
namespace {

// The conversion under test is KXText::Assign, so each expectation written with Text checks it for
// the type of v. The result is a copy because t ends with the function.
std::string Text(KXValue& v) {
  KXText t;
  t.Assign(v);
  return std::string(static_cast<const char*>(t.GetText()));
}

TEST(Values, FromStorage) {
  // The flag is 5 rather than 1 to show that a stored BOOL keeps its number and is not reduced to
  // 1.
  int32_t n32 = -7, flag = 5;
  int16_t n16 = -3;
  CString s("42"), empty;
  // Leading blanks are skipped and reading stops at the first character that is not a digit, so
  // this gives 12.
  const char* chars = " 12abc";
  EXPECT_EQ(KXInt16(chars, MR_CHAR).GetInt16(), 12);
  EXPECT_EQ(KXInt16(&n16, MR_INT16).GetInt16(), -3);
  EXPECT_EQ(KXInt16(&flag, MR_BOOL).GetInt16(), 5);
  // MR_STRING takes the address of a CString, whereas MR_CHAR takes the character pointer itself.
  EXPECT_EQ(KXInt16(&s, MR_STRING).GetInt16(), 42);
  EXPECT_EQ(KXInt16(&empty, MR_STRING).GetInt16(), 0);
  // A number from a file that does not fit keeps its low 16 bits.
  EXPECT_EQ(KXInt16("70000", MR_CHAR).GetInt16(), 4464);
  EXPECT_EQ(KXInt32("-123x", MR_CHAR).GetInt32(), -123);
  EXPECT_EQ(KXInt32(&n32, MR_INT32).GetInt32(), -7);
  EXPECT_EQ(KXInt32(&n16, MR_INT16).GetInt32(), -3);
  EXPECT_EQ(KXInt32(&flag, MR_BOOL).GetInt32(), 5);
  EXPECT_STREQ(KXText("abc", MR_CHAR).GetText(), "abc");
  EXPECT_STREQ(KXText(&n32, MR_INT32).GetText(), "-7");
  EXPECT_STREQ(KXText(&n16, MR_INT16).GetText(), "-3");
  EXPECT_STREQ(KXText(&flag, MR_BOOL).GetText(), "Yes");
  int32_t zero = 0, stringId = 1549;
  EXPECT_STREQ(KXText(&zero, MR_BOOL).GetText(), "No");
  EXPECT_STREQ(KXText(&s, MR_STRING).GetText(), "42");
  // The storage holds a string table id, not a text. The blank at the end belongs to the expected
  // string.
  EXPECT_STREQ(KXText(&stringId, MR_MEMSTRINGTABLEID).GetText(), "blank ");
  // Numeric storage keeps its value in a KXBool, here -3. Only a CString is reduced to 1 or 0, by
  // whether it is empty.
  EXPECT_EQ(KXBool(&n16, MR_INT16).GetInt32(), -3);
  EXPECT_EQ(KXBool(&flag, MR_BOOL).GetInt32(), 5);
  EXPECT_EQ(KXBool(&s, MR_STRING).GetInt32(), 1);
  EXPECT_EQ(KXBool(&empty, MR_STRING).GetInt32(), 0);
}

TEST(Values, UnsupportedStorageIsAnError) {
  int32_t n = 0;
  // Storage of the wrong width is refused by its type: n is 0 and would fit 16 bits, yet the error
  // is raised.
  EXPECT_NE(ErrorOf([&] { KXInt16(&n, MR_INT32); }).find("KXInt16 cannot be read from storage"), std::string::npos);
  // A KXBool reads from MR_STRING, as the test above shows, but not from MR_CHAR.
  EXPECT_NE(ErrorOf([&] { KXBool("x", MR_CHAR); }).find("KXBool cannot"), std::string::npos);
  EXPECT_NE(ErrorOf([&] { KXInt32(nullptr, MR_INT32); }).find("without storage"), std::string::npos);
  EXPECT_NE(ErrorOf([&] { KXValue::FromStorage(NT_TIME, "9:30", MR_CHAR); }).find("cannot be read from storage"),
            std::string::npos);
}

TEST(Values, AssignConvertsFromEveryType) {
  KXInt16 i16;
  i16.SetInt16(-1);
  KXInt32 i32;
  i32.SetInt32(70000);
  KXText txt;
  KXBool flag;
  flag.SetInt32(7);
  KXMonthAndDay md;
  md.SetMonth(12);
  md.SetDay(3);
  KXTime tm;
  tm.SetHour(9);
  tm.SetMinute(5);
  // Left unset on purpose, to show the text of a time without a value.
  KXTime noTime;

  KXInt32 a;
  // The sign survives widening: the result is -1, not 65535.
  EXPECT_EQ(a.Assign(i16).GetInt32(), -1);
  EXPECT_EQ(a.Assign(flag).GetInt32(), 7);
  txt.SetText(" -42z");
  EXPECT_EQ(a.Assign(txt).GetInt32(), -42);
  KXInt16 b;
  txt.SetText("70000");
  // From a text the low 16 bits are kept: 70000 - 65536 = 4464. The same number held in a KXInt32
  // is an error instead, as the next check shows.
  EXPECT_EQ(b.Assign(txt).GetInt16(), 4464);
  EXPECT_NE(ErrorOf([&] { b.Assign(i32); }).find("does not fit a 16-bit value"), std::string::npos);
  // 40000 would fit an unsigned 16-bit value, but the limit is the signed one, 32767.
  EXPECT_NE(ErrorOf([&] { b.SetInt32(40000); }).find("does not fit"), std::string::npos);
  EXPECT_EQ(Text(i16), "-1");
  EXPECT_EQ(Text(i32), "70000");
  EXPECT_EQ(Text(flag), "Yes");
  EXPECT_EQ(Text(md), "12/3");
  EXPECT_EQ(Text(tm), "9:5");
  // An unset time reads as 25:60, outside the valid hours and minutes, so it cannot be mistaken
  // for midnight.
  EXPECT_EQ(Text(noTime), "25:60");
  EXPECT_NE(ErrorOf([&] { md.Assign(i16); }).find("read from a text only"), std::string::npos);
}

TEST(Values, BoolTextRules) {
  // The two ways in differ: SetText takes both "No" and "0" as false, Assign from a KXText only
  // "No". Case matters, so "no" is true, and so is an empty text.
  struct Case {
    const char* text;
    long set;     // SetText
    long assign;  // Assign from a TEXT value
  } cases[] = {{"Yes", 1, 1}, {"No", 0, 0}, {"0", 0, 1}, {"", 1, 1}, {"no", 1, 1}, {"other", 1, 1}};
  for (const Case& c : cases) {
    KXBool b;
    EXPECT_EQ(b.SetText(c.text).GetInt32(), c.set) << c.text;
    KXText t;
    t.SetText(c.text);
    EXPECT_EQ(b.Assign(t).GetInt32(), c.assign) << c.text;
  }
  KXInt32 n;
  n.SetInt16(-1);
  EXPECT_EQ(n.GetInt32(), -1);
}

TEST(MonthAndDay, CheckTexts) {
  // Code 0 is a valid date; the others tell the faults apart. For instance 5 is a month out of
  // range, 6 a day the month does not have and 7 a missing day. 2/29 is valid because no year is
  // known.
  struct Case {
    const char* text;
    int code;
    const char* normal;  // standard form when valid
  } cases[] = {
      {"3/15", 0, "3/15"},  {" 3 / 15 ", 0, "3/15"}, {"12/31", 0, "12/31"}, {"2/29", 0, "2/29"},
      {"1/1", 0, "1/1"},    {"2/30", 6, ""},         {"4/31", 6, ""},       {"13/1", 5, ""},
      {"0/5", 5, ""},       {"3/", 7, ""},           {"/5", 3, ""},         {"3-15", 2, ""},
      {"3/15/1", 1, ""},    {"003/1", 3, ""},        {"3/001", 4, ""},      {"a/1", 1, ""},
      {"3/0", 6, ""},       {"", 2, ""},
  };
  for (const Case& c : cases) {
    int month = 0;
    EXPECT_EQ(KXMonthAndDay::CheckText(c.text, month), c.code) << c.text;
    // Only accepted texts have a standard form in the table; the refused rows leave it empty.
    if (c.code == 0) {
      CString t(c.text);
      KXMonthAndDay::NormalizeText(t);
      EXPECT_STREQ(t, c.normal) << c.text;
    }
  }
  int month = 0;
  // The month is handed back even though the day is refused; the warning for a wrong day names
  // that month.
  EXPECT_EQ(KXMonthAndDay::CheckText("2/30", month), 6);
  EXPECT_EQ(month, 2);
  // NormalizeText also works on texts the check refuses: another separator becomes a slash, and a
  // lone month gets one added.
  CString t("3 - 15");
  KXMonthAndDay::NormalizeText(t);
  EXPECT_STREQ(t, "3/15");
  t = "7";
  KXMonthAndDay::NormalizeText(t);
  EXPECT_STREQ(t, "7/");
  for (int m : {1, 3, 5, 7, 8, 10, 12}) EXPECT_EQ(KXMonthAndDay::DaysInMonth(m), 31);
  EXPECT_EQ(KXMonthAndDay::DaysInMonth(2), 29);
  // A month outside 1 to 12 gets 30 days rather than an error.
  EXPECT_EQ(KXMonthAndDay::DaysInMonth(13), 30);
}

TEST(Time, CheckTexts) {
  // 8095 is returned for texts with letters, 8123 for the other faults. Without a separator the
  // last two digits are the minutes, so "123" is 1:23 and "199" fails because of minute 99.
  struct Case {
    const char* text;
    UINT code;
    const char* normal;
  } cases[] = {
      {"9:30", 0, "9:30"},   {"09:30", 0, "09:30"}, {"12 30", 0, "12:30"}, {"12.30", 0, "12:30"},
      {"1230", 0, "12:30"},  {"930", 0, "9:30"},    {"123", 0, "1:23"},    {"9 3", 0, "9:3"},
      {"0:00", 0, "0:00"},   {"23:59", 0, "23:59"}, {"12:30   ", 0, "12:30"}, {"  7:45", 0, "7:45"},
      {"9:3", 8123, ""},     {"12:", 8123, ""},     {"24:00", 8123, ""},   {"12:60", 8123, ""},
      {"12:30:45", 8123, ""}, {"12:30pm", 8095, ""}, {"", 8123, ""},       {"199", 8123, ""},
      {"2400", 8123, ""},    {":30", 8123, ""},     {"a", 8095, ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(KXTime::CheckText(c.text), c.code) << c.text;
    if (c.code == 0) {
      CString t(c.text);
      KXTime::NormalizeText(t);
      EXPECT_STREQ(t, c.normal) << c.text;
    }
  }
}

// The standard form of every valid all-digit time reads back as the time the
// check accepted.
TEST(Time, ThreeDigitsReadTheSameBothWays) {
  for (int n = 0; n < 1000; ++n) {
    // Room for three digits and the terminator; n stays below 1000, so nothing is cut off.
    char digits[4];
    std::snprintf(digits, sizeof digits, "%03d", n);
    // Skips the numbers whose last two digits are no valid minute, 60 to 99.
    if (KXTime::CheckText(digits) != 0) continue;
    CString t(digits);
    KXTime::NormalizeText(t);
    EXPECT_EQ(KXTime::CheckText(t), 0u) << digits << " -> " << static_cast<const char*>(t);
    KXText text;
    text.SetText(t);
    KXTime tm;
    // Assign reads the standard form, not the bare digits, which it would take as one number.
    tm.Assign(text);
    // The expected values come straight from the digits: "123" must give hour 1 and minute 2 * 10
    // + 3 = 23.
    EXPECT_EQ(tm.GetHour(), digits[0] - '0') << digits;
    EXPECT_EQ(tm.GetMinute(), (digits[1] - '0') * 10 + digits[2] - '0') << digits;
  }
}

TEST(Values, NumbersReadFromTexts) {
  // The same text is read both as a date and as a time. A part that is missing becomes 0 in a
  // date, but hour 25 or minute 60 in a time. "930" is not split, and in "3//4" the second
  // separator hides the 4.
  struct Case {
    const char* text;
    short a, b;      // month and day
    short h, m;      // hour and minute
  } cases[] = {
      {"12/25", 12, 25, 12, 25}, {"7", 7, 0, 7, 60}, {"abc", 0, 0, 25, 60}, {"9:5", 9, 5, 9, 5},
      {"930", 930, 0, 930, 60},  {" 3/4", 3, 4, 3, 4}, {"3//4", 3, 0, 3, 60},
  };
  for (const Case& c : cases) {
    KXText t;
    t.SetText(c.text);
    KXMonthAndDay md;
    md.Assign(t);
    EXPECT_EQ(md.GetMonth(), c.a) << c.text;
    EXPECT_EQ(md.GetDay(), c.b) << c.text;
    KXTime tm;
    tm.Assign(t);
    EXPECT_EQ(tm.GetHour(), c.h) << c.text;
    EXPECT_EQ(tm.GetMinute(), c.m) << c.text;
  }
}

class TextMessages : public SoftTest {};

TEST_F(TextMessages, FailuresAreReportedUnlessQuiet) {
  // A box has to be scripted before the call that shows it, so each expectation stands ahead of
  // its ValidateText.
  ExpectMessage("Days must be between 1 and 29 for month number 2.");
  EXPECT_FALSE(KXMonthAndDay::ValidateText("2/30", 0));
  ExpectMessage("Incomplete date.");
  EXPECT_FALSE(KXMonthAndDay::ValidateText("3/", 0));
  ExpectMessage("Alphabetical characters are not allowed in times.");
  EXPECT_FALSE(KXTime::ValidateText("12:30pm", 0));
  ExpectMessage("Times must be entered in the format HH:MM\n(hours 0-23, minutes 0-59).");
  EXPECT_FALSE(KXTime::ValidateText("24:00", 0));
  // With 1 as second argument the text is still refused, but no box is scripted because none may
  // appear.
  EXPECT_FALSE(KXTime::ValidateText("24:00", 1));
  EXPECT_FALSE(KXMonthAndDay::ValidateText("x", 1));
  EXPECT_TRUE(KXTime::ValidateText("9:30", 0));
}

}  // namespace
}  // namespace softtest
