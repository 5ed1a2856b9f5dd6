/*
 * Runs a drop-down list of voice or fax items together with a button and an id display. FillList
 * puts up to three special entries first and the sorted records after them, so a combo position
 * minus m_nSpecial is a position in SortedList. Transfer turns the bound field into a selection or
 * back, and queues a change that OnNotifyBefore uses to update the button and the id display. The
 * list must therefore be filled before a transfer, and RunButton's dialogs save their results
 * through WriteBack.
 */
#include <softdlg/softctrl.h>

#include <win/controls.h>

#include <cstdlib>

#include "ctlutil.h"
#include "itemflows.h"
#include "report.h"

namespace {
void AddString(HWND h, const char* s) { SendMessageA(h, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(s)); }
}  // namespace

KXSoftGroupVoiceFaxPicker::KXSoftGroupVoiceFaxPicker(WORD wCtrlID, KXSoftDlg* pDlg, KXStatement* pStatement)
    : KXSoftGroupCtrl(wCtrlID, pDlg, pStatement) {}

BOOL KXSoftGroupVoiceFaxPicker::IsVoice() const {
  WORD s = m_pStatement->GetStyle();
  // Both bits of the mask must be set, so the result is compared with the mask: a style of 0x8002
  // gives 0x8000 here, which is nonzero but no match.
  if ((s & 0x8001) == 0x8001) return TRUE;
  SOFT_CHECK((s & 0x8002) == 0x8002, "item picker %u is neither for voice nor for fax items", m_wCtrlID);
  return FALSE;
}

std::unique_ptr<KXSortRecArray> KXSoftGroupVoiceFaxPicker::SortedList() {
  KXFieldValue set;
  KXApp()->GetRecordSet(ListSource(), set);
  // An accessor bound to no record must not be asked for its array, because KXFieldValue::Field
  // checks for a record. Such a set counts as an empty list.
  KXRecArray* view = set.GetSoftRec() != nullptr ? set.GetRecArray() : nullptr;
  auto list = std::make_unique<KXSortRecArray>(view != nullptr ? *view : KXRecArray());
  list->Sort(NameField(), 1);
  return list;
}

void KXSoftGroupVoiceFaxPicker::FillList() {
  std::unique_ptr<KXSortRecArray> list = SortedList();
  HWND combo = ComboHWND();
  SendMessageA(combo, CB_RESETCONTENT, 0, 0);
  // The count restarts with the emptied list. The other methods use it to tell special entries
  // from records.
  m_nSpecial = 0;
  WORD s = m_pStatement->GetStyle();
  if ((s & 0x8004) == 0x8004) {
    AddString(combo, "<none>");
    ++m_nSpecial;
  }
  if ((s & 0x8008) == 0x8008) {
    SOFT_CHECK(IsVoice(), "a fax item picker has no default system prompt");
    AddString(combo, "<default system prompt>");
    ++m_nSpecial;
  }
  // This entry is added last of the special ones, so when present it sits at m_nSpecial - 1, where
  // the other methods look for it.
  if ((s & 0x8010) == 0x8010) {
    AddString(combo, IsVoice() ? "<new voice item>" : "<new fax item>");
    ++m_nSpecial;
  }
  for (int k = 0; k < list->GetSize(); ++k) AddString(combo, KXFieldValue(NameField(), list->PeekSorted(k)).GetText());
}

void KXSoftGroupVoiceFaxPicker::CheckCombo() {
  HWND combo = ComboHWND();
  SOFT_CHECK(combo != nullptr, "item picker %u has no list", m_wCtrlID);
  // A list that sorts itself would move the entries away from the positions FillList gave them.
  SOFT_CHECK(!m_pSoftDlg->WinCtrlHasStyle(combo, CBS_SORT), "the list of item picker %u sorts itself", m_wCtrlID);
  SOFT_CHECK(m_pSoftDlg->WinCtrlHasStyle(combo, CBS_DROPDOWNLIST), "the list of item picker %u is no drop-down list",
             m_wCtrlID);
}

void KXSoftGroupVoiceFaxPicker::CheckWinStyle() {
  CheckCombo();
  if (m_bListFilled) return;
  FillList();
  m_bListFilled = TRUE;
}

void KXSoftGroupVoiceFaxPicker::Refresh() {
  CheckCombo();
  FillList();
  // CB_RESETCONTENT dropped the selection, so it is set again from the field.
  Transfer(KXSoftIntrfc::FieldToCtrl);
}

