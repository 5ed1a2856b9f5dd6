/*
 * Binds the windows of a dialog to the fields of its record. A control object finds its window
 * through the soft dialog, filters the codes that count as a change, carries out reactions and
 * moves the value between window and field. CheckWinStyle has to run before Transfer, since it
 * fills the combo boxes, makes the list columns and sets the up-down range that Transfer relies
 * on. A group has no window of its own and reaches its parts by index through its statement.
 * Loading a value can also queue a notification, so that reactions follow it as they follow
 * typing.
 */
#include <softdlg/softctrl.h>

#include <win/commctrl.h>
#include <win/updown.h>

#include "ctlutil.h"

// Returns 0 on a match, as lstrcmpiA does, and ignores case. If the class name cannot be read, the
// zeroed buffer compares as an empty name.
int CompareClassName(HWND hWnd, const char* pszName) {
  char name[100] = {};
  GetClassNameA(hWnd, name, 99);
  return lstrcmpiA(name, pszName);
}

CString KXWindowText(HWND h) {
  CString t;
  int n = GetWindowTextLengthA(h);
  // The length excludes the terminator, so one more byte is reserved and passed on as the size.
  std::string buf(static_cast<size_t>(n) + 1, '\0');
  GetWindowTextA(h, buf.data(), n + 1);
  t = buf.c_str();
  return t;
}

// ---- base -----------------------------------------------------------------------------------

KXSoftCtrl::KXSoftCtrl(WORD wCtrlID, KXSoftDlg* pDlg, KXStatement* pStatement)
    : m_pStatement(pStatement), m_pSoftDlg(pDlg), m_wCtrlID(wCtrlID) {}

// The base versions of these three throw, so a derived class must override whichever of them its
// controls can reach.
int KXSoftCtrl::IsChangeCode(WORD, int, void*) { SOFT_FAIL("control %u has no notification filter", m_wCtrlID); }
void KXSoftCtrl::React(KXSoftDlg*, KXStatement*) { SOFT_FAIL("control %u cannot react", m_wCtrlID); }
int KXSoftCtrl::Transfer(int) { SOFT_FAIL("control %u has no transfer", m_wCtrlID); }

HWND KXSoftCtrl::GetHWND() const {
  // A plain control has no statement and passes this test; a group is stopped before its id is
  // looked up as if it were a dialog item.
  SOFT_CHECK(m_pStatement == nullptr || m_pStatement->GetType() != ST_GROUPCTRL, "group %u has no window", m_wCtrlID);
  return m_pSoftDlg->GetCtrlHWND(m_wCtrlID);
}

// Uses the lookup that yields null for a missing item, whereas GetHWND throws, so callers have to
// test the result.
HWND KXSoftCtrl::GetFocusHWND() { return m_pSoftDlg->FindCtrlHWND(m_wCtrlID); }

WORD KXSoftCtrl::GetFieldID() {
  // A separate flag marks the cached answer because 0 is itself an answer: it means that the
  // control has no data link.
  if (!m_bFieldKnown) {
    m_wFieldID = m_pSoftDlg->GetLinkedFieldID(m_wCtrlID);
    m_bFieldKnown = TRUE;
  }
  return m_wFieldID;
}

KXDataLinkStatement* KXSoftCtrl::GetDataLinkStatement() const { return m_pSoftDlg->FindDataLink(m_wCtrlID); }

// The control's own link comes first, then that of the group it belongs to. The result is 0 when
// there is neither link nor group and -1 when the group has no link; otherwise it is what Transfer
// returns.
int KXSoftCtrl::UpdateField() {
  if (HasDataLink()) return Transfer(KXSoftIntrfc::CtrlToField);
  KXSoftCtrl* g = m_pSoftDlg->GetGroupCtrl(m_wCtrlID);
  if (g == nullptr) return 0;
  if (!g->HasDataLink()) return -1;
  return g->Transfer(KXSoftIntrfc::CtrlToField);
}

// ---- plain controls --------------------------------------------------------------------------

int KXSoftPlainCtrl::IsChangeCode(WORD, int nCode, void*) {
  HWND h = m_pSoftDlg->FindCtrlHWND(m_wCtrlID);
  if (h == nullptr) return 0;
  // The notifier later turns 0x300 into SN_CHANGED and 0 into a click or check code. Other codes
  // of these two classes are refused here and start no processing.
  if (CompareClassName(h, "edit") == 0) return nCode == 0x300 ? 1 : 0;
  if (CompareClassName(h, "button") == 0) return nCode == 0 ? 1 : 0;
  return 0;
}

