// The application around the soft dialogs in tests: a current application
// with its item lists, a server record with its lists, dialogs and sheets
// that run for real (answered through the scripted-answer hook), and the
// little a test needs to read and drive dialog items.
#pragma once
#include <softdlg/softctrl.h>
#include <win/commctrl.h>
#include <win/dlgtesthook.h>

#include "support.h"

#include <functional>
#include <string>
#include <vector>

namespace softtest {

// A memory record that also stores its record-set fields, writing their
// working views back as the application's records do.
class ListRecord : public KXSoftRecMem {
 public:
  explicit ListRecord(WORD id) : KXSoftRecMem(id) {}
  // The records of its lists are its own, as the application's records
  // keep theirs.
  ~ListRecord() override {
    for (KXObArray* a : Lists())
      for (int i = 0; i < a->GetSize(); ++i) delete a->GetAt(i);
  }
  BOOL Commit() override {
    ++commits;
    return KXSoftRecMem::Commit();
  }
  void StoreField(WORD id) override {
    if (GetFieldMemRep(id) != MR_OBARRAY) {
      KXSoftRecMem::StoreField(id);
      return;
    }
    KXRecArray* view = KXFieldValue(id, this).GetRecArray();
    SOFT_CHECK(view != nullptr, "field %u has no records", id);
    auto* cell = static_cast<KXObArray*>(GetFieldMem(id));
    // A copy of another record keeps the other's list: nothing of its own.
    if (view->GetInitialArray() != cell) return;
    std::vector<KXObject*> before;
    for (int i = 0; i < cell->GetSize(); ++i) before.push_back(cell->GetAt(i));
    SOFT_CHECK(view->CommitChanges(), "the records of field %u were not kept", id);
    // Records the list no longer holds are gone.
    for (KXObject* r : before) {
      bool kept = false;
      for (int i = 0; i < cell->GetSize() && !kept; ++i) kept = cell->GetAt(i) == r;
      if (!kept) removed.emplace_back(r);
    }
  }
  int commits = 0;

 private:
  std::vector<KXObArray*> Lists() {
    std::vector<KXObArray*> out;
    KXMultiLineStatement* d = GetDef()->GetDataSection();
    for (int i = 0; d != nullptr && i < d->GetNbStatements(LIST_CORE); ++i) {
      WORD f = d->GetStatement(LIST_CORE, i)->GetFixedParam(0);
      if (GetFieldMemRep(f) == MR_OBARRAY) out.push_back(static_cast<KXObArray*>(GetFieldMem(f)));
    }
    return out;
  }
  // Kept until the record goes: a view may still show them.
  std::vector<std::unique_ptr<KXObject>> removed;
};

class DialogHost : public FakeHost {
 public:
  int RunSoftDlg(WORD d, KXSoftRec* rec, WORD h) override {
    calls.push_back("dlg " + std::to_string(d) + "/" + std::to_string(h));
    return KXRunSoftDialog(d, rec, h);
  }
  int RunPropertySheet(WORD s, KXSoftRec* rec) override {
    calls.push_back("sheet " + std::to_string(s));
    return KXRunSoftPropSheet(s, rec);
  }
  KXSoftRec* CreateItemRecord(WORD id) override {
    if (id == 22004 || id == 22803) return new ListRecord(id);
    KXSoftRec* r = FakeHost::CreateItemRecord(id);
    return r != nullptr ? r : new KXSoftRecMem(id);
  }
  // The calls whose text starts so, in order.
  std::vector<std::string> Calls(const std::string& prefix) const;
};

class DlgTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;
  // Expects one warning with that text.
  void ExpectMessage(const std::string& text) { wintest::ExpectBox("", text, IDOK); }

  // Items of the current application and entries of the server's lists.
  void AddVoiceItem(const char* name, short id, bool inUse = false);
  void AddFaxItem(const char* name, short id, bool inUse = false);
  // Applications "App 0001", "App 0002"... with ids 1, 2... on volume 1.
  void AddApplications(int n);
  void AddApplication(const char* name, long id, long volume);
  void AddVolume(long id);
  // One record of that type, filled by `fill`, added to a record-set field.
  void AddListEntry(KXSoftRec* owner, WORD setField, WORD type, const std::function<void(KXSoftRec&)>& fill);
  // "Item 0001"... with ids 1 to 3000, then again from 1.
  void AddVoiceItems(int n);
  // Empties a record-set field and commits its record.
  void ClearList(KXSoftRec* owner, WORD setField);
  // The names of a record-set field of a record, in order.
  std::vector<std::string> Names(KXSoftRec* rec, WORD setField, WORD nameField);

  DialogHost host;
  KXFaultHandlerObj handler;
  // The current application and the server's record, made once the soft
  // objects know their host.
  std::unique_ptr<ListRecord> app, server;
};

// A block's record over a model whose parameters are made from the
// record's definition (text buffers for fields kept as text, words and
// numbers for the others) and whose outputs are named by the keys the
// record-set cells of its dialogs look for.
struct BlockRecord {
  explicit BlockRecord(WORD recordID);
  FakeModel model;
  FakeBlock block;
  std::unique_ptr<KXSoftRec> rec;
};
// The record a dialog or sheet of the designer edits: a block's record, or a
// memory record of the other types.
std::unique_ptr<BlockRecord> MakeBlockRecord(WORD recordID);

// Reading and driving items.
std::string Text(HWND h);
std::string ItemText(HWND dlg, int id);
std::vector<std::string> ComboEntries(HWND combo);
int ComboSel(HWND combo);
// The texts of column `col` of a list view's rows, in row order.
std::vector<std::string> Column(HWND list, int col);
int RowCount(HWND list);
std::vector<int> SelectedRows(HWND list);
// Selects exactly these rows (the first one focused), as a user's clicks do.
void SelectRows(HWND list, const std::vector<int>& rows);
// The list view's parent hears a click on column `col`'s heading, or a
// double click.
void ClickColumn(HWND list, int col);
void DoubleClick(HWND list);
bool Enabled(HWND dlg, int id);
bool Visible(HWND dlg, int id);
bool Checked(HWND dlg, int id);
// Gives the item the focus, as a user's click does, or takes it away.
void Focus(HWND dlg, int id);
void Leave(HWND dlg, int id);
// Handles the messages posted so far.
void Pump();
// Saves a picture of the window under the test's work folder; the path.
std::string SaveShot(HWND h, const std::string& name);

}  // namespace softtest