int KXSoftGroupVoiceFaxPicker::IsChangeCode(WORD wItemID, int nCode, void* pHeader) {
  if (wItemID == GetComboID() && nCode == 1) return 1;
  return KXSoftGroupCtrl::IsChangeCode(wItemID, nCode, pHeader);
}

int KXSoftGroupVoiceFaxPicker::Transfer(int nDirection) {
  HWND combo = ComboHWND();
  KXFieldValue f = Field();
  WORD style = m_pStatement->GetStyle();
  BOOL hasNone = (style & 0x8004) == 0x8004, hasDefault = (style & 0x8008) == 0x8008;
  if (nDirection == KXSoftIntrfc::FieldToCtrl) {
    std::unique_ptr<KXSortRecArray> list = SortedList();
    short v = f.GetInt16();
    // Values 1 to 3000 are looked up as item ids. Of the rest, 0 means position 0 and 5000 means
    // position 1.
    BOOL special = v < 1 || v > 3000;
    int p = v == 5000 ? 1 : v;
    if (special) {
      if (hasNone || hasDefault) {
        if (hasDefault && !hasNone && p == 1) p = 0;
        // A value the entries cannot show selects nothing.
        if (p >= m_nSpecial) p = -1;
      } else {
        SOFT_CHECK((style & 0x8010) == 0x8010, "item picker %u has no entry for value %d", m_wCtrlID, v);
        p = 0;
      }
      SendMessageA(combo, CB_SETCURSEL, static_cast<WPARAM>(p), 0);
      if (p < 0) SetWindowTextA(combo, "");
    } else {
      int k = -1;
      for (int i = 0; i < list->GetSize(); ++i)
        if (KXFieldValue(IdField(), list->PeekSorted(i)).GetInt16() == v) {
          k = i;
          break;
        }
      if (k < 0) {
        // An id the list lacks: nothing is selected.
        SendMessageA(combo, CB_SETCURSEL, static_cast<WPARAM>(-1), 0);
      } else {
        // With two special entries and the id found at sorted position 3, the combo selects
        // position 5.
        SendMessageA(combo, CB_SETCURSEL, static_cast<WPARAM>(m_nSpecial + k), 0);
        SetWindowTextA(IdDisplayHWND(), KXFieldValue(IdField(), list->PeekSorted(k)).GetText());
      }
    }
    // CB_SETCURSEL causes no change notice by itself, so one is queued to bring the button and the
    // id display in line.
    Queue(GetComboID(), SN_CHANGED);
    return 0;
  }
  int p = static_cast<int>(SendMessageA(combo, CB_GETCURSEL, 0, 0));
  if (p < m_nSpecial) {
    // Reverses the shift made above: a default prompt at position 0 counts as 1 and is stored as
    // 5000.
    if (hasDefault && !hasNone && p == 0) p = 1;
    f.SetInt16(static_cast<short>(p == 1 ? 5000 : p));
  } else {
    // A record's id is read from the id display, not from the list, so OnNotifyBefore must have
    // handled the latest selection first. Text without a leading number, or with a leading minus,
    // gives 0.
    CString t = KXWindowText(IdDisplayHWND());
    char* end = nullptr;
    unsigned long n = std::strtoul(t, &end, 10);
    if (end == static_cast<const char*>(t) || t.IsEmpty() || t[0] == '-') n = 0;
    f.SetInt16(static_cast<short>(n));
  }
  return 0;
}

void KXSoftGroupVoiceFaxPicker::OnNotifyBefore(KXNotification* pNotif) {
  if (pNotif->id == GetButtonID() && pNotif->code == SN_CLICKED) {
    RunButton();
    return;
  }
  if (pNotif->id != GetComboID() || pNotif->code != SN_CHANGED) return;
  int p = static_cast<int>(SendMessageA(ComboHWND(), CB_GETCURSEL, 0, 0));
  // This test has to come before the one for m_nSpecial - 1, which is also -1 when there are no
  // special entries.
  if (p < 0) {
    // Nothing chosen (a stored id the list lacks): nothing to edit.
    EnableWindow(ButtonHWND(), FALSE);
    SetWindowTextA(IdDisplayHWND(), "");
    return;
  }
  BOOL enable = TRUE;
  if (p == m_nSpecial - 1) {
    SetWindowTextA(ButtonHWND(), "&New...");
  } else {
    SetWindowTextA(ButtonHWND(), "&Edit...");
    enable = p >= m_nSpecial;
  }
  // A picker its dialog has disabled keeps its button disabled too.
  if (!IsWindowEnabled(ComboHWND())) enable = FALSE;
  EnableWindow(ButtonHWND(), enable);
  Queue(GetButtonID(), enable ? SN_BTNENABLED : SN_BTNDISABLED);
  Queue(GetButtonID(), SN_CHANGED);
  if (p < m_nSpecial) {
    SetWindowTextA(IdDisplayHWND(), "");
  } else {
    std::unique_ptr<KXSortRecArray> list = SortedList();
    int k = p - m_nSpecial;
    // The list is read afresh and may be shorter than the one in the combo; a position past its
    // end shows an empty id.
    SetWindowTextA(IdDisplayHWND(), k < list->GetSize() ? KXFieldValue(IdField(), list->PeekSorted(k)).GetText() : CString());
  }
  Queue(GetIdDisplayID(), SN_CHANGED);
}

