/*
 * Exercises CString as a reference-counted text block: how blocks are shared, detached, locked and
 * released, then slicing, searching, trimming, case and code page conversion, formatting and
 * string table loading. Many tests walk a table of cases whose rows hold an operation or its
 * inputs and the text expected from it. S() turns a CString into a std::string by its stored
 * length, and comparing GetData() pointers shows whether two strings use one block. Deliberate
 * misuse runs under a ScopedExpectAssert, whose recorded assertions are then counted.
 */
#include <gtest/gtest.h>
#include <kx/cstring.h>

#include <climits>
#include <clocale>
#include <cstring>
#include <string>

#include "test_support.h"

namespace {

// The length is passed on explicitly because the text may hold zero bytes; building from the
// pointer alone would cut "a\0b" to "a".
std::string S(const CString& s) { return std::string(static_cast<const char*>(s), s.GetLength()); }

TEST(CStringBasics, EmptyStringsShareTheStaticBlock) {
  CString a;
  CString b("");
  CString c('x', 0);
  CString d("abc", 0);
  CString e(static_cast<const wchar_t*>(nullptr));
  // Each of the five ways to build an empty string must end at the same static block, so the
  // pointer itself is compared and not just the length.
  for (const CString* s : {&a, &b, &c, &d, &e}) {
    EXPECT_EQ(s->GetData(), afxDataNil);
    EXPECT_TRUE(s->IsEmpty());
  }
  EXPECT_EQ(afxDataNil->nRefs, -1);
  CString f = a;  // copying the empty string counts nothing
  EXPECT_EQ(afxDataNil->nRefs, -1);
  EXPECT_EQ(afxDataNil->nDataLength, 0);
}

TEST(CStringBasics, ConstructionForms) {
  EXPECT_EQ(S(CString('z', 3)), "zzz");
  EXPECT_EQ(S(CString("a\0b", 3)), std::string("a\0b", 3));  // zero bytes kept
  CString w(L"h\u00e9llo");
  EXPECT_EQ(S(w), "h\xe9llo");  // Windows-1252
  // Five wide characters reserve ten bytes, although the converted text fills only five of them.
  EXPECT_EQ(w.GetAllocLength(), 10);  // 2 x the 16-bit characters, cut at the zero
  CString copy = w;
  // The wide assignment has to give copy a text of its own, since w still holds the block both
  // were using.
  copy = L"x";
  EXPECT_EQ(S(copy), "x");
  EXPECT_EQ(S(w), "h\xe9llo");
}

TEST(CStringBasics, CopiesShareUntilOneWrites) {
  CString a("shared text");
  CString b = a;
  EXPECT_EQ(a.GetData(), b.GetData());
  EXPECT_EQ(a.GetData()->nRefs, 2);
  CString c;
  c = b;
  EXPECT_EQ(a.GetData()->nRefs, 3);

  // The lambdas capture nothing, so they convert to plain function pointers and one table can hold
  // every kind of write.
  struct Writer {
    const char* name;
    void (*write)(CString&);
    const char* expected;
  };
  const Writer writers[] = {
      {"append", [](CString& s) { s += "!"; }, "shared text!"},
      {"append char", [](CString& s) { s += '?'; }, "shared text?"},
      {"SetAt", [](CString& s) { s.SetAt(0, 'S'); }, "Shared text"},
      {"MakeUpper", [](CString& s) { s.MakeUpper(); }, "SHARED TEXT"},
      {"MakeReverse", [](CString& s) { s.MakeReverse(); }, "txet derahs"},
      {"TrimRight", [](CString& s) { s.TrimRight(); }, "shared text"},
      {"GetBuffer", [](CString& s) { s.GetBuffer(20)[0] = 'X'; s.ReleaseBuffer(); }, "Xhared text"},
      {"assign text", [](CString& s) { s = "other"; }, "other"},
      {"Empty", [](CString& s) { s.Empty(); }, ""},
  };
  for (const Writer& w : writers) {
    // x joins the block of a, b and c as a fourth holder, so a write through x that skipped the
    // detach would show up in a and b.
    CString x = a;
    w.write(x);
    EXPECT_EQ(S(x), w.expected) << w.name;
    EXPECT_EQ(S(a), "shared text") << w.name;
    EXPECT_EQ(S(b), "shared text") << w.name;
  }
  // Each x is destroyed at the end of its round, so a count back at three shows that every round
  // gave up exactly the one reference it took.
  EXPECT_EQ(a.GetData()->nRefs, 3);
}

TEST(CStringBasics, LockedBufferIsNeverShared) {
  CString a("locked");
  char* p = a.LockBuffer();
  // A count of -1 marks the block as locked. Copying from it must then allocate, because the
  // holder of p may write through the pointer at any time.
  EXPECT_EQ(a.GetData()->nRefs, -1);
  CString b = a;  // an independent copy
  EXPECT_NE(b.GetData(), a.GetData());
  EXPECT_EQ(b.GetData()->nRefs, 1);
  CString c;
  c = a;
  EXPECT_NE(c.GetData(), a.GetData());
  // The six characters fit the locked block, so the text is copied in and p stays valid; taking
  // over b's block would leave p pointing elsewhere.
  a = b;  // assigning into a locked block copies the text into it
  EXPECT_EQ(a.GetData()->nRefs, -1);
  EXPECT_EQ(static_cast<const char*>(a), p);
  a += " more";  // growth keeps the lock
  EXPECT_EQ(a.GetData()->nRefs, -1);
  EXPECT_EQ(S(a), "locked more");
  CStringData* block = a.GetData();
  a.Empty();  // a locked string keeps its block
  EXPECT_EQ(a.GetData(), block);
  EXPECT_EQ(a.GetLength(), 0);
  // Unlocking turns the -1 back into an ordinary count of one, after which the block can be shared
  // again.
  a.UnlockBuffer();
  EXPECT_EQ(a.GetData()->nRefs, 1);
  EXPECT_EQ(S(b), "locked");
  {
    ftest::ScopedExpectAssert expect;
    a.UnlockBuffer();  // not locked: a programming error
    EXPECT_EQ(expect.Seen().size(), 1u);
  }
}

TEST(CStringBasics, Concatenation) {
  CString a("ab");
  // The variable gives the null a type, so a + nul selects the overload for text, which treats
  // null as nothing to add.
  const char* nul = nullptr;
  EXPECT_EQ(S(a + CString("cd")), "abcd");
  EXPECT_EQ(S(a + "cd"), "abcd");
  EXPECT_EQ(S("cd" + a), "cdab");
  EXPECT_EQ(S(a + 'c'), "abc");
  EXPECT_EQ(S('c' + a), "cab");
  EXPECT_EQ(S(a + nul), "ab");
  EXPECT_EQ((CString() + "").GetData(), afxDataNil);
  CString b = a + "cd";
  EXPECT_EQ(b.GetAllocLength(), 4);  // exactly the summed length
  CString self("xy");
  // Source and target are the same block here, so the old text must stay readable until it has
  // been copied into the larger one.
  self += self;
  EXPECT_EQ(S(self), "xyxy");
  CString room;
  // Reserving ten characters and releasing at length zero leaves an empty string that owns a real
  // block, not the static one; the checks below follow that block by its address.
  room.GetBuffer(10);
  room.ReleaseBuffer(0);
  CStringData* block = room.GetData();
  room += "12345";  // fits the reserved capacity: appended in place
  EXPECT_EQ(room.GetData(), block);
  EXPECT_EQ(S(room), "12345");
  room = "";  // an unshared block takes the empty text in place
  EXPECT_EQ(room.GetData(), block);
  EXPECT_TRUE(room.IsEmpty());
  room = "abc";
  EXPECT_EQ(room.GetData(), block);
  // The second holder changes what assigning "" does: clearing in place would also empty sharer,
  // so room drops its reference and goes to the static block.
  CString sharer = room;
  room = "";  // a shared block is let go
  EXPECT_EQ(room.GetData(), afxDataNil);
  EXPECT_EQ(S(sharer), "abc");
}

TEST(CStringSlicing, MidLeftRight) {
  struct Case {
    const char* op;
    const char* text;
    int a;
    int b;
    const char* expected;
  };
  // A negative start counts as zero and a negative count as nothing, while a count past the end is
  // clipped. The INT_MAX rows guard the arithmetic: 2 + INT_MAX does not fit an int, so the
  // clipping cannot rely on that sum.
  const Case cases[] = {
      {"Mid", "abcd", 5, 3, ""},    {"Mid", "abcd", 2, 10, "cd"}, {"Mid", "abcd", -1, 2, "ab"},
      {"Mid", "abcd", 1, -4, ""},   {"Mid", "abcd", 4, 1, ""},    {"Mid", "abcd", 0, 4, "abcd"},
      {"Mid1", "abcd", 1, 0, "bcd"}, {"Mid1", "abcd", -2, 0, "abcd"}, {"Mid1", "abcd", 9, 0, ""},
      {"Mid1", "abcd", INT_MIN, 0, "abcd"}, {"Mid", "abcd", 2, INT_MAX, "cd"},
      {"Mid", "abcd", INT_MAX, INT_MAX, ""},
      {"Left", "abc", -3, 0, ""},   {"Left", "abc", 2, 0, "ab"},  {"Left", "abc", 10, 0, "abc"},
      {"Right", "abc", 10, 0, "abc"}, {"Right", "abc", 2, 0, "bc"}, {"Right", "abc", -1, 0, ""},
  };
  for (const Case& c : cases) {
    CString s(c.text);
    // Held as a std::string so that == compares the characters and not the addresses of two
    // literals.
    std::string op = c.op;
    CString r = op == "Mid"    ? s.Mid(c.a, c.b)
                : op == "Mid1" ? s.Mid(c.a)
                : op == "Left" ? s.Left(c.a)
                               : s.Right(c.a);
    EXPECT_EQ(S(r), c.expected) << c.op << "(" << c.text << ", " << c.a << ", " << c.b << ")";
  }
}

TEST(CStringSearch, FindAndSpans) {
  CString s("alpha;beta;gamma");
  struct Case {
    const char* what;
    int got;
    int expected;
  };
  // FindOneOf looks for the earliest position in the text, not the first character of the set: for
  // "mb" the b at 6 wins over the m at 13. Finding an empty text succeeds at 0.
  const Case cases[] = {
      {"Find ;", s.Find(';'), 5},
      {"Find z", s.Find('z'), -1},
      {"Find beta", s.Find("beta"), 6},
      {"Find gammas", s.Find("gammas"), -1},
      {"Find empty", s.Find(""), 0},
      {"ReverseFind ;", s.ReverseFind(';'), 10},
      {"ReverseFind q", s.ReverseFind('q'), -1},
      {"FindOneOf mb", s.FindOneOf("mb"), 6},
      {"FindOneOf xyz", s.FindOneOf("xyz"), -1},
  };
  for (const Case& c : cases) EXPECT_EQ(c.got, c.expected) << c.what;
  // The span covers only the leading run, a-l-p-h-a, and ends at the first ';', even though later
  // characters belong to the set too.
  EXPECT_EQ(S(s.SpanIncluding("alph")), "alpha");
  EXPECT_EQ(S(s.SpanIncluding("xyz")), "");
  EXPECT_EQ(S(s.SpanExcluding(";")), "alpha");
  EXPECT_EQ(S(s.SpanExcluding("#")), "alpha;beta;gamma");
  // The code 0xe9 is negative where char is signed, so the searched character and the stored one
  // have to be compared in the same form.
  CString high("\xe9t\xe9");
  EXPECT_EQ(high.Find('\xe9'), 0);
  EXPECT_EQ(high.ReverseFind('\xe9'), 2);
}

TEST(CStringTrim, WhiteSpaceIsNineToThirteenAndBlank) {
  struct Case {
    const char* text;
    const char* left;
    const char* right;
  };
  const Case cases[] = {
      {"a b \t\r\n", "a b \t\r\n", "a b"},
      {"\v\fab", "ab", "\v\fab"},
      {"\xa0x\xa0", "\xa0x\xa0", "\xa0x\xa0"},  // 160 is never trimmed
      {"   ", "", ""},
      {"", "", ""},
      {"x", "x", "x"},
      {" \x08x\x0e ", "\x08x\x0e ", " \x08x\x0e"},  // 8 and 14 are not white
  };
  for (const Case& c : cases) {
    // Two separate strings are needed because each trim changes its string in place, and every row
    // states the result of one side alone.
    CString l(c.text), r(c.text);
    l.TrimLeft();
    r.TrimRight();
    EXPECT_EQ(S(l), c.left) << "TrimLeft of '" << c.text << "'";
    EXPECT_EQ(S(r), c.right) << "TrimRight of '" << c.text << "'";
    // Checks the stored length as well as the text, since moving the characters without updating
    // the length would leave stale ones at the end.
    EXPECT_EQ(l.GetLength(), static_cast<int>(strlen(c.left)));
  }
}

TEST(CStringCase, CaseAndCodePages) {
  // In Windows-1252 the small e-acute is 0xe9 and the capital 0xc9, so the accented letters must
  // change case along with the plain ones, whatever the position.
  CString s("Caf\xe9 Ol\xc9");
  s.MakeUpper();
  EXPECT_EQ(S(s), "CAF\xc9 OL\xc9");
  s.MakeLower();
  EXPECT_EQ(S(s), "caf\xe9 ol\xe9");
  CString oem("\xe9");
  oem.AnsiToOem();
  EXPECT_EQ(S(oem), "\x82");  // e-acute in the OEM code page
  oem.OemToAnsi();
  EXPECT_EQ(S(oem), "\xe9");
  // By character code 'a' (97) comes after 'B' (66), so a plain byte comparison would give a
  // positive result; Compare has to follow alphabetical order.
  EXPECT_LT(CString("apple").Compare("Banana"), 0);
  EXPECT_EQ(CString("ABC").CompareNoCase("abc"), 0);
  EXPECT_TRUE(CString("abc") == "abc");
  EXPECT_TRUE(CString("abc") != CString("abd"));
  EXPECT_TRUE("abc" < CString("abd"));
}

TEST(CStringBuffer, GetReleaseAndFreeExtra) {
  CString s("abc");
  CString other = s;
  // s shares its block with other at this point, so asking for a writable buffer must first move s
  // to a block of its own.
  char* p = s.GetBuffer(10);
  EXPECT_NE(s.GetData(), other.GetData());
  EXPECT_GE(s.GetAllocLength(), 10);
  // Ten characters and the closing zero take eleven bytes, so the capacity given to GetBuffer does
  // not count the zero.
  strcpy(p, "0123456789");
  // With -1 the new length is measured up to the closing zero; an explicit length, as in the next
  // release, cuts the text there.
  s.ReleaseBuffer(-1);
  EXPECT_EQ(S(s), "0123456789");
  s.GetBuffer(20);
  s.ReleaseBuffer(4);
  EXPECT_EQ(S(s), "0123");
  EXPECT_EQ(s.GetAllocLength(), 20);
  // Cutting the text to four characters left the capacity at 20; only this call shrinks it to fit.
  s.FreeExtra();
  EXPECT_EQ(s.GetAllocLength(), 4);
  // The length becomes six at once and "0123" is kept, so the two new characters can be written
  // without a ReleaseBuffer afterwards.
  char* q = s.GetBufferSetLength(6);
  q[4] = 'x';
  q[5] = 'y';
  EXPECT_EQ(S(s), std::string("0123xy"));
  EXPECT_EQ(S(other), "abc");
  {
    ftest::ScopedExpectAssert expect;
    // Valid positions are 0 to 5 for a length of six. The next call asks for a length beyond the
    // capacity, and both must leave the text as it was.
    s.SetAt(6, 'q');  // out of range: refused
    s.ReleaseBuffer(99);
    EXPECT_EQ(expect.Seen().size(), 2u);
  }
  EXPECT_EQ(S(s), "0123xy");
}

// Each case runs the format and checks the text and the reserved capacity.
TEST(CStringFormat, EstimateAndResult) {
  struct Case {
    const char* what;
    BOOL (*run)(CString&);
    const char* text;
    int capacity;  // the reserved length; 0: not checked
  };
  // Capacities add up the literal characters and an estimate for each argument: 32 for an integer,
  // two for a single character, 128 for the float here. In the first row precision takes "abcdef"
  // down to 2, plus 1 for the bar and 32 for %d, which gives 35. In the star row the width of 40
  // exceeds 32 and replaces it. For %hd, 70000 - 65536 leaves 4464.
  const Case cases[] = {
      {"precision cuts the estimate", [](CString& s) { return s.Format("%5.2s|%d", "abcdef", 7); },
       "   ab|7", 35},
      {"plain text", [](CString& s) { return s.Format("100%% sure"); }, "100% sure", 9},
      {"empty text counts one", [](CString& s) { return s.Format("[%s]", ""); }, "[]", 3},
      {"star width", [](CString& s) { return s.Format("%*d", 40, 5); },
       "                                       5", 40},
      {"hash adds two", [](CString& s) { return s.Format("%#x", 255); }, "0xff", 34},
      {"char", [](CString& s) { return s.Format("%c%c", 'o', 'k'); }, "ok", 4},
      {"short is 16 bits", [](CString& s) { return s.Format("%hd", 70000); }, "4464", 32},
      {"long is 32 bits", [](CString& s) { return s.Format("%ld", -5); }, "-5", 32},
      {"unsigned", [](CString& s) { return s.Format("%u", 4000000000u); }, "4000000000", 32},
      {"float", [](CString& s) { return s.Format("%.2f", 2.5); }, "2.50", 128},
      {"wide text", [](CString& s) { return s.Format("%S/%ls", L"w\u00e9", L"x"); }, "w\xe9/x", 4},
      {"narrow forced", [](CString& s) { return s.Format("%hs", "n"); }, "n", 1},
      {"wide char", [](CString& s) { return s.Format("%C", static_cast<unsigned>(L'\u00fc')); },
       "\xfc", 2},
      {"left justified", [](CString& s) { return s.Format("%-4s|", "ab"); }, "ab  |", 5},
      {"empty format", [](CString& s) { return s.Format(""); }, "", 0},
  };
  for (const Case& c : cases) {
    CString s;
    EXPECT_TRUE(c.run(s)) << c.what;
    EXPECT_EQ(S(s), c.text) << c.what;
    if (c.capacity > 0) {
      EXPECT_EQ(s.GetAllocLength(), c.capacity) << c.what;
    }
  }
}

TEST(CStringFormat, OutputBeyondTheEstimateFailsCleanly) {
  struct Case {
    const char* what;
    BOOL (*run)(CString&);
  };
  // Printing 1e300 with %f takes 301 digits, a point and six decimals, 308 characters in all,
  // against the 128 reserved for the float in the test above. A star width of -50 means
  // left-justified in 50 columns, so "x" needs far more than its own length.
  const Case cases[] = {
      {"huge float", [](CString& s) { return s.Format("%f", 1e300); }},
      {"long precision", [](CString& s) { return s.Format("%.200f", 1.0); }},
      {"negative star width", [](CString& s) { return s.Format("%*s", -50, "x"); }},
      {"null text", [](CString& s) { return s.Format("%s", static_cast<const char*>(nullptr)); }},
  };
  for (const Case& c : cases) {
    // Starting from "old" shows that a failed format empties the string and does not keep the
    // earlier text.
    CString s("old");
    EXPECT_FALSE(c.run(s)) << c.what;
    EXPECT_TRUE(s.IsEmpty()) << c.what;
  }
  CString s;
  {
    ftest::ScopedExpectAssert expect;
    EXPECT_FALSE(s.Format("%q", 1));  // an unknown type is a programming error
    EXPECT_EQ(expect.Seen().size(), 1u);
  }
}

// Real numbers in the C locale with printf's flags, whatever the process
// locale.
TEST(CStringFormat, NumbersUseTheCLocale) {
  struct Case {
    const char* format;
    double value;
    const char* text;
  };
  // Exact ties round to the even digit, so 2.5 prints as 2, 0.5 as 0 and 2.25 as 2.2. %g stays in
  // plain notation at 0.0001 and turns to an exponent at 1e-5. The product 1e300 * 1e10 overflows
  // to infinity, padded to five columns.
  const Case cases[] = {
      {"%.3f", 1.5, "1.500"},          {"%f", -0.25, "-0.250000"},     {"%10.2f|", 3.14159, "      3.14|"},
      {"%-8.1f|", 2.25, "2.2     |"},  {"%+08.3f", 1.5, "+001.500"},   {"% .0f", 2.5, " 2"},
      {"%#.0f", 3.0, "3."},            {"%e", 1234.5, "1.234500e+03"}, {"%.2e", -0.000123, "-1.23e-04"},
      {"%g", 0.0001, "0.0001"},        {"%g", 1e-5, "1e-05"},          {"%g", 123456789.0, "1.23457e+08"},
      {"%G", 1e-10, "1E-10"},          {"%#g", 1.0, "1.00000"},        {"%#.3g", 100000.0, "1.00e+05"},
      {"%08.2f", -1.5, "-0001.50"},    {"%5.1f", 1e300 * 1e10, "  inf"}, {"%.0f", 0.5, "0"},
  };
  // Has to stay alive through the loop: under the default locale the points would come out right
  // even if the process locale were used.
  ftest::ScopedCommaLocale comma;
  for (const Case& c : cases) {
    CString s;
    EXPECT_TRUE(s.Format(c.format, c.value)) << c.format;
    EXPECT_EQ(S(s), c.text) << c.format;
  }
}

TEST(CStringFormat, FormatMessageInsertsAndStringArguments) {
  CString s;
  // Inserts are numbered by argument position, so the text may use them in another order than they
  // are passed.
  s.FormatMessage("%2 then %1", "one", "two");
  EXPECT_EQ(S(s), "two then one");
  CString name("Sales");
  s.FormatMessage("%1 here", name);  // a CString goes as its characters
  EXPECT_EQ(S(s), "Sales here");
  s.Format("[%s|%5s]", name, CString("ab"));
  EXPECT_EQ(S(s), "[Sales|   ab]");
}

TEST(CStringHelpers, ExtractSubString) {
  struct Case {
    const char* full;
    int index;
    BOOL ok;
    const char* out;
  };
  // Indexes count from zero. ";;" holds three empty parts and "" holds one, so an empty result can
  // still be a success; past the last part the result is FALSE and the output is emptied.
  const Case cases[] = {
      {"a;b;c", 0, TRUE, "a"}, {"a;b;c", 1, TRUE, "b"}, {"a;b;c", 2, TRUE, "c"},
      {"a;b;c", 3, FALSE, ""}, {";;", 1, TRUE, ""},     {"", 0, TRUE, ""},
  };
  for (const Case& c : cases) {
    CString out("untouched");
    EXPECT_EQ(ExtractSubString(out, c.full, c.index, ';'), c.ok) << c.full << " " << c.index;
    EXPECT_EQ(S(out), c.out) << c.full << " " << c.index;
  }
  CString out("untouched");
  // With no source text the output is left alone, unlike an index past the end, which clears it.
  EXPECT_FALSE(ExtractSubString(out, nullptr, 0, ';'));
  EXPECT_EQ(S(out), "untouched");
}

TEST(CStringHelpers, HashKey) {
  struct Case {
    const char* key;
    UINT hash;
  };
  // Each step multiplies the hash by 33 and adds the character: "ab" gives 97 * 33 + 98 = 3299. A
  // signed 0xff would add -1 instead of 255.
  const Case cases[] = {
      {"", 0u},
      {"a", 97u},
      {"ab", 97u * 33 + 98},
      {"\xff", 255u},                     // characters are unsigned
      {"abcdefghijklmnop", 0x3a492b88u},  // wraps at 32 bits
  };
  for (const Case& c : cases) EXPECT_EQ(HashKey(c.key), c.hash) << c.key;
}

TEST(CStringHelpers, WideAndAnsiBuffers) {
  char out[8];
  EXPECT_EQ(KXWideToAnsi(out, L"abc", 0), 0);
  // The returned count includes the closing zero, so three characters give 4. Ten characters into
  // eight places keep seven and the zero, and the result is 8.
  EXPECT_EQ(KXWideToAnsi(out, L"abc", 8), 4);
  EXPECT_STREQ(out, "abc");
  EXPECT_EQ(KXWideToAnsi(out, L"abcdefghij", 8), 8);
  EXPECT_STREQ(out, "abcdefg");
  wchar_t wout[8];
  EXPECT_EQ(KXAnsiToWide(wout, "h\xe9", 8), 3);
  EXPECT_EQ(std::wstring(wout), L"h\u00e9");
  EXPECT_EQ(KXAnsiToWidePtr(wout, nullptr, 8), nullptr);
  EXPECT_EQ(KXWideToAnsiPtr(out, L"", 8), out);
  EXPECT_STREQ(out, "");
}

#if FOUNDATION_TEST_HAS_STRINGS
TEST(CStringLoad, StringTable) {
  struct Case {
    UINT id;
    BOOL found;
    std::string text;
  };
  // String tables are stored in blocks of 16 ids, so 101 shares the block of 96 to 111 while
  // having no text itself. An id above 16 bits must be refused: cut down, 0x10000 would become 0.
  const Case cases[] = {
      {8002, TRUE, "TestProgram"},
      {96, TRUE, "A"},
      {98, TRUE, std::string(253, 'a')},  // fits the first pass
      {99, TRUE, std::string(254, 'b')},  // needs the second
      {100, TRUE, std::string(300, 'x')},
      {102, TRUE, std::string(600, 'y')},  // a third pass
      {101, FALSE, ""},                    // its block exists, the entry does not
      {7777, FALSE, ""},                   // no block
      {0x10000, FALSE, ""},                // ids are 16-bit
      {0xFFFFFFFFu, FALSE, ""},
  };
  for (const Case& c : cases) {
    CString s("previous");
    EXPECT_EQ(s.LoadStringA(c.id), c.found) << c.id;
    EXPECT_EQ(S(s), c.text) << c.id;
  }
  // A pointer value that fits in 16 bits is taken by the constructor as a string id, the usual
  // Windows convention for resource ids.
  CString byId(reinterpret_cast<const char*>(static_cast<uintptr_t>(8002)));
  EXPECT_EQ(S(byId), "TestProgram");
  CString assigned;
  assigned = reinterpret_cast<const char*>(static_cast<uintptr_t>(8002));
  EXPECT_TRUE(assigned.IsEmpty());  // assignment never loads
  CString formatted;
  // The unsigned first argument selects the overload that reads the format from the string table.
  formatted.Format(20u, "list", 3);
  EXPECT_EQ(S(formatted), "list has 3 items");
  formatted.FormatMessage(21u, "2", "9");
  EXPECT_EQ(S(formatted), "Item 2 of 9");
}
#endif

}  // namespace
