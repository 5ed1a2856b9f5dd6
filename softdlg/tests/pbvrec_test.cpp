// The block values record over a model double.
#include <cstring>

#include "support.h"

namespace softtest {
namespace {

// Fixture whose tests fill the model with a block's parameters, build a record over them with
// Make, and compare its fields with the model's bytes. The record is given the addresses of model
// and block, so it must not outlive the fixture.
class BlockRecords : public SoftTest {
 protected:
  // The second argument of each Add call is the offset the record later reports, 174 for "No
  // response". Stubs pair with outputs by index: the FALSE in the middle hides "Invalid".
  void Menu() {
    model.AddEdit("Menu choices", 136, 35, 5, "12");
    model.AddWord("Max no responses", 154, 0);
    model.AddNumber("Max number of no responses", 156, 3, 1);
    model.AddEdit("No response", 174, 35, 5, "0");
    model.AddWord("Max invalid choices", 192, 0);
    model.AddNumber("Max number of invalid choices", 194, 3, 1);
    model.AddEdit("Invalid choice", 212, 35, 5);
    model.AddWord("Replay main after no response", 230, 0);
    model.AddWord("Replay main after invalid", 232, 0);
    model.outputs = {{"1", "Page2", 0x1010}, {"Invalid", "<not connected>", 0x1001}, {"Rotary", "<not connected>", 0}};
    block.stubs = {TRUE, FALSE, TRUE};
  }
  void ThruDial(long list) {
    model.AddEdit("Thru-Dial greeting", 136, 35, 5, "3");
    model.AddWord("Dialing options", 154, 1);
    model.AddWord("Use Fixed Length Numbers", 156, 0);
    model.AddNumber("Number length", 158, 3, 4);
    model.AddEdit("Left pad for fixed length nums", 176, 6, 8, "0");
    model.AddNumber("Restriction/permission list", 194, 21, list);
    model.outputs = {{"Done", "Next", 0x1010}};
  }
  std::unique_ptr<KXSoftRecPBV> Make(WORD id, int type) {
    return std::make_unique<KXSoftRecPBV>(id, &block, nullptr, type, &model);
  }
  // Word and Number read the model's own bytes, so they show what was really written and not what
  // a field has cached. memcpy is used because a char buffer promises no alignment for a short or
  // an int.
  short Word(const char* name) {
    short v;
    std::memcpy(&v, model.P(name).value.data(), 2);
    return v;
  }
  int Number(const char* name) {
    int v;
    std::memcpy(&v, model.P(name).value.data(), 4);
    return v;
  }
  FakeModel model;
  FakeBlock block;
};

TEST_F(BlockRecords, FieldsAreBoundToTheBlocksParameters) {
  Menu();
  auto r = Make(23001, 402);
  r->LoadFields(0xFFFF);
  EXPECT_EQ(r->GetBoundFieldCount(), 9);
  EXPECT_EQ(r->GetVoiceFaxFieldCount(), 3);
  EXPECT_EQ(r->GetResPermFieldCount(), 0);
  EXPECT_EQ(r->GetFieldOffset(28004), 174);
  ASSERT_NE(r->GetOutputs(), nullptr);
  ASSERT_EQ(r->GetOutputs()->GetSize(), 3);
  auto* out = static_cast<KXSoftRec*>(r->GetOutputs()->GetAt(1));
  EXPECT_STREQ(KXFieldValue(28111, out).GetText(), "Invalid");
  EXPECT_EQ(KXFieldValue(28114, out).GetInt32(), 0);  // its stub is hidden
  EXPECT_EQ(KXFieldValue(28114, static_cast<KXSoftRec*>(r->GetOutputs()->GetAt(0))).GetInt32(), 1);
  EXPECT_EQ(KXFieldValue(28114, static_cast<KXSoftRec*>(r->GetOutputs()->GetAt(2))).GetInt32(), 0);
  EXPECT_EQ(KXFieldValue(28115, r.get()).GetRecArray()->GetSize(), 3);

  EXPECT_EQ(KXFieldValue(28001, r.get()).GetInt16(), 12);
  EXPECT_EQ(KXFieldValue(28003, r.get()).GetInt32(), 1);
  // This edit was added without a text, so it has no buffer, and LoadFields did not make one. The
  // first read of field 28007 allocates it and yields 0.
  EXPECT_FALSE(model.P("Invalid choice").allocated);
  EXPECT_EQ(KXFieldValue(28007, r.get()).GetInt16(), 0);
  EXPECT_TRUE(model.P("Invalid choice").allocated);
}

TEST_F(BlockRecords, StoringATextReplacesTheBufferAndFitsIt) {
  Menu();
  model.AddEdit("No response", 174, 35, 5, "5");
  auto r = Make(23001, 402);
  // The parameter holds 5 bytes, so of the nine characters only "1234" and the terminator are
  // stored. The old buffer is given up for the new one, which is the single free counted below;
  // the number and the word change without one.
  KXFieldValue(28001, r.get()).SetText("123456789");
  KXFieldValue(28003, r.get()).SetInt32(3);
  KXFieldValue(28002, r.get()).SetInt16(1);
  KXFieldValue(28116, r.get()).SetText("Main menu");
  KXFieldValue(28115, r.get()).SetRecArray(KXRecArray());
  EXPECT_TRUE(r->Commit());
  EXPECT_EQ(model.Text("Menu choices"), "1234");
  EXPECT_EQ(model.freed, 1);
  EXPECT_EQ(Number("Max number of no responses"), 3);
  EXPECT_EQ(Word("Max no responses"), 1);
  EXPECT_EQ(block.description, "Main menu");
  EXPECT_STREQ(KXFieldValue(28116, r.get()).GetText(), "Main menu");
}

TEST_F(BlockRecords, ReferencesCountOnlyItemNumbers) {
  Menu();
  // 3001 lies one above the highest item number, 3000, so it is not referenced, and neither is the
  // edit that has no text. Only the 12 is left to count.
  model.AddEdit("No response", 174, 35, 5, "3001");
  auto r = Make(23001, 402);
  r->ReleaseItemRefs();
  r->AddItemRefs();
  r->CopyItemsToClipboard();
  EXPECT_EQ(host.calls, (std::vector<std::string>{"-voice 12", "+voice 12", "copy voice 12"}));

  model.AddEdit("Fax Item", 136, 35, 5, "7");
  model.AddWord("Allow transfer to an attendant", 154, 0);
  auto fax = Make(23004, 413);
  host.calls.clear();
  fax->ReleaseItemRefs();
  fax->CopyItemsToClipboard();
  EXPECT_EQ(host.calls, (std::vector<std::string>{"-fax 7", "copy fax 7"}));
}

TEST_F(BlockRecords, RenumberingStoresQuietly) {
  Menu();
  // The block fails its checks (choices 9 of at most 5), yet the renumbering
  // is stored and nothing is shown.
  model.AddWord("Max no responses", 154, 1);
  model.AddNumber("Max number of no responses", 156, 3, 9);
  auto r = Make(23001, 402);
  // No fax field holds 12, so nothing is replaced and the answer is TRUE although the block's
  // checks would fail.
  EXPECT_TRUE(r->ReplaceFaxItemID(12, 14));
  EXPECT_EQ(model.Text("Menu choices"), "12");
  // FALSE tells that the checks failed, not that the store did: the text already reads 14.
  EXPECT_FALSE(r->ReplaceVoiceItemID(12, 14));
  EXPECT_EQ(model.Text("Menu choices"), "14");

  model.outputs.clear();
  auto begin = Make(23013, 142);
  EXPECT_TRUE(begin->ReplaceVoiceItemID(1, 2));
}

TEST_F(BlockRecords, FinishedStateFollowsChecksAndOutputs) {
  Menu();
  struct Case {
    short maxNo;
    int choices;
    short flags1;
    int finished;
  } cases[] = {
      {0, 1, 0x1010, 1},  // connected, optional, not applying
      {1, 9, 0x1010, 0},  // a check reaches its message
      {0, 1, 0x1000, 0},  // an output that applies and is not connected
      {0, 1, 0x0000, 1},  // an output that does not apply
  };
  // Only the first output changes between cases. The other two keep 0x1001 and 0, and neither
  // stops the first and last case from reaching 1.
  for (const Case& c : cases) {
    model.AddWord("Max no responses", 154, c.maxNo);
    model.AddNumber("Max number of no responses", 156, 3, c.choices);
    model.outputs[0].flags = c.flags1;
    auto r = Make(23001, 402);
    EXPECT_EQ(r->UpdateFinishedState(), c.finished);
    EXPECT_EQ(model.finished, c.finished);
  }
  model.outputs = {{"Done", "x", 0x1000}};
  auto end = Make(23022, 396);
  // Record 23022 exposes no output array, not even after LoadFields, yet the unconnected output in
  // the model still keeps it unfinished.
  EXPECT_EQ(end->UpdateFinishedState(), 0);
  end->LoadFields(0xFFFF);
  EXPECT_EQ(end->GetOutputs(), nullptr);
}

TEST_F(BlockRecords, AMissingListIsMarkedOnlyWhenTheListWasRead) {
  struct Case {
    long value;
    const std::vector<long>* lists;
    int stored;
    int finished;
  };
  std::vector<long> lists = {3};
  // Against the list {3}, a stored 7 is unknown and becomes -2, which leaves the block unfinished.
  // A null pointer means no lists were read, so the same 7 stays and the block can finish. The
  // value 0 is kept but does not finish the block.
  Case cases[] = {{7, &lists, -2, 0}, {7, nullptr, 7, 1}, {3, &lists, 3, 1}, {0, &lists, 0, 0}};
  for (const Case& c : cases) {
    ThruDial(c.value);
    host.resPermLists = c.lists;
    auto r = Make(23003, 405);
    EXPECT_EQ(r->UpdateFinishedState(), c.finished) << c.value;
    EXPECT_EQ(Number("Restriction/permission list"), c.stored) << c.value;
  }
  std::vector<long> languages = {1};
  std::vector<const std::vector<long>*> knowns = {nullptr, &languages};
  for (const std::vector<long>* known : knowns) {
    model.AddWord("System prompt", 136, 5);
    model.outputs.clear();
    host.languages = known;
    auto r = Make(23005, 403);
    r->UpdateFinishedState();
    EXPECT_EQ(Word("System prompt"), known ? -2 : 5);
  }
}

// A list field holding a name rather than a number (the model hands out no
// buffer) reads as no list, and the block keeps its name until a list is
// stored.
TEST_F(BlockRecords, ANumberFieldWithoutANumberReadsAsZeroAndKeepsTheBlocksValue) {
  ThruDial(0);
  host.resPermLists = nullptr;
  FakeModel::Param& list = model.P("Restriction/permission list");
  list.allocated = false;
  list.value.assign({'7', 0});
  auto r = Make(23003, 405);
  r->UpdateFinishedState();
  EXPECT_EQ(KXFieldValue(28026, r.get()).GetInt32(), 0);
  EXPECT_FALSE(list.allocated);
  EXPECT_STREQ(list.value.data(), "7");
  KXFieldValue(28026, r.get()).SetInt32(3);
  r->StoreField(28026);
  ASSERT_TRUE(list.allocated);
  EXPECT_EQ(Number("Restriction/permission list"), 3);
}

TEST_F(BlockRecords, EditingPropertiesKeepsTheCountsInStep) {
  ThruDial(9);
  host.resPermLists = nullptr;
  auto r = Make(23003, 405);
  // Usage counts are taken off before the sheet opens and put back after it closes, so an item or
  // list changed in between is released under its old number and counted under its new one. Here
  // nothing changes, and 3 and 9 appear on both sides.
  EXPECT_EQ(r->EditProperties(), 1);
  EXPECT_EQ(host.calls, (std::vector<std::string>{"ReleaseServerRec", "-voice 3", "-list 9", "sheet 19111", "+voice 3",
                                                  "+list 9", "UpdateResPermUsage"}));
  host.calls.clear();
  r->CopyResPermsToClipboard();
  EXPECT_EQ(host.calls, std::vector<std::string>{"copy list 9"});
  model.AddWord("System prompt", 136, 1);
  model.outputs.clear();
  auto lang = Make(23005, 403);
  host.calls.clear();
  lang->EditProperties();
  EXPECT_EQ(host.calls, (std::vector<std::string>{"sheet 19109", "UpdateResPermUsage", "VerifyLanguages"}));
}

TEST_F(BlockRecords, TimeFieldsValidateTheirText) {
  for (int n = 1; n <= 5; ++n) {
    // Period n starts at 136 + 40n and its end lies 20 further, so period 1 has the offsets 176
    // and 196 and period 2 begins at 216.
    model.AddEdit("Time period " + std::to_string(n) + " - From", 136 + 40 * n, 6, 6, "");
    model.AddEdit("Time period " + std::to_string(n) + " - To", 156 + 40 * n, 6, 6, "");
  }
  auto r = Make(23006, 406);
  CString t("1230");
  // Validate rewrites the caller's text into the form that is stored, "1230" into "12:30".
  EXPECT_TRUE(KXFieldValue(28081, r.get()).Validate(t, 0));
  EXPECT_STREQ(t, "12:30");
  KXFieldValue(28081, r.get()).SetText(t);
  ExpectMessage("'Time period 1 - From' has a start but no end. Enter both or neither.");
  EXPECT_FALSE(r->Commit());
  // The refused commit kept the start as a pending change, so setting the end is enough for the
  // next commit to store both.
  KXFieldValue(28082, r.get()).SetText("13:00");
  EXPECT_TRUE(r->Commit());
  EXPECT_EQ(model.Text("Time period 1 - From"), "12:30");
}

}  // namespace
}  // namespace softtest