void KXSoftPlainCtrl::React(KXSoftDlg*, KXStatement* pReaction) {
  SOFT_CHECK(pReaction != nullptr && pReaction->GetType() == ST_REACTION, "control %u given a statement that is no reaction",
             m_wCtrlID);
  HWND h = GetHWND();
  // Fixed parameter 1 selects the action; optional parameter 0 is read only for SR_SETTEXT, as the
  // id of the string to show. Other codes are ignored.
  switch (pReaction->GetFixedParam(1)) {
    case SR_ENABLE: EnableWindow(h, TRUE); break;
    case SR_DISABLE: EnableWindow(h, FALSE); break;
    case SR_SETTEXT: SetWindowTextA(h, KXLoadSoftString(pReaction->GetOptionalParam(0))); break;
    case SR_SETFOCUS: SetFocus(h); break;
    default: break;
  }
}

int KXSoftPlainCtrl::Transfer(int nDirection) {
  HWND h = GetHWND();
  KXFieldValue f = Field();
  if (IsClass("edit")) {
    if (nDirection == KXSoftIntrfc::FieldToCtrl) {
      SetWindowTextA(h, f.GetText());
      // The message that the window sends by itself is refused while the notifier is busy, so the
      // change is announced explicitly.
      Queue(m_wCtrlID, SN_CHANGED);
      return 0;
    }
    CString t = KXWindowText(h);
    // Text that fails the quiet check reaches the field as empty, while the window keeps what was
    // typed. Empty text skips the check.
    if (!t.IsEmpty() && !f.Validate(t, TRUE)) t.Empty();
    f.SetText(t);
    return 0;
  }
  if (IsClass("button")) {
    // Only buttons that toggle by themselves qualify, because the code below reads the state back
    // and does not flip it.
    SOFT_CHECK(m_pSoftDlg->WinCtrlHasStyle(h, BS_AUTOCHECKBOX) || m_pSoftDlg->WinCtrlHasStyle(h, BS_AUTO3STATE),
               "item %u is no check box", m_wCtrlID);
    if (nDirection == KXSoftIntrfc::FieldToCtrl) {
      BOOL set = f.GetInt16() != 0;
      SendMessageA(h, BM_SETCHECK, set ? 1 : 0, 0);
      Queue(m_wCtrlID, set ? SN_CHECKED : SN_UNCHECKED);
      return 0;
    }
    short state = static_cast<short>(SendMessageA(h, BM_GETCHECK, 0, 0));
    f.SetInt16(state);
    KXDataLinkStatement* link = GetDataLinkStatement();
    // With both bits of 0x8002 set on the link, the state is also written to a cell of a record
    // set, in addition to the field.
    if (link != nullptr && (link->GetStyle() & 0x8002) == 0x8002) m_pSoftDlg->WriteRecordSetCell(m_wCtrlID, 1, &state);
    return 0;
  }
  SOFT_FAIL("item %u of a class without a transfer", m_wCtrlID);
}

// Answers TRUE whenever there is nothing to check: no window, no edit, no data link or no text.
// Unlike Transfer it leaves the text alone and lets the caller choose whether the check is quiet.
BOOL KXSoftPlainCtrl::ValidateInput(BOOL bQuiet) {
  HWND h = m_pSoftDlg->FindCtrlHWND(m_wCtrlID);
  if (h == nullptr || CompareClassName(h, "edit") != 0 || !HasDataLink()) return TRUE;
  CString t = KXWindowText(h);
  if (t.IsEmpty()) return TRUE;
  return Field().Validate(t, bQuiet);
}

void KXSoftEdit::CheckWinStyle() { SendMessageA(GetHWND(), EM_LIMITTEXT, m_pStatement->GetOptionalParam(0), 0); }

int KXSoftEdit::Transfer(int nDirection) {
  // Under this style a zero is shown as an empty edit: "0" becomes "", while "10" stays as it is.
  // The other direction uses the plain transfer.
  if (nDirection == KXSoftIntrfc::FieldToCtrl && (m_pStatement->GetStyle() & 0x8002) == 0x8002) {
    CString t = Field().GetText();
    if (t == "0") t.Empty();
    SetWindowTextA(GetHWND(), t);
    Queue(m_wCtrlID, SN_CHANGED);
    return 0;
  }
  return KXSoftPlainCtrl::Transfer(nDirection);
}

