/*
 * Runs a list view of voice or fax items and its five buttons on top of one record array field of
 * the dialog's record. IsChangeCode classes the notifications and OnNotifyBefore acts on them,
 * passing a click to the button's method. Add, Edit and Delete change a copy of the field's array,
 * write it back, commit the current application and refill the list. Rows carry pointers to
 * records held by m_pRows, so what Selected() returns must not be used after FillItemList.
 */
#include <softdlg/softctrl.h>

#include <bids/listimp.h>
#include <kx/object.h>
#include <win/commctrl.h>

#include "ctlutil.h"
#include "itemflows.h"
#include "modelcalls.h"
#include "report.h"

namespace {
enum { kList = 0, kAdd = 1, kEdit = 2, kDelete = 3, kCopy = 4, kPaste = 5 };
}  // namespace

// Both bits of a mask must be set: 0x8001 means voice and 0x8002 fax, while 0x8000 alone fails the
// check. Voice is tested first, so 0x8003 counts as voice.
BOOL KXSoftGroupVoiceFaxEditor::IsVoice() const {
  WORD s = m_pStatement->GetStyle();
  if ((s & 0x8001) == 0x8001) return TRUE;
  SOFT_CHECK((s & 0x8002) == 0x8002, "item list %u is neither for voice nor for fax items", m_wCtrlID);
  return FALSE;
}

// Other methods rely on this column order: 0 is the name, 1 the id by which records are found, 2
// the text compared with "Yes" before a deletion is allowed. Column 2 of a fax list gives 25324.
WORD KXSoftGroupVoiceFaxEditor::GetColumnField(int nColumn) const {
  static const WORD voice[] = {25300, 25301, 25303}, fax[] = {25320, 25321, 25324};
  SOFT_CHECK(nColumn >= 0 && nColumn < 3, "the item list has no column %d", nColumn);
  return IsVoice() ? voice[nColumn] : fax[nColumn];
}

// The flag lets the setup run once; a second pass would insert the three columns again.
void KXSoftGroupVoiceFaxEditor::CheckWinStyle() {
  if (m_bSetUp) return;
  m_bSetUp = TRUE;
  HWND list = ListHWND();
  SOFT_CHECK(list != nullptr, "item list %u has no list view", m_wCtrlID);
  SetWindowLongA(list, GWL_STYLE, static_cast<LONG>(GetWindowLongA(list, GWL_STYLE)) | LVS_SHOWSELALWAYS);
  SetWindowLongA(list, GWL_EXSTYLE, static_cast<LONG>(GetWindowLongA(list, GWL_EXSTYLE)) & ~WS_EX_NOPARENTNOTIFY);
  SOFT_CHECK((GetWindowLongA(list, GWL_STYLE) & LVS_TYPEMASK) == LVS_REPORT, "the item list is not in report form");
  SOFT_CHECK(m_pSoftDlg->WinCtrlHasStyle(list, LVS_SHOWSELALWAYS), "the item list hides its selection");
  for (int c = 0; c < 3; ++c) KXInsertColumn(list, c, KXLoadSoftString(GetColumnField(c)), LVCFMT_LEFT, c == 0 ? 100 : 50);
  FillItemList();
  for (int b : {kEdit, kDelete, kCopy}) EnableWindow(ButtonHWND(b), FALSE);
  KXSoftHost* app = KXApp();
  BOOL empty = IsVoice() ? app->IsVoiceClipboardEmpty() : app->IsFaxClipboardEmpty();
  // Paste stays enabled only when the clipboard has items of this kind, they come from another
  // application and the block clipboard is empty.
  if (empty || app->IsClipboardFromCurrentApp() || !app->IsBlockClipboardEmpty()) EnableWindow(ButtonHWND(kPaste), FALSE);
}

