// Records: definitions shared, fields, commit, verification, dialogs and
// external functions.
#include <cstring>

#include "support.h"

namespace softtest {
namespace {

class Records : public SoftTest {};

// Definitions sit in a counted cache: one goes when its last record goes, and a later record
// starts again at a count of 1. The first check needs a cache that no earlier test has left
// filled.
TEST_F(Records, RecordsOfOneTypeShareTheirDefinition) {
  EXPECT_EQ(KXSoftRecDef::CachedCount(), 0);
  auto a = std::make_unique<KXSoftRecMem>(22801);
  auto b = std::make_unique<KXSoftRecMem>(22801);
  EXPECT_EQ(a->GetDef(), b->GetDef());
  EXPECT_EQ(a->GetDef()->GetRefCount(), 2);
  EXPECT_EQ(KXSoftRecDef::CachedCount(), 1);
  a.reset();
  b.reset();
  EXPECT_EQ(KXSoftRecDef::CachedCount(), 0);
  KXSoftRecMem c(22801);
  EXPECT_EQ(c.GetDef()->GetRefCount(), 1);
}

TEST_F(Records, TheFactoryMakesPlainOrItemRecords) {
  std::unique_ptr<KXSoftRec> plain(KXSoftRec::Create(22004, 0));
  EXPECT_NE(dynamic_cast<KXSoftRecMem*>(plain.get()), nullptr);
  EXPECT_EQ(dynamic_cast<LinkedRecord*>(plain.get()), nullptr);
  std::unique_ptr<KXSoftRec> item(KXSoftRec::Create(22004, 1));
  ASSERT_NE(dynamic_cast<LinkedRecord*>(item.get()), nullptr);
  EXPECT_STREQ(KXFieldValue(25256, item.get()).GetText(), "");
  // Asking the factory for an item record of a type that has none gives null, while constructing a
  // record without a definition throws.
  EXPECT_EQ(KXSoftRec::Create(22803, 1), nullptr);
  try {
    KXSoftRecMem missing(31000);
    ADD_FAILURE();
  } catch (const KXException& e) {
    EXPECT_EQ(e.GetDescr(), 1553);
  }
  // The two records of 22004 share one definition, and neither the null result nor the failed
  // constructor has left one behind.
  EXPECT_EQ(KXSoftRecDef::CachedCount(), 1);
}

TEST_F(Records, FieldValuesConvertThroughTheirFirstRepresentation) {
  KXSoftRecMem r(24101);
  *static_cast<CString*>(r.GetFieldMem(24203)) = "42";
  KXFieldValue t(24203, &r);
  // The first read decides how the value is held, so a text field read first as a number fails.
  // After DiscardFieldValues the text read comes first, and then "42" converts to 42.
  EXPECT_NE(ErrorOf([&] { t.GetInt32(); }).find("KXInt32 cannot be read from storage"), std::string::npos);
  r.DiscardFieldValues();
  EXPECT_STREQ(t.GetText(), "42");
  EXPECT_EQ(t.GetInt32(), 42);
  EXPECT_FALSE(r.IsModified());
  t.SetInt32(7);
  EXPECT_STREQ(t.GetText(), "7");
  EXPECT_TRUE(r.IsModified());
  EXPECT_TRUE(r.GetVirtualField(24203, 0)->IsChanged());

  *static_cast<int32_t*>(r.GetFieldMem(24204)) = 1;
  KXFieldValue flag(24204, &r);
  EXPECT_EQ(flag.GetInt32(), 1);
  flag.SetText("No");
  EXPECT_EQ(flag.GetInt32(), 0);

  CString text("1230");
  EXPECT_TRUE(KXFieldValue(24201, &r).Validate(text, 0));
  EXPECT_STREQ(text, "1230");
  EXPECT_NE(ErrorOf([&] { KXFieldValue(25300, &r).GetText(); }).find("record 24101 has no field 25300"),
            std::string::npos);
}

TEST_F(Records, CopyingAFieldLeavesTheAccessorsBound) {
  KXSoftRecMem a(24101), b(24101);
  KXFieldValue fa(24203, &a), fb(24206, &b);
  fa.SetText("hello");
  // Assignment copies the value and not the binding, so fb still names field 24206 of b.
  fb = fa;
  EXPECT_STREQ(fb.GetText(), "hello");
  EXPECT_EQ(fb.GetSoftRec(), &b);
  EXPECT_EQ(fb.GetFieldID(), 24206);
  EXPECT_TRUE(fa == KXFieldValue(24206, &b));
}

TEST_F(Records, CommitStoresChangedFieldsOnly) {
  KXSoftRecMem r(24101);
  // Reading creates a field entry without a change. The commit drops the entry even so, and the
  // map is empty afterwards.
  KXFieldValue(24201, &r).GetInt16();
  r.SetModified(TRUE);
  EXPECT_TRUE(r.Commit());
  EXPECT_EQ(r.GetFieldMapCount(), 0);
  struct Case {
    const char* text;
    int32_t stored;
  } cases[] = {{"0", 0}, {"No", 0}, {"Yes", 1}, {"maybe", 1}, {"", 1}};
  // The flag becomes 0 only for "0" and "No"; the other texts in the table, the empty one too,
  // give 1. The text field takes the same strings unaltered.
  for (const Case& c : cases) {
    KXFieldValue(24206, &r).SetText(c.text);
    KXFieldValue(24204, &r).SetText(c.text);
    ASSERT_TRUE(r.Commit());
    EXPECT_EQ(*static_cast<int32_t*>(r.GetFieldMem(24204)), c.stored) << c.text;
    EXPECT_STREQ(*static_cast<CString*>(r.GetFieldMem(24206)), c.text);
  }
}

// A record that keeps one text in a character buffer of its own.
class CharRecord : public KXSoftRec {
 public:
  // The '#' filling makes an overrun visible: the record declares only 8 of the 16 bytes as
  // storage, so buffer[8] has to remain '#'. The leading 0 makes the initial text empty.
  CharRecord() : KXSoftRec(24104) { std::memset(buffer, '#', sizeof buffer); buffer[0] = 0; }
  void* GetFieldMem(WORD id) override { return id == 24241 ? static_cast<void*>(buffer) : static_cast<void*>(&flag); }
  size_t GetFieldMemSize(WORD id) override { return id == 24241 ? 8 : 4; }
  char buffer[16];
  int32_t flag = 0;
};

TEST_F(Records, ACharFieldNeverWritesPastItsStorage) {
  CharRecord r;
  // Seven characters and the terminator fill the 8 bytes, which cuts the text to "a text ".
  KXFieldValue(24241, &r).SetText("a text longer than eight");
  ASSERT_TRUE(r.Commit());
  EXPECT_STREQ(r.buffer, "a text ");
  EXPECT_EQ(r.buffer[8], '#');
  EXPECT_STREQ(KXFieldValue(24241, &r).GetText(), "a text ");
}

TEST_F(Records, VerificationStopsAtTheFirstMessageUnlessTheStyleSaysOtherwise) {
  KXSoftRecMem r(24101);
  KXFieldValue(24201, &r).SetInt16(5);
  KXFieldValue(24202, &r).SetInt32(7);
  // Style 2202: both messages, and the record passes.
  ExpectMessage("The field 'Small number' must be between 1 and 3000.");
  ExpectMessage("'Big number' must be a number from 1 to 5.");
  EXPECT_TRUE(r.Commit());
  EXPECT_EQ(*static_cast<int16_t*>(r.GetFieldMem(24201)), 5);
  KXFieldValue(24201, &r).SetInt16(5);
  // With 1, Verify shows no message and gives the bare result, which is FALSE even though the
  // commit above passed under its style.
  EXPECT_FALSE(r.Verify(1));

  KXSoftRecMem s(24103);
  KXFieldValue(24221, &s).SetInt16(9);
  KXFieldValue(24222, &s).SetText("Hello");
  KXFieldValue(24224, &s).SetInt32(1);
  ExpectMessage("The value for \"Repeats\" should be in the range (inclusive) [1, 5]");
  EXPECT_FALSE(s.Commit());
  // A refused commit stores nothing: the field is still marked as changed and its memory still
  // holds 0.
  EXPECT_TRUE(s.GetVirtualField(24221, 0)->IsChanged());
  EXPECT_EQ(*static_cast<int16_t*>(s.GetFieldMem(24221)), 0);
}

TEST_F(Records, VerificationMessages) {
  struct Case {
    short repeats;
    const char* greeting;
    long counter;
    const char* message;  // null: none shown, the record fails; "": it passes
  } cases[] = {
      {3, "Hi", 1, "The value for \"Greeting\" should not be equal to Hello"},
      {3, "Hello", 0, nullptr},
      {9, "Hello", 1, "The value for \"Repeats\" should be in the range (inclusive) [1, 5]"},
      {3, "Hello", 1, ""},
  };
  for (const Case& c : cases) {
    KXSoftRecMem s(24103);
    KXFieldValue(24221, &s).SetInt16(c.repeats);
    KXFieldValue(24222, &s).SetText(c.greeting);
    KXFieldValue(24224, &s).SetInt32(c.counter);
    if (c.message != nullptr && *c.message) ExpectMessage(c.message);
    // Success is expected only for the empty string. Null, used for the counter of 0, means a
    // failure without any message.
    EXPECT_EQ(s.Verify(0), c.message != nullptr && *c.message == 0) << c.greeting;
    // Checked within the loop, so an expected message that never came is reported under its own
    // row.
    EXPECT_EQ(wintest::Verify(), "");
  }
}

// A new record passes because nothing has been set, not because its values are good: the same
// check refuses an ID set to 0. The upper end is inclusive, so 3000 passes and 3001 does not.
TEST_F(Records, AnUntouchedRecordPassesUnexamined) {
  KXSoftRecMem r(22801);
  EXPECT_TRUE(r.Verify(0));
  KXFieldValue(25301, &r).SetInt16(0);
  ExpectMessage("The field 'ID' must be between 1 and 3000.");
  EXPECT_FALSE(r.Commit());
  KXFieldValue(25301, &r).SetInt16(3001);
  EXPECT_FALSE(r.Verify(1));
  KXFieldValue(25301, &r).SetInt16(3000);
  EXPECT_TRUE(r.Commit());
}

TEST_F(Records, ApplicationPasswordChecks) {
  struct Case {
    const char* password;
    const char* confirmation;
    int minimum;
    bool known;
    const char* message;
  } cases[] = {
      {"1234", "1243", 4, true, "The password entered does not match the confirmation for 'Telset maintenance password'."},
      {"12", "12", 4, true, "The password for 'Telset maintenance password' is shorter than the minimum password length."},
      {"1234", "1234", 4, true, nullptr},
      {"12", "12", 0, true, nullptr},
      {"123456", "123456", 0, false,
       "The password for 'Telset maintenance password' is shorter than the minimum password length."},
  };
  // A known minimum of 0 lets "12" through. An unknown minimum refuses even six characters with
  // the message for a short password, so not knowing the limit does not count as having none.
  for (const Case& c : cases) {
    host.minPassword = c.minimum;
    host.minPasswordKnown = c.known;
    KXSoftRecMem app(22004);
    KXFieldValue(25267, &app).SetInt32(1);
    KXFieldValue(25268, &app).SetText(c.password);
    KXFieldValue(25269, &app).SetText(c.confirmation);
    if (c.message) ExpectMessage(c.message);
    EXPECT_EQ(app.Commit(), c.message == nullptr) << c.password;
    EXPECT_EQ(wintest::Verify(), "");
  }
}

TEST_F(Records, DialogsAndSheets) {
  KXSoftRecMem item(22801);
  // Zeros make the record use its own dialog and help ids, seen below as 14504/11060. A dialog
  // given by its id needs a help id too; the call refused for that leaves no entry in host.calls.
  EXPECT_EQ(item.RunSoftDlg(0, 0), 1);
  EXPECT_TRUE(item.IsModified());
  host.dialogResult = 2;
  EXPECT_EQ(item.RunSoftDlg(14501, 11030), 2);
  EXPECT_NE(ErrorOf([&] { item.RunSoftDlg(14501, 0); }).find("without a help id"), std::string::npos);
  KXSoftRecMem app(22004);
  app.EditProperties();
  EXPECT_TRUE(app.IsModified());
  EXPECT_EQ(host.calls, (std::vector<std::string>{"dlg 14504/11060", "dlg 14501/11030", "sheet 18002"}));
  // Record 22801 describes no property sheet, so EditProperties throws where RunSoftDlg worked.
  EXPECT_NE(ErrorOf([&] { item.EditProperties(); }).find("no statement 0x3209"), std::string::npos);
}

TEST_F(Records, ExternalFunctionsWriteBackTheirResult) {
  KXSoftRecMem item(22801);
  struct Case {
    WORD id;
    const char* call;
    bool writesMinusOne;
  } cases[] = {{32000, "RecordVoiceItem", true},        {32001, "ImportVoiceItem", false},
               {32002, "ImportFaxItem", true},          {32003, "RecordFaxConfirmation", true},
               {32004, "ImportFaxConfirmation", false}, {32005, "RecordSpokenName", true},
               {32006, "ImportSpokenName", false},      {32007, "DeleteFaxConfirmation", false}};
  for (const Case& c : cases) {
    host.calls.clear();
    // The 99 marks a result that was not written. When the function reports -1, the rows with
    // false leave the 99 and the others write -1; a report of 1 is written for all eight. The last
    // call in the loop shows that the result pointer may be null.
    short result = 99;
    host.extResult = -1;
    KXSoftObj::CallExtension(c.id, &item, 0, &result);
    EXPECT_EQ(host.calls, std::vector<std::string>{c.call});
    EXPECT_EQ(result, c.writesMinusOne ? -1 : 99) << c.id;
    host.extResult = 1;
    KXSoftObj::CallExtension(c.id, &item, 0, &result);
    EXPECT_EQ(result, 1);
    KXSoftObj::CallExtension(c.id, &item, 0, nullptr);
  }
  EXPECT_NE(ErrorOf([&] { KXSoftObj::CallExtension(32008, &item, 0, nullptr); }).find("unknown external function"),
            std::string::npos);
  EXPECT_NE(ErrorOf([&] { KXSoftObj::CallExtension(32000, nullptr, 0, nullptr); }).find("without a record"),
            std::string::npos);
}

TEST_F(Records, MemoryRecordsKeepCellsAndCopyEveryField) {
  KXSoftRecMem out(23024);
  KXFieldValue(28111, &out).SetText("Done");
  KXFieldValue(28112, &out).SetText("<not connected>");
  KXFieldValue(28114, &out).SetInt32(1);
  ASSERT_TRUE(out.Commit());
  EXPECT_STREQ(*static_cast<CString*>(out.GetFieldMem(28111)), "Done");
  EXPECT_EQ(*static_cast<int16_t*>(out.GetFieldMem(28114)), 1);
  out.LoadFields(0xFFFF);
  // Three fields were set, so there are three cells, and loading the fields adds none.
  EXPECT_EQ(out.GetCellCount(), 3);

  KXSoftRecMem entry(24102);
  {
    // Both records live only in this scope, while entry is a local outside it. Assign copies the
    // record set as pointers, so b holds &entry itself; if the set owned its records, leaving the
    // scope would delete an object on the stack.
    KXSoftRecMem a(24101);
    KXFieldValue(24201, &a).SetInt16(3);
    KXFieldValue(24203, &a).SetText("x");
    static_cast<KXObArray*>(a.GetFieldMem(24205))->Add(&entry);
    KXSoftRecMem b(24101);
    b.Assign(a);
    EXPECT_EQ(KXFieldValue(24201, &b).GetInt16(), 3);
    EXPECT_STREQ(KXFieldValue(24203, &b).GetText(), "x");
    ASSERT_EQ(KXFieldValue(24205, &b).GetRecArray()->GetSize(), 1);
    EXPECT_EQ(KXFieldValue(24205, &b).GetRecArray()->GetRecord(0), &entry);
    // A memory record does not store a record set: its owner commits the view.
    EXPECT_NE(ErrorOf([&] { b.Commit(); }).find("field 24205 cannot be stored as 0x8800"), std::string::npos);
  }
  // The set's records outlive the records that held them.
  EXPECT_EQ(KXFieldValue(24211, &entry).GetInt16(), 0);
  KXSoftRecMem other(24102);
  // The types differ, 24102 against 23024, so Assign refuses instead of copying whatever might
  // match.
  EXPECT_NE(ErrorOf([&] { other.Assign(out); }).find("cannot take the fields of record 23024"), std::string::npos);
}

}  // namespace
}  // namespace softtest
