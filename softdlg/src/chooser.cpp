/*
 * Runs a dialog group of an application list with name, id and volume fields beside it, and stores
 * the choice as a record in the dialog's own record. CheckWinStyle sets the group up: it hides
 * fields the style does not need, builds the columns, shows a preset and fills the rows. After
 * that IsChangeCode decides which events count, OnNotifyBefore acts on them, and OnNotifyAfter
 * adds rows for newly loaded files. Transfer reads the field windows, not the selected rows, so
 * the selection must first reach them through ShowApplication. The shown flags tell both which
 * fields to use.
 */
#include <softdlg/softctrl.h>

#include <win/commctrl.h>
#include <win/controls.h>

#include <cstdlib>

#include "ctlutil.h"
#include "itemflows.h"

namespace {
constexpr WORD kAppList = 25350;
constexpr WORD kName = 25256, kID = 25255, kVolume = 25281;

// The number at the front of a text, read as an unsigned number; 0 when
// there is none.
long UnsignedOf(const CString& t) {
  const char* s = t;
  // The digit test comes first because strtoul also accepts blanks and a sign: "-1" would become a
  // huge value but gives 0 here, while "12 abc" gives 12.
  if (*s < '0' || *s > '9') return 0;
  return static_cast<long>(std::strtoul(s, nullptr, 10));
}
}  // namespace

WORD KXSoftGroupApplFileCombo::GetColumnField(int nColumn) const {
  // The order is the column order for headings, cell texts and sorting. A new column also needs a
  // format and a width in CheckWinStyle and a higher count in the loops that run to 5.
  static const WORD fields[] = {kName, kID, kVolume, 25259, 25257};
  SOFT_CHECK(nColumn >= 0 && nColumn < 5, "the application list has no column %d", nColumn);
  return fields[nColumn];
}

KXRecArray& KXSoftGroupApplFileCombo::Source() {
  KXFieldValue set;
  KXApp()->GetRecordSet(GetListSourceID(), set);
  KXRecArray* view = set.GetSoftRec() != nullptr ? set.GetRecArray() : nullptr;
  // The array is held in m_pSource, so the returned reference lasts until the next call replaces
  // it.
  m_pSource = std::make_unique<KXRecArray>(view != nullptr ? *view : KXRecArray());
  return *m_pSource;
}

// Hides a field and the window numbered after it, skipping windows that do not exist. The flag
// becomes FALSE either way, so ShowApplication and Transfer leave the field alone.
void KXSoftGroupApplFileCombo::Hide(int nEdit, BOOL& bShown) {
  for (int i : {nEdit, nEdit + 1})
    if (HWND h = SubHWND(i)) ShowWindow(h, SW_HIDE);
  bShown = FALSE;
}
void KXSoftGroupApplFileCombo::HideFileName() { Hide(1, m_bNameShown); }
void KXSoftGroupApplFileCombo::HideApplID() { Hide(3, m_bIdShown); }
void KXSoftGroupApplFileCombo::HideVolumeID() { Hide(5, m_bVolumeShown); }