void KXSoftBitmapButton::CheckWinStyle() {
  HWND h = GetHWND();
  SOFT_CHECK(m_pSoftDlg->WinCtrlHasStyle(h, BS_ICON), "item %u is no icon button", m_wCtrlID);
  // Optional parameter 0 is the icon's resource id, looked up in the module that holds the soft
  // objects' resources.
  HICON icon = LoadIconA(KXSoftObj::GetResourceInstance(), MAKEINTRESOURCEA(m_pStatement->GetOptionalParam(0)));
  SendMessageA(h, BM_SETIMAGE, IMAGE_ICON, reinterpret_cast<LPARAM>(icon));
}

int KXSoftBitmapButton::Transfer(int) { SOFT_FAIL("icon button %u has no data link", m_wCtrlID); }

int KXSoftBitmapButton::IsChangeCode(WORD, int nCode, void*) { return nCode == 0 ? 1 : 0; }

// ---- combo box --------------------------------------------------------------------------------

KXRecArray& KXSoftComboBox::List() {
  // The list is built at the first request and kept, so the box rows and the records found by
  // index come from the same array. A record set that cannot be had gives an empty list.
  if (m_pList == nullptr) {
    KXFieldValue set;
    KXSoftObj::GetWinApp()->GetRecordSet(GetRecordSetID(), set);
    KXRecArray* view = set.GetSoftRec() != nullptr ? set.GetRecArray() : nullptr;
    m_pList = std::make_unique<KXRecArray>(view != nullptr ? *view : KXRecArray());
  }
  return *m_pList;
}

void KXSoftComboBox::CheckWinStyle() {
  HWND h = GetHWND();
  SOFT_CHECK(m_pSoftDlg->WinCtrlHasStyle(h, CBS_DROPDOWNLIST), "item %u is no drop-down list", m_wCtrlID);
  // The style is checked on each call, but the rows are added once; a second pass through
  // CheckWinStyle leaves the current selection alone.
  if (m_bListFilled) return;
  m_bListFilled = TRUE;
  SendMessageA(h, CB_RESETCONTENT, 0, 0);
  KXRecArray& list = List();
  WORD display = m_pStatement->GetOptionalParam(1);
  // Rows go in by record order because Transfer treats the box position as the index into List:
  // row 2 has to be record 2.
  for (int i = 0; i < list.GetSize(); ++i) {
    CString t = KXFieldValue(display, list.Peek(i)).GetText();
    SendMessageA(h, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(static_cast<const char*>(t)));
  }
}

int KXSoftComboBox::Transfer(int nDirection) {
  HWND h = GetHWND();
  KXFieldValue f = Field();
  // Without this style the field holds the row number itself; with it the field holds a key that
  // has to be looked up among the records.
  BOOL keyed = (m_pStatement->GetStyle() & 0x8004) == 0x8004;
  if (nDirection == KXSoftIntrfc::FieldToCtrl) {
    int p = -1;
    if (!keyed) {
      p = f.GetInt16();
    } else {
      // A text key (a voice form's name) is matched as text: read as a number
      // it would be 0 for every name.
      WORD key = m_pStatement->GetOptionalParam(2);
      KXRecArray& list = List();
      // The first record's field type decides for the whole list, and an empty list takes the
      // number branch.
      if (list.GetSize() > 0 && list.Peek(0)->GetFieldType(key) == NT_TEXT)
        p = KXSoftRecSet::FindRecordByText(key, f.GetText(), list);
      else
        p = KXSoftRecSet::FindRecordByInt32(key, f.GetInt32(), list);
    }
    // A value that matches no row selects the first one if style 0x8008 is set; otherwise -1
    // clears the selection.
    if (p < 0) p = (m_pStatement->GetStyle() & 0x8008) == 0x8008 ? 0 : -1;
    SendMessageA(h, CB_SETCURSEL, static_cast<WPARAM>(p), 0);
    Queue(m_wCtrlID, SN_CHANGED);
    return 0;
  }
  int p = static_cast<int>(SendMessageA(h, CB_GETCURSEL, 0, 0));
  if (!keyed) {
    f.SetInt16(static_cast<short>(p < 0 ? -1 : p));
  } else if (p < 0 || p >= List().GetSize()) {
    f.SetInt32(-1);
  } else {
    f = KXFieldValue(m_pStatement->GetOptionalParam(2), List().GetAt(p));
  }
  return 0;
}