BOOL KXSoftGroupVoiceFaxPicker::ValidateInput(BOOL bQuiet) {
  HWND combo = ComboHWND();
  if (combo == nullptr || !IsWindowEnabled(combo)) return TRUE;
  int p = static_cast<int>(SendMessageA(combo, CB_GETCURSEL, 0, 0));
  // Input is refused only while the entry for a new item is still selected, since it names no
  // stored item. The test for zero special entries keeps an empty selection of -1 from matching
  // m_nSpecial - 1.
  if (m_nSpecial == 0 || p != m_nSpecial - 1 || (m_pStatement->GetStyle() & 0x8010) != 0x8010) return TRUE;
  if (!bQuiet) KXSoftReport(IsVoice() ? 8086 : 8087, {});
  return FALSE;
}

void KXSoftGroupVoiceFaxPicker::React(KXSoftDlg* pDlg, KXStatement* pReaction) {
  KXSoftGroupCtrl::React(pDlg, pReaction);
  WORD code = pReaction->GetFixedParam(1);
  if (code != SR_ENABLE && code != SR_DISABLE) return;
  int p = static_cast<int>(SendMessageA(ComboHWND(), CB_GETCURSEL, 0, 0));
  // Enabling the picker turns its button on only for the last special entry or a record, the same
  // positions OnNotifyBefore accepts.
  BOOL enable = code == SR_ENABLE && p >= 0 && (p == m_nSpecial - 1 || p >= m_nSpecial);
  EnableWindow(ButtonHWND(), enable);
}

void KXSoftGroupVoiceFaxPicker::RunButton() {
  int p = static_cast<int>(SendMessageA(ComboHWND(), CB_GETCURSEL, 0, 0));
  SOFT_CHECK(p >= 0, "the button of item picker %u pressed without a choice", m_wCtrlID);
  if (p == m_nSpecial - 1) {
    CreateItem();
  } else {
    std::unique_ptr<KXSortRecArray> list = SortedList();
    SOFT_CHECK(p - m_nSpecial >= 0 && p - m_nSpecial < list->GetSize(), "item picker %u: no item at %d", m_wCtrlID, p);
    EditItem(*list, p - m_nSpecial);
  }
  m_pSoftDlg->RefreshControls();
}

void KXSoftGroupVoiceFaxPicker::WriteBack(KXRecArray& list) {
  KXFieldValue set;
  KXApp()->GetRecordSet(ListSource(), set);
  // SetRecArray also marks the field as changed; KXSoftRec::StoreChangedFields passes over fields
  // without that mark.
  set.SetRecArray(list);
  if (KXSoftRec* app = KXApp()->GetCurrentUserApp()) app->Commit();
}

// The new record is written back to the list before the second dialog runs. If that dialog returns
// zero, the item stays in the list and the field keeps its value; if the first one does, the field
// becomes 0 and the list is untouched.
void KXSoftGroupVoiceFaxPicker::CreateItem() {
  BOOL voice = IsVoice();
  std::unique_ptr<KXSoftRec> item(voice ? KXApp()->NewVoiceItem() : KXApp()->NewFaxItem());
  SOFT_CHECK(item != nullptr, "no new item record");
  if (!KXRunNewItemDialog(voice, item.get(), voice ? 8047 : 8049)) {
    Field().SetInt16(0);
    return;
  }
  KXFieldValue set;
  KXApp()->GetRecordSet(ListSource(), set);
  KXRecArray* view = set.GetRecArray();
  KXRecArray list(view != nullptr ? *view : KXRecArray());
  list.Add(*item);
  WriteBack(list);
  if (KXRunRecordItemDialog(voice, item.get())) Field().SetInt16(KXFieldValue(IdField(), item.get()).GetInt16());
}

void KXSoftGroupVoiceFaxPicker::EditItem(KXSortRecArray& list, int nSortedPos) {
  if (KXRunEditItemDialog(IsVoice(), list.GetAt(nSortedPos), NameField())) WriteBack(list);
}