void KXSoftGroupApplFileCombo::CheckWinStyle() {
  if (m_bSetUp) return;
  m_bSetUp = TRUE;
  HWND list = ListHWND();
  SOFT_CHECK(list != nullptr, "application chooser %u has no list", m_wCtrlID);
  WORD style = m_pStatement->GetStyle();
  // Each mode needs both of its bits: 0x8002 matches, 0x0002 alone does not. With 0x8003 both are
  // true and the multi branch wins.
  BOOL multi = (style & 0x8002) == 0x8002, single = (style & 0x8001) == 0x8001;
  LONG ls = static_cast<LONG>(GetWindowLongA(list, GWL_STYLE)) | LVS_SHOWSELALWAYS;
  if (!multi) ls |= LVS_SINGLESEL;
  SetWindowLongA(list, GWL_STYLE, ls);
  SetWindowLongA(list, GWL_EXSTYLE, static_cast<LONG>(GetWindowLongA(list, GWL_EXSTYLE)) & ~WS_EX_NOPARENTNOTIFY);
  SOFT_CHECK((GetWindowLongA(list, GWL_STYLE) & LVS_TYPEMASK) == LVS_REPORT, "the application list is not in report form");
  SOFT_CHECK(m_pSoftDlg->WinCtrlHasStyle(list, LVS_SHOWSELALWAYS), "the application list hides its selection");
  // Several applications share no single id or volume, so a multi list keeps just the name field.
  // With neither mode all three fields go, and Transfer stores nothing.
  if (multi) {
    HideApplID();
    HideVolumeID();
  } else if (!single) {
    HideFileName();
    HideApplID();
    HideVolumeID();
  }
  if ((style & 0x8004) == 0x8004) KXSetImageList(list, m_pStatement->GetOptionalParam(1), LVSIL_SMALL);
  static const int formats[] = {LVCFMT_LEFT, LVCFMT_RIGHT, LVCFMT_RIGHT, LVCFMT_LEFT, LVCFMT_LEFT};
  static const int widths[] = {160, 44, 70, 75, 200};
  for (int c = 0; c < 5; ++c) KXInsertColumn(list, c, KXLoadSoftString(GetColumnField(c)), formats[c], widths[c]);
  // The volumes are listed before the preset is shown, so that its volume
  // stays chosen.
  FillVolumeList();
  KXRecArray* preset = KXFieldValue(kAppList, m_pSoftDlg->GetRecord()).GetRecArray();
  if (preset != nullptr && preset->GetSize() > 0) {
    SOFT_CHECK(preset->GetSize() == 1, "the application chooser is preset with %d applications", preset->GetSize());
    ShowApplication(preset->GetRecord(0));
  }
  // The reload must precede FillFileList, which reads the record set through Source.
  KXApp()->ReloadRecordSet(GetListSourceID());
  FillFileList(0);
}

// Appends rows for the records from nFirst on and leaves existing rows in place. With 60 records,
// nFirst 40 inserts records 40 to 59; a negative start counts as 0.
void KXSoftGroupApplFileCombo::FillFileList(int nFirst) {
  HWND list = ListHWND();
  KXRecArray& source = Source();
  BOOL image = (m_pStatement->GetStyle() & 0x8001) == 0x8001;
  for (int k = nFirst < 0 ? 0 : nFirst; k < source.GetSize(); ++k) {
    KXSoftRec* rec = source.GetRecord(k);
    CString name = KXFieldValue(kName, rec).GetText();
    LVITEMA item{};
    item.mask = LVIF_TEXT | LVIF_PARAM;
    item.iItem = k;
    item.pszText = const_cast<char*>(static_cast<const char*>(name));
    // The row carries a pointer to its record without owning it; selection handling and
    // KXCompareRows read it back.
    item.lParam = reinterpret_cast<LPARAM>(rec);
    if (image) {
      item.mask |= LVIF_IMAGE;
      item.iImage = 0;
    }
    int at = static_cast<int>(SendMessageA(list, LVM_INSERTITEMA, 0, reinterpret_cast<LPARAM>(&item)));
    // The callback text makes the list ask for these cells when it draws them, and the
    // SN_LVDISPINFO case answers. The row index is the insert's result, since a sorting list may
    // not use the requested one.
    for (int sub = 1; sub < 5; ++sub) KXSetSubItemText(list, at, sub, LPSTR_TEXTCALLBACKA);
  }
}

void KXSoftGroupApplFileCombo::FillVolumeList() {
  if (!m_bVolumeShown) return;
  HWND combo = SubHWND(5);
  if (combo == nullptr) return;
  KXFieldValue set;
  KXApp()->GetRecordSet(2316, set);
  KXRecArray* view = set.GetSoftRec() != nullptr ? set.GetRecArray() : nullptr;
  KXRecArray volumes(view != nullptr ? *view : KXRecArray());
  SendMessageA(combo, CB_RESETCONTENT, 0, 0);
  for (int i = 0; i < volumes.GetSize(); ++i) {
    CString t = KXFieldValue(25400, volumes.GetRecord(i)).GetText();
    SendMessageA(combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(static_cast<const char*>(t)));
  }
  SendMessageA(combo, CB_SETCURSEL, 0, 0);
}

