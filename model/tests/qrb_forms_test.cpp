// Form field transfer and the validators of SpecialRange.
#include <clocale>
#include <cstdlib>
#include <cstdint>

#include <win/controls.h>

#include <kxmodel/forms.h>
#include <kxmodel/records.h>

#include "qrb_fixture.h"

namespace {

using qrbtest::QrbTest;

// Value initialisation zeroes the whole row first, so each member a test doesn't set stays zero.
// Copying at most sizeof r.Name - 1 bytes leaves the last byte zero, which keeps a long name
// terminated. The integer arguments are narrowed to the widths of the row's members. The form
// calls below get a row array without a count, so each array ends in a zeroed PBV{}.
PBV Row(const char* name, int ui, int rep, int type) {
  PBV r{};
  std::strncpy(r.Name, name, sizeof r.Name - 1);
  r.UIElement = static_cast<std::uint8_t>(ui);
  r.FieldRepresentation = static_cast<std::uint8_t>(rep);
  r.ScalarType = static_cast<std::int16_t>(type);
  return r;
}

// Runs one row through CheckSpecialRange with a changing validator, scalar type and text. A result
// of 0 accepts the text and a negative code names the reason for refusing it. The leading quote
// belongs to the text under test; it marks a constant.
TEST(QrbForms, Validators) {
  PBV r = Row("Field", PBV_EDIT, PBV_CONSTANT, 6);
  // Near misses sit beside accepted texts. Under validator 10, '99 and '1999 pass while '199 and
  // '1899 give -135. Under validator 11, a 9 letter base name gives -124, a 13 letter name without
  // extension gives -121, and so does a path of 51 characters whose single parts are no longer
  // than 8 letters plus extension.
  const struct {
    int validator;
    int type;
    const char* text;
    int code;
  } rows[] = {
      {10, 6, "'99", 0},          {10, 6, "'1999", 0},        {10, 6, "'2100", 0},
      {10, 6, "'1899", -135},     {10, 6, "'199", -135},
      {11, 6, "C:\\DIR\\", -130}, {11, 6, "C:\\ABCDEFGHIJKLM", -121}, {11, 6, "C:\\ABCDEFGHI.TX", -124},
      {11, 6, "1:\\A", -123},     {11, 6, "C:\\QRB\\OK.TXT", 0},
      {11, 6, "C:\\AAAAAAAA\\BBBBBBBB\\CCCCCCCC\\DDDDDDDD\\EEEEEEEE.TXT", -121},
      {0, 3, "'-2", -146},        {0, 3, "'5", 0},            {0, 3, "'x", -134},
      {0, 6, "'anything", 0},     {12, 3, "\"7", 0},
      {8, 6, "'sun", 0},          {8, 6, "'Saturday", 0},     {8, 6, "'7", 0},  {8, 6, "'8", -135},
      {1, 6, "'123199", 0},       {1, 6, "'133199", -135},    {2, 6, "'0231", 0}, {2, 6, "'0032", -135},
      {3, 6, "'ab12", 0},         {3, 6, "'ab-1", -135},      {4, 6, "'abc", 0}, {4, 6, "'ab1", -135},
      {5, 6, "'123", 0},          {5, 6, "'12a", -135},       {9, 6, "'31", 0},  {9, 6, "'32", -135},
  };
  // These bounds decide the rows with validator 0 and type 3: '5 lies inside, '-2 lies just below
  // the minimum of -1 and gives -146, and 'x is no number at all and gives -134. The upper bound
  // is the largest signed 32 bit integer.
  r.MinValRange = -1;
  r.MaxValRange = 2147483647.0;
  for (const auto& c : rows) {
    r.SpecialRange = static_cast<std::uint8_t>(c.validator);
    r.ScalarType = static_cast<std::int16_t>(c.type);
    EXPECT_EQ(CheckSpecialRange(r, c.text), c.code) << c.validator << " " << c.text;
  }
}

// German number format writes the decimal point as a comma, so a parser that follows the locale
// would stop at the dot. It would then read 2.5 as 2, which is still within 0 to 2, and the range
// error would be lost. The expected results are 0 for 1.5, -134 for 1,5 and -146 for 2.5.
TEST(QrbForms, NumbersReadTheSameUnderADecimalCommaLocale) {
  ASSERT_NE(std::setlocale(LC_ALL, "de_DE.UTF-8"), nullptr) << "the de_DE.UTF-8 locale is not installed";
  PBV r = Row("Field", PBV_EDIT, PBV_CONSTANT, 5);
  r.MinValRange = 0;
  r.MaxValRange = 2;
  const int fraction = CheckSpecialRange(r, "'1.5");
  const int comma = CheckSpecialRange(r, "'1,5");
  const int over = CheckSpecialRange(r, "'2.5");
  // The locale belongs to the whole process. It goes back to "C" before the first check, with the
  // three results already stored, so the later tests don't run under the German one.
  std::setlocale(LC_ALL, "C");
  EXPECT_EQ(fraction, 0);
  EXPECT_EQ(comma, -134);
  EXPECT_EQ(over, -146);
}

class QrbFormTest : public QrbTest {
 protected:
  // The base class resets the test hooks and makes the program first; the form comes after that
  // and serves as parent for the controls of Edit and Check.
  void SetUp() override {
    QrbTest::SetUp();
    form_ = CreateWindowExA(0, "STATIC", "", 0, 0, 0, 200, 200, nullptr, nullptr, nullptr, nullptr);
    ASSERT_NE(form_, nullptr);
  }
  void TearDown() override {
    // Destroying the parent also destroys its child controls, so the tests never destroy an edit
    // field or check box themselves.
    DestroyWindow(form_);
    QrbTest::TearDown();
  }
  HWND Edit(const char* text) {
    return CreateWindowExA(0, "EDIT", text, WS_CHILD, 0, 0, 50, 20, form_, nullptr, nullptr, nullptr);
  }
  HWND Check() {
    return CreateWindowExA(0, "BUTTON", "", WS_CHILD | BS_AUTOCHECKBOX, 0, 0, 50, 20, form_, nullptr, nullptr, nullptr);
  }
  TProgram* Program() { return static_cast<TProgram*>(program_); }
  HWND form_ = nullptr;
};

// Takes the same three rows through four validations: the missing block confirmed, the missing
// block declined, a number out of range, and a constant where a variable is required. Before each
// of the last two, the field that would raise another message is emptied, so that just the
// scripted box appears.
TEST_F(QrbFormTest, ValidationAsksForMissingBlocksAndStopsAtErrors) {
  qrbCreatePage("Main", 1, 0);
  PBV rows[4] = {Row("Next", PBV_EDIT, PBV_VARIABLE, 34), Row("Count", PBV_EDIT, PBV_CONSTANT, 3),
                 Row("Range", PBV_EDIT, PBV_EITHER, 3), PBV{}};
  rows[0].CanFieldBeWrong = 1;
  // Allowed types are spread over two 32 bit words. Type 34 falls into the second one as bit 34 -
  // 32 = 2, while type 3 in the round trip test is bit 3 of Allowed1.
  rows[0].Allowed2 = 1u << (34 - 32);
  rows[2].NeedItBeInRange = 1;
  rows[2].MinValRange = -1;
  rows[2].MaxValRange = 10;
  rows[0].ControlPtr = Edit("Nowhere");
  rows[1].ControlPtr = Edit("");
  rows[2].ControlPtr = Edit("5");
  // Both start at -1, a value the checks don't accept, so the 1 and the 0 expected below must have
  // been written by the call.
  int incomplete = -1, only_exits = -1;
  wintest::ExpectBox("", "The DazozEroru does not exist yet, do you want to continue?\n Field: Next DazozEroru: Nowhere", IDYES);
  EXPECT_EQ(ValidateFormFields(Program(), rows, &incomplete, &only_exits, form_), 1);
  EXPECT_EQ(incomplete, 1);
  EXPECT_EQ(only_exits, 0);  // the empty constant row is more than an exit

  // No ends the validation.
  wintest::ExpectBox("", "", IDNO);
  EXPECT_EQ(ValidateFormFields(Program(), rows, &incomplete, &only_exits, form_), 0);

  // A value out of range: one message, the stop icon.
  SetWindowTextA(static_cast<HWND>(rows[0].ControlPtr), "");
  // The text is typed without a quote, yet the message shows '-2: a bare number in a field of
  // either kind is taken as a constant. It is below the minimum of -1.
  SetWindowTextA(static_cast<HWND>(rows[2].ControlPtr), "-2");
  wintest::ExpectBox("", "The numeric value in the entry field is not within the acceptable range\n Field: Range Value: '-2", IDOK);
  EXPECT_EQ(ValidateFormFields(Program(), rows, &incomplete, &only_exits, form_), 0);
  // The list counts from the start of the test: the question answered with Yes, the one answered
  // with No, then this error at index 2.
  ASSERT_EQ(wintest::BoxesSeen().size(), 3u);
  EXPECT_EQ(wintest::BoxesSeen()[2].type & MB_ICONMASK, static_cast<UINT>(MB_ICONSTOP));

  // A quoted text where a variable is wanted.
  SetWindowTextA(static_cast<HWND>(rows[2].ControlPtr), "");
  SetWindowTextA(static_cast<HWND>(rows[0].ControlPtr), "'x");
  wintest::ExpectBox("", "The value in the entry field must be a valid symbol\n Field: Next Value: 'x", IDOK);
  EXPECT_EQ(ValidateFormFields(Program(), rows, &incomplete, &only_exits, form_), 0);
}

// Reads controls into a block, shows the block in new controls, then shows hand-made slot
// contents, and at the end empties the variable field. The reference count of Count follows along:
// 1 after the first read, still 1 after the second, 0 once the field is empty.
TEST_F(QrbFormTest, ReadAndShowRoundTrip) {
  qrbCreatePage("Main", 1, 0);
  ASSERT_EQ(qrbAddVariable("Count", 3, 1, 0, 1, 0), 0);
  auto* block = static_cast<PBInstance*>(Block(5, "Holder"));
  PBV rows[4] = {Row("On", PBV_CHECKBOX, PBV_CONSTANT, 2), Row("Var", PBV_EDIT, PBV_VARIABLE, 3),
                 Row("Num", PBV_EDIT, PBV_CONSTANT, 3), PBV{}};
  rows[0].RadioCheckBase = 1;
  // Each row has its own offset into the block, so no two fields share a slot; the slots added
  // later use 400 and 500 for the same reason.
  rows[0].FieldOffset = 100;
  rows[1].FieldOffset = 200;
  rows[1].Allowed1 = 1u << 3;
  rows[2].FieldOffset = 300;
  HWND check = Check();
  SendMessageA(check, BM_SETCHECK, BST_CHECKED, 0);
  rows[0].ControlPtr = check;
  rows[1].ControlPtr = Edit("Count");
  rows[2].ControlPtr = Edit("42");
  ASSERT_EQ(ReadFormFields(Program(), rows, block), 0);
  EXPECT_EQ(qrbGetVariableInfoText("Count", 0)->RefCnt, 1);
  // Reading again releases the old reference first.
  ASSERT_EQ(ReadFormFields(Program(), rows, block), 0);
  EXPECT_EQ(qrbGetVariableInfoText("Count", 0)->RefCnt, 1);

  // The copies keep offsets and types but get fresh, empty controls. What appears in them can
  // therefore come only from the block.
  PBV shown[4] = {rows[0], rows[1], rows[2], PBV{}};
  shown[0].ControlPtr = Check();
  shown[1].ControlPtr = Edit("");
  shown[2].ControlPtr = Edit("");
  ShowFormFields(Program(), shown, block);
  EXPECT_EQ(SendMessageA(static_cast<HWND>(shown[0].ControlPtr), BM_GETCHECK, 0, 0), BST_CHECKED);
  char text[64] = {};
  GetWindowTextA(static_cast<HWND>(shown[1].ControlPtr), text, sizeof text);
  EXPECT_STREQ(text, "Count");
  GetWindowTextA(static_cast<HWND>(shown[2].ControlPtr), text, sizeof text);
  EXPECT_STREQ(text, "42");

  // A name that no variable has, held as text by a field of either kind over
  // a number row (as a file can give it), is shown as that name and read no
  // further than its bytes; a number held by a variable field shows as a
  // quoted constant, not as its bytes taken for a text.
  SymbolRef* either = InstanceSlot(block, 400);
  ASSERT_NE(either, nullptr);
  either->ConstPtr = std::calloc(1, 5);
  // Five bytes are four letters and the terminator, exactly the size allocated. Reading this slot
  // as a wider number would run past the allocation.
  std::memcpy(either->ConstPtr, "Gone", 5);
  SymbolRef* number = InstanceSlot(block, 500);
  ASSERT_NE(number, nullptr);
  // ConstType tells how the bytes at ConstPtr are to be read. With 3 they are a four byte integer,
  // which is why the field shows '7.
  number->ConstType = 3;  // an integer
  number->ConstPtr = std::calloc(1, 4);
  const std::int32_t seven = 7;
  std::memcpy(number->ConstPtr, &seven, 4);
  PBV held[3] = {Row("Either", PBV_EDIT, PBV_EITHER, 5), Row("Var", PBV_EDIT, PBV_VARIABLE, 3), PBV{}};
  held[0].FieldOffset = 400;
  held[1].FieldOffset = 500;
  held[0].ControlPtr = Edit("");
  held[1].ControlPtr = Edit("");
  ShowFormFields(Program(), held, block);
  GetWindowTextA(static_cast<HWND>(held[0].ControlPtr), text, sizeof text);
  EXPECT_STREQ(text, "Gone");
  GetWindowTextA(static_cast<HWND>(held[1].ControlPtr), text, sizeof text);
  EXPECT_STREQ(text, "'7");

  // An emptied reference field lets the variable go.
  SetWindowTextA(static_cast<HWND>(rows[1].ControlPtr), "");
  ASSERT_EQ(ReadFormFields(Program(), rows, block), 0);
  // The lookup is still dereferenced here: releasing the last reference lowers the count but
  // leaves the variable in the program.
  EXPECT_EQ(qrbGetVariableInfoText("Count", 0)->RefCnt, 0);
}

}  // namespace
