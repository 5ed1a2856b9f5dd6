/*
 * Gives soft dialogs an application to work on during a test and drives their controls through
 * window messages. SetUp makes two list-keeping records and points the host's record-set table at
 * them; the Add helpers change a copy of a list, put it back and commit the owner. BlockRecord
 * instead derives a model from a record definition and from the dialogs of its property sheet. The
 * functions after it read controls, or send them and their parents what a user's action would
 * cause. TearDown fails the test if wintest still has something to report about boxes or dialogs.
 */
#include "dlgsupport.h"

#include <win/controls.h>
#include <win/uiqt.h>

#include <QImage>
#include <QWidget>

#include <algorithm>
#include <cstdio>
#include <cstdlib>

namespace softtest {

std::vector<std::string> DialogHost::Calls(const std::string& prefix) const {
  std::vector<std::string> out;
  // rfind with position 0 can match only at the start, so "paste" finds "paste voice" but no text
  // that holds it further on. An empty prefix matches every call.
  for (const std::string& c : calls)
    if (c.rfind(prefix, 0) == 0) out.push_back(c);
  return out;
}

void DlgTest::SetUp() {
  wintest::Reset();
  wintest::ResetDialogs();
  KXSoftObj::Initialize(&host);
  SetFaultHandler(&handler);
  app = std::make_unique<ListRecord>(22004);
  server = std::make_unique<ListRecord>(22803);
  // The host gets plain pointers while the fixture keeps ownership: a test that replaces app or
  // server has to set these entries again.
  host.currentApp = app.get();
  host.recordSets = {{2301, {app.get(), 25250}},    {2302, {app.get(), 25251}},    {2303, {app.get(), 25252}},
                     {2314, {app.get(), 25253}},    {2315, {app.get(), 25286}},    {2311, {server.get(), 25351}},
                     {2312, {server.get(), 25352}}, {2313, {server.get(), 25353}}, {2316, {server.get(), 25287}},
                     {2317, {server.get(), 25288}}};
  // Six record-set ids share field 25350, so an application added there is reached through each of
  // 2305 to 2310.
  for (WORD id = 2305; id <= 2310; ++id) host.recordSets[id] = {server.get(), 25350};
}

// Undoes SetUp in reverse: the records go while the soft objects still have their host. The two
// checks don't stop each other, so both reports appear.
void DlgTest::TearDown() {
  app.reset();
  server.reset();
  SetFaultHandler(nullptr);
  KXSoftObj::Initialize(nullptr);
  EXPECT_EQ(wintest::Verify(), "") << "message boxes";
  EXPECT_EQ(wintest::VerifyDialogs(), "") << "dialogs";
}

namespace {
// Works on a copy of the field's array; the owner sees the new record at SetRecArray and keeps it
// at Commit. Returns void because ASSERT_TRUE leaves the function with a plain return.
template <class Fill>
void AddToOrThrow(KXSoftRec& owner, WORD setField, WORD type, Fill fill) {
  KXFieldValue set(setField, &owner);
  KXRecArray records(*set.GetRecArray());
  KXSoftRecMem rec(type);
  fill(rec);
  records.Add(rec);
  set.SetRecArray(records);
  ASSERT_TRUE(owner.Commit());
}
// Reports an error with its field number and lets the test go on, as EXPECT_EQ doesn't return.
template <class Fill>
void AddTo(KXSoftRec& owner, WORD setField, WORD type, Fill fill) {
  std::string error = ErrorOf([&] { AddToOrThrow(owner, setField, type, fill); });
  EXPECT_EQ(error, "") << "adding to field " << setField;
}
}  // namespace

// Nothing here compares the name or id with those already listed, so a test can add duplicates.
void DlgTest::AddVoiceItem(const char* name, short id, bool inUse) {
  AddTo(*app, 25251, 22801, [&](KXSoftRec& r) {
    KXFieldValue(25300, &r).SetText(name);
    KXFieldValue(25301, &r).SetInt16(id);
    KXFieldValue(25303, &r).SetInt32(inUse ? 1 : 0);
  });
}

// The field steps differ from the voice item's: its flag is name + 3 (25303), here it is name + 4
// (25324).
void DlgTest::AddFaxItem(const char* name, short id, bool inUse) {
  AddTo(*app, 25252, 22802, [&](KXSoftRec& r) {
    KXFieldValue(25320, &r).SetText(name);
    KXFieldValue(25321, &r).SetInt16(id);
    KXFieldValue(25324, &r).SetInt32(inUse ? 1 : 0);
  });
}

// Fills one array and commits once, where AddVoiceItem commits for each item. With n = 0 the
// commit still happens.
void DlgTest::AddVoiceItems(int n) {
  KXFieldValue set(25251, app.get());
  KXRecArray records(*set.GetRecArray());
  for (int i = 1; i <= n; ++i) {
    KXSoftRecMem rec(22801);
    char name[32];
    // Four padded digits make word order equal number order: "Item 0010" follows "Item 0009".
    std::snprintf(name, sizeof name, "Item %04d", i);
    KXFieldValue(25300, &rec).SetText(name);
    // i = 3000 gives 1 + 2999 = 3000 and i = 3001 gives 1 + 0 = 1, so longer lists hold repeated
    // ids.
    KXFieldValue(25301, &rec).SetInt16(static_cast<short>(1 + (i - 1) % 3000));  // ids run to 3000
    records.Add(rec);
  }
  set.SetRecArray(records);
  ASSERT_TRUE(app->Commit());
}

void DlgTest::AddApplication(const char* name, long id, long volume) {
  AddTo(*server, 25350, 22004, [&](KXSoftRec& r) {
    KXFieldValue(25256, &r).SetText(name);
    KXFieldValue(25255, &r).SetInt32(id);
    KXFieldValue(25281, &r).SetInt32(volume);
  });
}

void DlgTest::AddApplications(int n) {
  KXFieldValue set(25350, server.get());
  KXRecArray records(*set.GetRecArray());
  for (int i = 1; i <= n; ++i) {
    KXSoftRecMem rec(22004);
    char name[32];
    std::snprintf(name, sizeof name, "App %04d", i);
    KXFieldValue(25256, &rec).SetText(name);
    KXFieldValue(25255, &rec).SetInt32(i);
    KXFieldValue(25281, &rec).SetInt32(1);
    records.Add(rec);
  }
  set.SetRecArray(records);
  ASSERT_TRUE(server->Commit());
}

// For lists without a helper of their own. `fill` runs before the record joins the list and must
// hold a callable.
void DlgTest::AddListEntry(KXSoftRec* owner, WORD setField, WORD type, const std::function<void(KXSoftRec&)>& fill) {
  AddTo(*owner, setField, type, fill);
}

void DlgTest::AddVolume(long id) {
  AddTo(*server, 25287, 22808, [&](KXSoftRec& r) { KXFieldValue(25400, &r).SetInt32(id); });
}

void DlgTest::ClearList(KXSoftRec* owner, WORD setField) {
  KXRecArray none(*KXFieldValue(setField, owner).GetRecArray());
  while (none.GetSize() > 0) none.RemoveAt(none.GetSize() - 1);
  KXFieldValue(setField, owner).SetRecArray(none);
  ASSERT_TRUE(owner->Commit());
}

// Gives the stored order, not the order a list view shows: an item added last comes last here
// wherever its name sorts.
std::vector<std::string> DlgTest::Names(KXSoftRec* rec, WORD setField, WORD nameField) {
  std::vector<std::string> out;
  KXRecArray records(*KXFieldValue(setField, rec).GetRecArray());
  for (int i = 0; i < records.GetSize(); ++i)
    out.push_back(static_cast<const char*>(KXFieldValue(nameField, records.GetRecord(i)).GetText()));
  return out;
}

namespace {
// The key texts of the record-set cells the dialogs of a sheet name.
void CellKeys(WORD sheetID, std::vector<std::string>& keys) {
  KXSoftPropSheetDef* sheet = KXSoftPropSheetDef::Create(sheetID);
  for (int p = 0; p < sheet->GetPageCount(); ++p) {
    KXSoftDlgDef* dlg = KXSoftDlgDef::Create(sheet->GetPageDialogID(p));
    if (KXMultiLineStatement* links = dlg->GetDataLinkSection()) {
      for (int i = 0; i < links->GetNbStatements(LIST_CORE); ++i) {
        auto* link = static_cast<KXMultiLineStatement*>(links->GetStatement(LIST_CORE, i));
        // Both bits of 0x8002 must be set: a style with 0x8000 alone is skipped, as is a link
        // without exactly two parts.
        if ((link->GetStyle() & 0x8002) != 0x8002 || link->GetNbStatements(LIST_CORE) != 2) continue;
        KXStatement* first = link->GetStatement(LIST_CORE, 0);
        std::string key = static_cast<const char*>(KXLoadSoftString(first->GetOptionalParam(1)));
        // Several links may name the same key; the first one found fixes its place.
        if (std::find(keys.begin(), keys.end(), key) == keys.end()) keys.push_back(key);
      }
    }
    KXReleaseDef(dlg);
  }
  KXReleaseDef(sheet);
}
}  // namespace

BlockRecord::BlockRecord(WORD recordID) {
  KXSoftRecDef* def = KXSoftRecDef::Get(recordID);
  KXMultiLineStatement* data = def->GetDataSection();
  // Each parameter takes the next 18: 136, 154, 172. Statements skipped below use up no offset.
  int offset = 136;
  for (int i = 0; data != nullptr && i < data->GetNbStatements(LIST_CORE); ++i) {
    KXStatement* f = data->GetStatement(LIST_CORE, i);
    if (!f->HasStyle(0x010)) continue;
    std::string name = static_cast<const char*>(KXLoadSoftString(f->GetOptionalParamByStyle(0x8010)));
    WORD type = f->GetFixedParam(1);
    // Style 0x020 decides before the type does: an NT_INT16 field with it becomes an edit starting
    // at "0", not a word. Text starts at "1", times and month-and-day fields start empty.
    if (f->HasStyle(0x020))
      model.AddEdit(name, offset, 6, 32, type == NT_TEXT ? "1" : (type == NT_TIME || type == NT_MONTHANDDAY ? "" : "0"));
    else if (type == NT_INT16 || type == NT_BOOL)
      model.AddWord(name, offset, 0);
    else
      model.AddNumber(name, offset, 3, 0);
    offset += 18;
  }
  // A sheet id of 0 means no sheet, and the model then gets no outputs.
  if (WORD sheet = def->GetPropSheetID()) {
    std::vector<std::string> keys;
    CellKeys(sheet, keys);
    for (const std::string& k : keys) model.outputs.push_back({k, "<not connected>", 0x1000});
  }
  KXSoftRecDef::Put(def);
  // Made last, over the finished model. It is given the addresses of block and model, and as the
  // last member it is destroyed before them.
  rec = std::make_unique<KXSoftRecPBV>(recordID, &block, nullptr, 0, &model);
}

// On the heap, so block and model stay at the addresses rec was given.
std::unique_ptr<BlockRecord> MakeBlockRecord(WORD recordID) { return std::make_unique<BlockRecord>(recordID); }

std::string Text(HWND h) {
  // Longer texts are cut at 511 characters; the zeroed buffer yields "" if nothing is written.
  char buf[512] = {};
  GetWindowTextA(h, buf, sizeof buf);
  return buf;
}

std::string ItemText(HWND dlg, int id) { return Text(GetDlgItem(dlg, id)); }

std::vector<std::string> ComboEntries(HWND combo) {
  std::vector<std::string> out;
  int n = static_cast<int>(SendMessageA(combo, CB_GETCOUNT, 0, 0));
  // A failed count is CB_ERR, -1, which runs the loop no times.
  for (int i = 0; i < n; ++i) {
    char buf[256] = {};
    SendMessageA(combo, CB_GETLBTEXT, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(buf));
    out.push_back(buf);
  }
  return out;
}

// CB_ERR, -1, means no entry is selected.
int ComboSel(HWND combo) { return static_cast<int>(SendMessageA(combo, CB_GETCURSEL, 0, 0)); }

int RowCount(HWND list) { return static_cast<int>(SendMessageA(list, LVM_GETITEMCOUNT, 0, 0)); }

std::vector<std::string> Column(HWND list, int col) {
  std::vector<std::string> out;
  for (int i = 0; i < RowCount(list); ++i) {
    char buf[256] = {};
    LVITEMA item{};
    // The row travels in wParam and the column in the structure; column 0 is the item's own text.
    item.iSubItem = col;
    item.pszText = buf;
    item.cchTextMax = sizeof buf;
    SendMessageA(list, LVM_GETITEMTEXTA, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(&item));
    out.push_back(buf);
  }
  return out;
}

std::vector<int> SelectedRows(HWND list) {
  std::vector<int> out;
  // The search begins after the given index, so -1 includes row 0. With rows 1 and 2 selected, i
  // goes -1, 1, 2, then -1 ends it.
  for (int i = -1; (i = static_cast<int>(SendMessageA(list, LVM_GETNEXTITEM, static_cast<WPARAM>(i), LVNI_SELECTED))) >= 0;)
    out.push_back(i);
  return out;
}

void SelectRows(HWND list, const std::vector<int>& rows) {
  LVITEMA none{};
  none.stateMask = LVIS_SELECTED | LVIS_FOCUSED;
  // The rows are collected once before the loop, so clearing them doesn't disturb the walk. An
  // empty `rows` leaves nothing selected.
  for (int i : SelectedRows(list)) SendMessageA(list, LVM_SETITEMSTATE, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(&none));
  bool first = true;
  for (int i : rows) {
    LVITEMA on{};
    on.state = LVIS_SELECTED | (first ? LVIS_FOCUSED : 0);
    on.stateMask = LVIS_SELECTED | LVIS_FOCUSED;
    SendMessageA(list, LVM_SETITEMSTATE, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(&on));
    first = false;
  }
}

namespace {
// `h` must be the first member of the larger structure, because the parent casts its address back
// to that. Sent, not posted, so the handler has finished on return.
void NotifyParent(HWND list, NMHDR& h, UINT code) {
  h.hwndFrom = list;
  h.idFrom = static_cast<UINT_PTR>(GetDlgCtrlID(list));
  h.code = code;
  SendMessageA(GetParent(list), WM_NOTIFY, h.idFrom, reinterpret_cast<LPARAM>(&h));
}
}  // namespace

void ClickColumn(HWND list, int col) {
  NMLISTVIEW nm{};
  // A heading belongs to no row.
  nm.iItem = -1;
  nm.iSubItem = col;
  NotifyParent(list, nm.hdr, LVN_COLUMNCLICK);
}

void DoubleClick(HWND list) {
  NMITEMACTIVATE nm{};
  std::vector<int> sel = SelectedRows(list);
  // Takes the topmost selected row; -1 stands for a double click beside the rows.
  nm.iItem = sel.empty() ? -1 : sel[0];
  NotifyParent(list, nm.hdr, NM_DBLCLK);
}

bool Enabled(HWND dlg, int id) { return IsWindowEnabled(GetDlgItem(dlg, id)) != FALSE; }
// Reads the item's own style bit: IsWindowVisible would also say no for each item of a hidden
// dialog.
bool Visible(HWND dlg, int id) { return (GetWindowLongA(GetDlgItem(dlg, id), GWL_STYLE) & WS_VISIBLE) != 0; }
bool Checked(HWND dlg, int id) { return SendMessageA(GetDlgItem(dlg, id), BM_GETCHECK, 0, 0) == BST_CHECKED; }

void Focus(HWND dlg, int id) {
  HWND h = GetDlgItem(dlg, id);
  SetFocus(h);
  // The notification a focus change gives, also when the window system has
  // no focus to hand out (offscreen).
  if (GetFocus() != h) SendMessageA(dlg, WM_COMMAND, MAKEWPARAM(id, EN_SETFOCUS), reinterpret_cast<LPARAM>(h));
}

// Only tells the dialog; the real focus isn't moved.
void Leave(HWND dlg, int id) {
  HWND h = GetDlgItem(dlg, id);
  SendMessageA(dlg, WM_COMMAND, MAKEWPARAM(id, EN_KILLFOCUS), reinterpret_cast<LPARAM>(h));
}

// Returns once the queue is empty, including messages posted by the handlers it runs.
void Pump() {
  MSG m;
  while (PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE)) DispatchMessageA(&m);
}

std::string SaveShot(HWND h, const std::string& name) {
  // Scripted dialogs are made hidden: shown, they paint as a user sees them.
  HWND top = h;
  while (GetParent(top) != nullptr && (GetWindowLongA(top, GWL_STYLE) & WS_CHILD)) top = GetParent(top);
  ShowWindow(top, SW_SHOW);
  UpdateWindow(top);
  Pump();
  // Without a widget behind the window there is nothing to draw, and the path is empty.
  QWidget* w = winui::WidgetOf(h);
  if (w == nullptr) return "";
  QImage img = w->grab().toImage();
  const char* dir = std::getenv("CORVALA_TEST_WORK");
  std::string path = std::string(dir ? dir : ".") + "/" + name + ".png";
  img.save(QString::fromStdString(path));
  return path;
}

}  // namespace softtest