// Code 1 is the one the notifier translates to SN_CHANGED for a new selection; dropping the list
// down or closing it does not count.
int KXSoftComboBox::IsChangeCode(WORD, int nCode, void*) { return nCode == 1 ? 1 : 0; }

void KXSoftComboBox::React(KXSoftDlg* pDlg, KXStatement* pReaction) {
  SOFT_CHECK(pReaction != nullptr && pReaction->GetType() == ST_REACTION, "control %u given a statement that is no reaction",
             m_wCtrlID);
  // Only copying a selection is special to combo boxes; the other reactions work as for a plain
  // control.
  if (pReaction->GetFixedParam(1) != SR_COPYSEL) {
    KXSoftPlainCtrl::React(pDlg, pReaction);
    return;
  }
  auto* source = dynamic_cast<KXSoftComboBox*>(m_pSoftDlg->GetSoftCtrl(pReaction->GetOptionalParam(0)));
  SOFT_CHECK(source != nullptr, "Invalid reaction statement in the Soft Dialog Definition");
  // The selection is copied as a bare row number, which means the same record in both boxes only
  // if both list the same set.
  SOFT_CHECK(source->GetRecordSetID() == GetRecordSetID(), "Both source ComboBox and Destination must have same RecordSetID");
  LRESULT sel = SendMessageA(source->GetHWND(), CB_GETCURSEL, 0, 0);
  SendMessageA(GetHWND(), CB_SETCURSEL, static_cast<WPARAM>(sel), 0);
}

// ---- list view --------------------------------------------------------------------------------

KXDataLinkStatement* KXSoftListView::Columns() const {
  KXDataLinkStatement* link = GetDataLinkStatement();
  // At least one column is required, because column 0 is what creates a row in Transfer.
  SOFT_CHECK(link != nullptr && link->GetNbStatements(LIST_CORE) > 0, "list view %u has no columns", m_wCtrlID);
  for (int i = 0; i < link->GetNbStatements(LIST_CORE); ++i)
    SOFT_CHECK(link->GetStatement(LIST_CORE, i)->GetType() == ST_PARAM, "list view %u: a column that is no parameter",
               m_wCtrlID);
  return link;
}

void KXSoftListView::CheckWinStyle() {
  // The flag guards against inserting the columns again when the styles are checked a second time.
  if (m_bColumnsMade) return;
  m_bColumnsMade = TRUE;
  HWND h = GetHWND();
  KXDataLinkStatement* link = Columns();
  WORD style = m_pStatement->GetStyle();
  if ((style & 0x8001) == 0x8001)
    KXSetImageList(h, m_pStatement->GetOptionalParam(0), LVSIL_SMALL);
  if ((style & 0x8002) == 0x8002) KXSetImageList(h, 123, LVSIL_STATE);
  for (int i = 0; i < link->GetNbStatements(LIST_CORE); ++i) {
    // The field id does double duty: it names the value shown in the column and the string used as
    // its title.
    WORD field = link->GetStatement(LIST_CORE, i)->GetFixedParam(0);
    KXInsertColumn(h, i, KXLoadSoftString(field), LVCFMT_LEFT, 150);
    SendMessageA(h, LVM_SETCOLUMNWIDTH, static_cast<WPARAM>(i), LVSCW_AUTOSIZE_USEHEADER);
  }
}