void KXSoftGroupVoiceFaxEditor::FillItemList() {
  HWND list = ListHWND();
  KXRecArray* view = KXFieldValue(ListField(), m_pSoftDlg->GetRecord()).GetRecArray();
  // The rows are built on a separate copy, empty when the field has no array, which then lives in
  // m_pRows for as long as the rows point to it.
  auto rows = std::make_unique<KXRecArray>(view != nullptr ? *view : KXRecArray());
  SendMessageA(list, LVM_DELETEALLITEMS, 0, 0);
  for (int k = 0; k < rows->GetSize(); ++k) {
    KXSoftRec* rec = rows->Peek(k);
    CString name = KXFieldValue(GetColumnField(0), rec).GetText();
    LVITEMA item{};
    item.mask = LVIF_TEXT | LVIF_PARAM;
    item.iItem = k;
    item.pszText = const_cast<char*>(static_cast<const char*>(name));
    item.lParam = reinterpret_cast<LPARAM>(rec);
    if (IsVoice()) {
      item.mask |= LVIF_IMAGE;
      item.iImage = 0;
    }
    // The list view returns the index it really used, which can differ from k if it sorts on
    // insertion; the other two columns must go to that row.
    int at = static_cast<int>(SendMessageA(list, LVM_INSERTITEMA, 0, reinterpret_cast<LPARAM>(&item)));
    KXSetSubItemText(list, at, 1, KXFieldText(GetColumnField(1), rec));
    KXSetSubItemText(list, at, 2, KXFieldText(GetColumnField(2), rec));
  }
  // The rows refer to the records of the new array: the old one goes after.
  m_pRows.swap(rows);
  Sort();
}

void KXSoftGroupVoiceFaxEditor::Sort() {
  KXSortRows(ListHWND(), GetColumnField(m_nSortColumn), m_nAscending);
}

int KXSoftGroupVoiceFaxEditor::IsChangeCode(WORD wItemID, int nCode, void* pHeader) {
  if (wItemID == GetSubCtrlID(kList) && nCode == WM_NOTIFY && pHeader != nullptr) {
    auto* h = static_cast<NMHDR*>(pHeader);
    switch (h->code) {
      case LVN_GETDISPINFOA:
      case LVN_COLUMNCLICK: return 1;
      case LVN_ITEMCHANGED: {
        auto* nm = reinterpret_cast<NMLISTVIEW*>(h);
        // A row losing its selection counts as much as one gaining it, since both affect the
        // buttons. A change of focus alone gives 2.
        return (nm->uChanged & LVIF_STATE) && ((nm->uOldState | nm->uNewState) & LVIS_SELECTED) ? 1 : 2;
      }
      default: return 2;
    }
  }
  return KXSoftGroupCtrl::IsChangeCode(wItemID, nCode, pHeader);
}

std::vector<KXSoftRec*> KXSoftGroupVoiceFaxEditor::Selected() {
  std::vector<KXSoftRec*> out;
  for (int i : KXSelectedItems(ListHWND())) out.push_back(reinterpret_cast<KXSoftRec*>(KXItemParam(ListHWND(), i)));
  return out;
}

void KXSoftGroupVoiceFaxEditor::EnableButton(int nSub, BOOL bEnable) {
  EnableWindow(ButtonHWND(nSub), bEnable);
  Queue(GetSubCtrlID(nSub), bEnable ? SN_BTNENABLED : SN_BTNDISABLED);
}

void KXSoftGroupVoiceFaxEditor::OnNotifyBefore(KXNotification* pNotif) {
  HWND list = ListHWND();
  if (pNotif->id == GetSubCtrlID(kList)) {
    switch (pNotif->code) {
      case SN_LVSTATE: {
        std::vector<KXSoftRec*> sel = Selected();
        BOOL inUse = FALSE;
        for (KXSoftRec* r : sel)
          if (KXFieldText(GetColumnField(2), r) == "Yes") {
            inUse = TRUE;
            break;
          }
        // With two rows selected and one of them reading "Yes", Edit and Delete go off and Copy
        // stays on.
        EnableButton(kEdit, sel.size() == 1);
        EnableButton(kDelete, !sel.empty() && !inUse);
        EnableButton(kCopy, !sel.empty());
        return;
      }
      case SN_LVDISPINFO: {
        auto* di = static_cast<NMLVDISPINFOA*>(pNotif->data);
        KXAnswerDispInfo(list, di, GetColumnField(di->item.iSubItem), m_DisplayText);
        return;
      }
      case SN_LVCOLUMN: {
        int c = reinterpret_cast<NMLISTVIEW*>(pNotif->data)->iSubItem;
        GetColumnField(c);  // checks the column
        KXToggleSortColumn(c, m_nSortColumn, m_nAscending);
        Sort();
        return;
      }
      default: return;
    }
  }
  if (pNotif->code != SN_CLICKED) return;
  int b = SubIndexOf(pNotif->id);
  switch (b) {
    case kAdd: Add(); break;
    case kEdit: Edit(); break;
    case kDelete: Delete(); break;
    case kCopy: Copy(); break;
    case kPaste:
      if (!Paste()) return;
      break;
    default: return;
  }
  // The refilled rows start unselected, so the buttons are worked out again through SN_LVSTATE. A
  // paste that was given up returns earlier and leaves them alone.
  Queue(GetSubCtrlID(kList), SN_LVSTATE);
}