void KXSoftGroupApplFileCombo::ShowApplication(KXSoftRec* pRec) {
  if (m_bNameShown && SubHWND(1)) SetWindowTextA(SubHWND(1), KXFieldValue(kName, pRec).GetText());
  if (m_bIdShown && SubHWND(3)) {
    CString id = KXFieldValue(kID, pRec).GetText();
    // Transfer stores -1 as id and volume for a multi choice, so such a record cannot be shown
    // here. In multi mode the field is hidden and the test is not reached.
    SOFT_CHECK(id != "-1", "an application without an id is shown");
    SetWindowTextA(SubHWND(3), id);
  }
  if (m_bVolumeShown && SubHWND(5)) {
    CString volume = KXFieldValue(kVolume, pRec).GetText();
    SOFT_CHECK(volume != "-1", "an application without a volume is shown");
    // Searches from the top for the first entry that begins with this text; if none does, the
    // current choice stays.
    SendMessageA(SubHWND(5), CB_SELECTSTRING, static_cast<WPARAM>(-1),
                 reinterpret_cast<LPARAM>(static_cast<const char*>(volume)));
  }
}

int KXSoftGroupApplFileCombo::IsChangeCode(WORD wItemID, int nCode, void* pHeader) {
  if (wItemID == GetFileListCtrlID()) {
    if (nCode == SN_MOREFILES) return 1;
    if (nCode == WM_NOTIFY && pHeader != nullptr) {
      auto* h = static_cast<NMHDR*>(pHeader);
      HWND list = ListHWND();
      switch (h->code) {
        case LVN_GETDISPINFOA:
        case LVN_COLUMNCLICK: return 1;
        case LVN_ITEMCHANGED: {
          auto* nm = reinterpret_cast<NMLISTVIEW*>(h);
          if ((nm->uChanged & LVIF_STATE) == 0) break;
          UINT o = nm->uOldState, n = nm->uNewState;
          // Counts a row that becomes selected from no state but focus: old 0 and new 3 (focused
          // 1, selected 2) gives 1.
          if ((n & LVIS_SELECTED) && !(o & LVIS_SELECTED) && (o & ~LVIS_FOCUSED) == 0) return 1;
          if ((n & LVIS_FOCUSED) && !(o & LVIS_FOCUSED)) return 1;
          if ((o & LVIS_SELECTED) && !(n & LVIS_SELECTED)) {
            // A row that loses its selection but still has the focus is answered with 0; otherwise
            // the base class decides.
            int focused = static_cast<int>(SendMessageA(list, LVM_GETNEXTITEM, static_cast<WPARAM>(-1), LVNI_FOCUSED));
            if (focused == nm->iItem) return 0;
          }
          break;
        }
        case NM_DBLCLK: {
          WORD style = m_pStatement->GetStyle();
          BOOL choosing = (style & 0x8001) == 0x8001 || (style & 0x8002) == 0x8002;
          return choosing && SendMessageA(list, LVM_GETSELECTEDCOUNT, 0, 0) == 1 ? 1 : 0;
        }
        default: break;
      }
    }
    return KXSoftGroupCtrl::IsChangeCode(wItemID, nCode, pHeader);
  }
  // An id of 0 means the field is absent; without that test an item with id 0 would match it.
  if ((GetFileNameCtrlID() != 0 && wItemID == GetFileNameCtrlID()) || (GetApplIDCtrlID() != 0 && wItemID == GetApplIDCtrlID()))
    return nCode == 0x100 || nCode == 0x200 ? 1 : 0;
  return KXSoftGroupCtrl::IsChangeCode(wItemID, nCode, pHeader);
}