namespace softtest {
namespace {

// Reuses the block double, but each test passes a model double of its own, whose single override
// makes one model call fail.
class BlockOutputs : public BlockRecords {};

TEST_F(BlockOutputs, AnOutputWithoutAConnectionTextIsRefused) {
  struct NoConnection : FakeModel {
    const char* GetOutputDataConnection(int, int, qrbHandleType*) override { return nullptr; }
  } broken;
  broken.outputs = {{"Done", "", 0x1000}};
  KXSoftRecPBV r(23013, &block, nullptr, 142, &broken);
  EXPECT_NE(ErrorOf([&] { r.LoadFields(0xFFFF); }).find("output Done has no connection text"), std::string::npos);
}

TEST_F(BlockOutputs, ABufferThatCannotBeMadeIsAnError) {
  struct NoMemory : FakeModel {
    KXParamMem AllocateMem(int, const char*, qrbHandleType*, int) override { return {}; }
  } broken;
  broken.AddEdit("Voice Form ID", 136, 6, 8);
  broken.outputs.clear();
  KXSoftRecPBV r(23026, &block, nullptr, 416, &broken);
  // Building the record succeeds without a buffer; the error comes with the first read, which is
  // when an edit without text asks for one.
  EXPECT_NE(ErrorOf([&] { KXFieldValue(28155, &r).GetText(); }).find("no value buffer for field 28155"),
            std::string::npos);
}

}  // namespace
}  // namespace softtest