int KXSoftListView::Transfer(int nDirection) {
  // A list view only displays, so a request to write back to the field succeeds without doing
  // anything.
  if (nDirection != KXSoftIntrfc::FieldToCtrl) return 0;
  HWND h = GetHWND();
  KXDataLinkStatement* link = Columns();
  // Items carry record pointers in lParam, so the old rows are removed before m_pRows, the array
  // that supplied them, is replaced.
  SendMessageA(h, LVM_DELETEALLITEMS, 0, 0);
  KXRecArray* view = Field().GetRecArray();
  m_pRows = std::make_unique<KXRecArray>(view != nullptr ? *view : KXRecArray());
  WORD style = m_pStatement->GetStyle();
  int columns = link->GetNbStatements(LIST_CORE);
  for (int k = 0; k < m_pRows->GetSize(); ++k) {
    KXSoftRec* rec = m_pRows->Peek(k);
    for (int i = 0; i < columns; ++i) {
      CString t = KXFieldText(link->GetStatement(LIST_CORE, i)->GetFixedParam(0), rec);
      // Column 0 inserts the item and the later columns only fill it in, so the inner loop has to
      // start at 0.
      if (i == 0) {
        LVITEMA item{};
        item.mask = LVIF_TEXT | LVIF_PARAM;
        item.iItem = k;
        item.pszText = const_cast<char*>(static_cast<const char*>(t));
        item.lParam = reinterpret_cast<LPARAM>(rec);
        if ((style & 0x8001) == 0x8001) {
          item.mask |= LVIF_IMAGE;
          item.iImage = 0;
        }
        if ((style & 0x8002) == 0x8002) {
          item.mask |= LVIF_STATE;
          // State images count from 1, with 0 meaning none, so 2 selects the second image of the
          // list.
          item.state = INDEXTOSTATEIMAGEMASK(2);
          item.stateMask = LVIS_STATEIMAGEMASK;
        }
        SendMessageA(h, LVM_INSERTITEMA, 0, reinterpret_cast<LPARAM>(&item));
      } else {
        KXSetSubItemText(h, k, i, t);
      }
    }
  }
  // The widths set when the columns were made knew only the titles; now the rows can be measured
  // too.
  for (int i = 0; i < columns; ++i) SendMessageA(h, LVM_SETCOLUMNWIDTH, static_cast<WPARAM>(i), LVSCW_AUTOSIZE_USEHEADER);
  return 0;
}

// ---- groups -------------------------------------------------------------------------------------

int KXSoftGroupCtrl::GetSubCtrlCount() const { return Group()->GetNbStatements(LIST_CORE); }

// The index is checked here, so the helpers that go through this method share the bound. The id is
// fixed parameter 0 of the sub-control's statement.
WORD KXSoftGroupCtrl::GetSubCtrlID(int i) const {
  SOFT_CHECK(i >= 0 && i < GetSubCtrlCount(), "group %u has no sub-control %d", m_wCtrlID, i);
  return Group()->GetStatement(LIST_CORE, i)->GetFixedParam(0);
}

HWND KXSoftGroupCtrl::SubHWND(int i) const { return m_pSoftDlg->FindCtrlHWND(GetSubCtrlID(i)); }

int KXSoftGroupCtrl::SubIndexOf(WORD wItemID) const {
  for (int i = 0; i < GetSubCtrlCount(); ++i)
    if (GetSubCtrlID(i) == wItemID) return i;
  return -1;
}

HWND KXSoftGroupCtrl::GetFocusHWND() { return GetSubCtrlCount() > 0 ? SubHWND(0) : nullptr; }

// A result of 2 leaves the decision open: the notifier then asks the sub-control's own filter.
// Code 10 is accepted for the group at once.
int KXSoftGroupCtrl::IsChangeCode(WORD, int nCode, void*) { return nCode == 10 ? 1 : 2; }

void KXSoftGroupCtrl::React(KXSoftDlg*, KXStatement* pReaction) {
  SOFT_CHECK(pReaction != nullptr && pReaction->GetType() == ST_REACTION, "group %u given a statement that is no reaction",
             m_wCtrlID);
  WORD code = pReaction->GetFixedParam(1);
  // A group has no text or focus to set, so other codes are passed over without an error.
  if (code != SR_ENABLE && code != SR_DISABLE) return;
  for (int i = 0; i < GetSubCtrlCount(); ++i) EnableWindow(m_pSoftDlg->GetCtrlHWND(GetSubCtrlID(i)), code == SR_ENABLE);
}

int KXSoftGroupCtrl::Transfer(int) { SOFT_FAIL("group %u has no value to transfer", m_wCtrlID); }

// Each sub-control must be an automatic radio button, and exactly one may carry WS_GROUP, so that
// the buttons form a single run in which Windows clears the others on a click.
void KXSoftGroupRadio::CheckWinStyle() {
  int found = 0;
  for (int i = 0; i < GetSubCtrlCount(); ++i) {
    HWND h = m_pSoftDlg->GetCtrlHWND(GetSubCtrlID(i));
    SOFT_CHECK(m_pSoftDlg->WinCtrlHasStyle(h, BS_AUTORADIOBUTTON), "item %u is no radio button", GetSubCtrlID(i));
    if (m_pSoftDlg->WinCtrlHasStyle(h, WS_GROUP)) ++found;
  }
  SOFT_CHECK(found == 1, "(nFound==1)");
}