void KXSoftGroupVoiceFaxEditor::CommitApp() {
  if (KXSoftRec* app = KXApp()->GetCurrentUserApp()) app->Commit();
}

void KXSoftGroupVoiceFaxEditor::Add() {
  BOOL voice = IsVoice();
  std::unique_ptr<KXSoftRec> item(voice ? KXApp()->NewVoiceItem() : KXApp()->NewFaxItem());
  SOFT_CHECK(item != nullptr, "no new item record");
  if (!KXRunNewItemDialog(voice, item.get(), 8122)) return;
  KXFieldValue field(ListField(), m_pSoftDlg->GetRecord());
  KXRecArray* view = field.GetRecArray();
  KXRecArray working(view != nullptr ? *view : KXRecArray());
  working.Add(*item);
  field.SetRecArray(working);
  CommitApp();
  FillItemList();
  // This must follow the commit: the dialog runs only if the item's name or id now tests as taken,
  // which is the sign that the item exists.
  KXRunRecordItemDialog(voice, item.get());
}

void KXSoftGroupVoiceFaxEditor::Edit() {
  std::vector<KXSoftRec*> sel = Selected();
  if (sel.empty()) return;
  BOOL voice = IsVoice();
  WORD idField = GetColumnField(1), nameField = GetColumnField(0);
  KXFieldValue field(ListField(), m_pSoftDlg->GetRecord());
  KXRecArray* view = field.GetRecArray();
  KXRecArray working(view != nullptr ? *view : KXRecArray());
  // The selected record belongs to m_pRows, so its counterpart in the working copy is found by id.
  // The dialog edits that copy, and a cancelled edit never reaches the field.
  int at = KXSoftRecSet::FindRecord(idField, KXFieldValue(idField, sel[0]), working);
  if (at < 0) return;
  if (!KXRunEditItemDialog(voice, working.GetAt(at), nameField)) {
    FillItemList();
    return;
  }
  field.SetRecArray(working);
  CommitApp();
  FillItemList();
}

void KXSoftGroupVoiceFaxEditor::Delete() {
  std::vector<KXSoftRec*> sel = Selected();
  WORD idField = GetColumnField(1);
  KXFieldValue field(ListField(), m_pSoftDlg->GetRecord());
  KXRecArray* view = field.GetRecArray();
  KXRecArray working(view != nullptr ? *view : KXRecArray());
  size_t n = std::min(sel.size(), static_cast<size_t>(working.GetSize()));
  for (size_t i = 0; i < n; ++i) {
    // Looked up afresh for each record because RemoveAt shifts the later ones: with ids 5, 7 and
    // 9, removing 5 moves 7 from index 1 to 0.
    int at = KXSoftRecSet::FindRecord(idField, KXFieldValue(idField, sel[i]), working);
    SOFT_CHECK(at != -1, "(indexToDelete != -1)");
    working.RemoveAt(at);
  }
  field.SetRecArray(working);
  CommitApp();
  FillItemList();
}

void KXSoftGroupVoiceFaxEditor::Copy() {
  BOOL first = TRUE;
  for (KXSoftRec* r : Selected()) {
    if (IsVoice())
      KXApp()->CopyVoiceItemToClipboard(r, first, TRUE);
    else
      KXApp()->CopyFaxItemToClipboard(r, first, TRUE);
    first = FALSE;
  }
  EnableWindow(ButtonHWND(kPaste), FALSE);
}

BOOL KXSoftGroupVoiceFaxEditor::Paste() {
  TIListImp<TClipInfo> conflicts;
  int n = KXGetAllNameConflicts(conflicts);
  // Name conflicts are settled before any item is pasted; an answer other than 1 ends here, with
  // no paste and no commit.
  if (n > 0 && KXApp()->ResolveAllConflicts(conflicts) != 1) return FALSE;
  if (IsVoice())
    KXApp()->PasteVoiceItems(conflicts);
  else
    KXApp()->PasteFaxItems(conflicts);
  CommitApp();
  FillItemList();
  return TRUE;
}