void KXSoftGroupApplFileCombo::OnNotifyBefore(KXNotification* pNotif) {
  HWND list = ListHWND();
  if (pNotif->id == GetFileListCtrlID()) {
    switch (pNotif->code) {
      case SN_LVSTATE: {
        std::vector<int> sel = KXSelectedItems(list);
        if (sel.empty()) return;
        if (sel.size() == 1) {
          ShowApplication(reinterpret_cast<KXSoftRec*>(KXItemParam(list, sel[0])));
          return;
        }
        CString names;
        for (int i : sel) {
          auto* rec = reinterpret_cast<KXSoftRec*>(KXItemParam(list, i));
          ShowApplication(rec);
          names += "\"";
          names += KXFieldValue(kName, rec).GetText();
          names += "\" ";
        }
        // Replaces the last single name ShowApplication wrote with the quoted names of all
        // selected rows.
        if (m_bNameShown && SubHWND(1)) SetWindowTextA(SubHWND(1), names);
        if (m_bIdShown && SubHWND(3)) SetWindowTextA(SubHWND(3), "");
        if (m_bVolumeShown && SubHWND(5))
          SendMessageA(SubHWND(5), CB_SELECTSTRING, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>(""));
        return;
      }
      case SN_LVDISPINFO: {
        auto* di = static_cast<NMLVDISPINFOA*>(pNotif->data);
        KXAnswerDispInfo(list, di, GetColumnField(di->item.iSubItem), m_DisplayText);
        return;
      }
      case SN_LVCOLUMN: {
        int c = reinterpret_cast<NMLISTVIEW*>(pNotif->data)->iSubItem;
        WORD field = GetColumnField(c);
        KXToggleSortColumn(c, m_nSortColumn, m_nAscending);
        KXSortRows(list, field, m_nAscending);
        return;
      }
      // Posted rather than sent, so the dialog handles OK after this notification has returned.
      case SN_DBLCLK: PostMessageA(m_pSoftDlg->GetHWND(), WM_COMMAND, MAKEWPARAM(IDOK, 0), 0); return;
      case SN_MOREFILES: KXApp()->LoadFilesToPump(GetListSourceID(), static_cast<int>(reinterpret_cast<intptr_t>(pNotif->data))); return;
      case 0: return;  // a list notification no code names
      default: SOFT_FAIL("the application list got notification %u", pNotif->code);
    }
  }
  WORD id = pNotif->id;
  BOOL mine = (GetFileNameCtrlID() != 0 && id == GetFileNameCtrlID()) || (GetApplIDCtrlID() != 0 && id == GetApplIDCtrlID()) ||
              (GetVolumeIDCtrlID() != 0 && id == GetVolumeIDCtrlID());
  if (!mine) return;  // the labels only take part in showing and hiding
  if (pNotif->code != SN_SETFOCUS) return;
  std::vector<int> sel = KXSelectedItems(list);
  if (sel.empty()) return;
  // When one of the fields gets the focus, the first selected row loses its low four state bits,
  // among them focused (1) and selected (2).
  LVITEMA item{};
  item.state = 0;
  item.stateMask = 0x000F;
  SendMessageA(list, LVM_SETITEMSTATE, static_cast<WPARAM>(sel[0]), reinterpret_cast<LPARAM>(&item));
}

void KXSoftGroupApplFileCombo::OnNotifyAfter(KXNotification* pNotif) {
  if (pNotif->id == GetFileListCtrlID() && pNotif->code == SN_MOREFILES)
    FillFileList(static_cast<int>(reinterpret_cast<intptr_t>(pNotif->data)));
}

int KXSoftGroupApplFileCombo::Transfer(int nDirection) {
  // Nothing to do in this direction, as CheckWinStyle shows the preset itself.
  if (nDirection == KXSoftIntrfc::FieldToCtrl) return 0;
  WORD style = m_pStatement->GetStyle();
  BOOL multi = (style & 0x8002) == 0x8002, single = (style & 0x8001) == 0x8001;
  if (!multi && !single) return 0;
  CString name = m_bNameShown && SubHWND(1) ? KXWindowText(SubHWND(1)) : CString();
  KXFieldValue field(kAppList, m_pSoftDlg->GetRecord());
  KXRecArray* view = field.GetRecArray();
  KXRecArray records(view != nullptr ? *view : KXRecArray());
  if (records.GetSize() == 0) {
    std::unique_ptr<KXSoftRec> fresh(KXSoftRec::Create(22004, 0));
    if (fresh == nullptr) throw KXXMem(0, __FILE__, __LINE__);
    records.Add(*fresh);
  }
  // Taken from the array because the record in fresh is freed at the end of its block. A record
  // that was already there is reused, so its other fields stay.
  KXSoftRec* rec = records.GetAt(0);
  KXFieldValue(kName, rec).SetText(name);
  if (multi) {
    KXFieldValue(kID, rec).SetInt32(-1);
    KXFieldValue(kVolume, rec).SetInt32(-1);
  } else {
    // A hidden or missing field is stored as 0, as is a text that does not start with a digit.
    KXFieldValue(kID, rec).SetInt32(m_bIdShown && SubHWND(3) ? UnsignedOf(KXWindowText(SubHWND(3))) : 0);
    KXFieldValue(kVolume, rec).SetInt32(m_bVolumeShown && SubHWND(5) ? UnsignedOf(KXWindowText(SubHWND(5))) : 0);
  }
  field.SetRecArray(records);
  return 0;
}