int KXSoftGroupRadio::Transfer(int nDirection) {
  KXFieldValue f = Field();
  int n = GetSubCtrlCount();
  if (nDirection == KXSoftIntrfc::FieldToCtrl) {
    int v = f.GetInt16();
    // A value past the buttons (the count: none set) shows no button.
    if (v < 0 || v >= n) return 0;
    SendMessageA(m_pSoftDlg->GetCtrlHWND(GetSubCtrlID(v)), BM_SETCHECK, 1, 0);
    Queue(GetSubCtrlID(v), SN_CLICKED);
    return 0;
  }
  // The field holds the zero-based button index, with the count standing for no choice. Of three
  // buttons, the second checked gives 1 and none checked gives 3.
  int v = n;
  for (int i = 0; i < n; ++i) {
    if (SendMessageA(m_pSoftDlg->GetCtrlHWND(GetSubCtrlID(i)), BM_GETCHECK, 0, 0) != 0) {
      v = i;
      break;
    }
  }
  f.SetInt16(static_cast<short>(v));
  return 0;
}

void KXSoftGroupEditUpDown::CheckWinStyle() {
  // The bounds are stored as unsigned words and read as signed ones: 0xFFFF becomes -1. The range
  // -1 to 100 spans 101 and passes the test below.
  short lo = static_cast<short>(m_pStatement->GetOptionalParam(0));
  short hi = static_cast<short>(m_pStatement->GetOptionalParam(1));
  SOFT_CHECK(lo != -32768 && hi != -32768, "up-down group %u: a bound of -32768", m_wCtrlID);
  SOFT_CHECK(hi >= lo && hi - lo < 32767, "up-down group %u: range %d to %d", m_wCtrlID, lo, hi);
  HWND ud = m_pSoftDlg->GetCtrlHWND(GetSubCtrlID(0));
  SOFT_CHECK(m_pSoftDlg->WinCtrlHasStyle(ud, UDS_SETBUDDYINT) && m_pSoftDlg->WinCtrlHasStyle(ud, UDS_AUTOBUDDY),
             "up-down %u lacks its buddy styles", GetSubCtrlID(0));
  // Sub-control 0 is the up-down and sub-control 1 its edit. UDS_AUTOBUDDY takes the preceding
  // window in z-order as buddy, so that window must be the edit.
  HWND prev = GetWindow(ud, GW_HWNDPREV);
  SOFT_CHECK(prev != nullptr && CompareClassName(prev, "edit") == 0, "up-down %u follows no edit", GetSubCtrlID(0));
  // UDM_SETRANGE wants the upper bound in the low word and the lower bound in the high word;
  // Transfer unpacks them in the same order.
  SendMessageA(ud, UDM_SETRANGE, 0, MAKELPARAM(static_cast<WORD>(hi), static_cast<WORD>(lo)));
}

int KXSoftGroupEditUpDown::Transfer(int nDirection) {
  KXFieldValue f = Field();
  HWND ud = m_pSoftDlg->GetCtrlHWND(GetSubCtrlID(0));
  if (nDirection == KXSoftIntrfc::FieldToCtrl) {
    long v = f.GetInt32();
    LRESULT range = SendMessageA(ud, UDM_GETRANGE, 0, 0);
    short hi = static_cast<short>(LOWORD(range));
    short lo = static_cast<short>(HIWORD(range));
    short sv = static_cast<short>(v);
    if (sv < lo) sv = lo;
    if (sv > hi) sv = hi;
    // A value moved to a bound is written back, so that field and window agree: with a range of 1
    // to 10, a field of 25 becomes 10.
    if (sv != v) f.SetInt32(sv);
    SendMessageA(ud, UDM_SETPOS, 0, MAKELPARAM(static_cast<WORD>(sv), 0));
    Queue(GetSubCtrlID(1), SN_CHANGED);
    return 0;
  }
  HWND buddy = reinterpret_cast<HWND>(SendMessageA(ud, UDM_GETBUDDY, 0, 0));
  // The value is taken from the edit's text, not from the up-down position; without a buddy the
  // field becomes 0.
  f.SetInt32(buddy != nullptr ? KXTextToLong(KXWindowText(buddy)) : 0);
  return 0;
}
