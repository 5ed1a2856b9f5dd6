// Soft controls: the behaviour of the dialog items that take part in a soft
// dialog, plain controls and groups of items.
#pragma once
#include <softdlg/softdlg.h>

// Control kinds (fixed word 1 of a control statement).
enum : WORD {
  SK_BITMAPBUTTON = 0x4001,
  SK_LISTVIEW = 0x4003,
  SK_EDIT = 0x4004,
  SK_COMBOBOX = 0x4006,
  SK_GROUP = 0x4071,
  SK_RADIO = 0x4072,
  SK_VOICEFAXPICKER = 0x4076,
  // In definition text 1000:4077/8001{101,103} is control 1000 of this kind, with style word 8001
  // and the sub-controls 101 and 103.
  SK_VOICEFAXEDITOR = 0x4077,
  SK_EDITUPDOWN = 0x4078,
  SK_APPLFILECOMBO = 0x4079,
};

// 0 when the window's class is that name, ignoring case.
int CompareClassName(HWND hWnd, const char* pszName);

// Base of the soft controls, which the dialog owns in a map by control id. The default hooks
// accept input and do nothing else, so a subclass overrides only the steps it needs.
class KXSoftCtrl : public KXObject {
 public:
  // The statement and the dialog are kept as bare pointers and not deleted here; both must outlive
  // the control.
  KXSoftCtrl(WORD wCtrlID, KXSoftDlg* pDlg, KXStatement* pStatement);
  ~KXSoftCtrl() override = default;

  // 1 passes the notification, 0 drops it, 2 leaves it to the item's own
  // control (groups).
  virtual int IsChangeCode(WORD wItemID, int nCode, void* pHeader);
  virtual void OnNotifyBefore(KXNotification* pNotif) {}
  virtual void OnNotifyAfter(KXNotification* pNotif) {}
  virtual BOOL ValidateInput(BOOL bQuiet) { return TRUE; }
  virtual void React(KXSoftDlg* pDlg, KXStatement* pReaction);
  // The direction is KXSoftIntrfc::FieldToCtrl (1) or CtrlToField (2).
  virtual int Transfer(int nDirection);
  // Like Refresh, it has the void, parameterless shape that KXSoftDlg::ForEachControl takes; a
  // changed signature would no longer fit there.
  virtual void CheckWinStyle() {}
  virtual void Refresh() {}
  // The window that gets the focus when the input is refused.
  virtual HWND GetFocusHWND();

  WORD GetCtrlID() const { return m_wCtrlID; }
  HWND GetHWND() const;
  WORD GetFieldID();
  BOOL HasDataLink() { return GetFieldID() != 0; }
  KXDataLinkStatement* GetDataLinkStatement() const;
  int UpdateField();
  KXStatement* GetStatement() const { return m_pStatement; }
  KXSoftDlg* GetSoftDlg() const { return m_pSoftDlg; }

 protected:
  // Builds a new KXFieldValue at each call. Without a data link the field id passed is 0, so test
  // HasDataLink first.
  KXFieldValue Field() { return KXFieldValue(GetFieldID(), m_pSoftDlg->GetRecord()); }
  // The notification goes into the dialog's queue instead of being handled in place, so its
  // reactions have not run when this returns.
  void Queue(WORD wItemID, WORD wCode) { m_pSoftDlg->Post(wItemID, wCode); }
  KXStatement* m_pStatement;
  KXSoftDlg* m_pSoftDlg;
  WORD m_wCtrlID;
  WORD m_wFieldID = 0;
  // Tells a field id not yet looked up from one known to be 0, which is also the answer for a
  // control without a data link.
  BOOL m_bFieldKnown = FALSE;
};

class KXSoftPlainCtrl : public KXSoftCtrl {
 public:
  using KXSoftCtrl::KXSoftCtrl;
  int IsChangeCode(WORD wItemID, int nCode, void* pHeader) override;
  void React(KXSoftDlg* pDlg, KXStatement* pReaction) override;
  int Transfer(int nDirection) override;
  BOOL ValidateInput(BOOL bQuiet) override;

 protected:
  // CompareClassName gives 0 for a match, as strcmp does, hence the comparison with 0.
  BOOL IsClass(const char* pszName) const { return CompareClassName(GetHWND(), pszName) == 0; }
};

// Changes only the style check and the transfer; notifications, reactions and validation stay
// those of the plain control.
class KXSoftEdit : public KXSoftPlainCtrl {
 public:
  using KXSoftPlainCtrl::KXSoftPlainCtrl;
  void CheckWinStyle() override;
  int Transfer(int nDirection) override;
};

class KXSoftBitmapButton : public KXSoftPlainCtrl {
 public:
  using KXSoftPlainCtrl::KXSoftPlainCtrl;
  void CheckWinStyle() override;
  int Transfer(int nDirection) override;
  int IsChangeCode(WORD wItemID, int nCode, void* pHeader) override;
};

class KXSoftComboBox : public KXSoftPlainCtrl {
 public:
  using KXSoftPlainCtrl::KXSoftPlainCtrl;
  void CheckWinStyle() override;
  int Transfer(int nDirection) override;
  int IsChangeCode(WORD wItemID, int nCode, void* pHeader) override;
  void React(KXSoftDlg* pDlg, KXStatement* pReaction) override;
  // The list source is the statement's first optional parameter, not the linked field.
  WORD GetRecordSetID() const { return m_pStatement->GetOptionalParam(0); }

 private:
  // The list source's records, read once.
  KXRecArray& List();
  std::unique_ptr<KXRecArray> m_pList;
  BOOL m_bListFilled = FALSE;
};

class KXSoftListView : public KXSoftPlainCtrl {
 public:
  using KXSoftPlainCtrl::KXSoftPlainCtrl;
  void CheckWinStyle() override;
  int Transfer(int nDirection) override;
  // Drops every notification of the list view, whatever its item or code.
  int IsChangeCode(WORD, int, void*) override { return 0; }

 private:
  KXDataLinkStatement* Columns() const;
  std::unique_ptr<KXRecArray> m_pRows;  // the records the rows refer to
  BOOL m_bColumnsMade = FALSE;
};

// One soft control standing for several dialog items. Sub-controls are addressed by their position
// from 0, so the order in which a definition lists them decides which role each item plays.
class KXSoftGroupCtrl : public KXSoftCtrl {
 public:
  using KXSoftCtrl::KXSoftCtrl;
  int IsChangeCode(WORD wItemID, int nCode, void* pHeader) override;
  void React(KXSoftDlg* pDlg, KXStatement* pReaction) override;
  int Transfer(int nDirection) override;
  HWND GetFocusHWND() override;

  int GetSubCtrlCount() const;
  WORD GetSubCtrlID(int i) const;
  // The window of sub-control i; null when the dialog lacks the item.
  HWND SubHWND(int i) const;
  int SubIndexOf(WORD wItemID) const;

 protected:
  // The cast is unchecked: a group must be constructed with a KXMultiLineStatement, as any other
  // statement type would be undefined behaviour here.
  KXMultiLineStatement* Group() const { return static_cast<KXMultiLineStatement*>(m_pStatement); }
};

class KXSoftGroupRadio : public KXSoftGroupCtrl {
 public:
  using KXSoftGroupCtrl::KXSoftGroupCtrl;
  void CheckWinStyle() override;
  int Transfer(int nDirection) override;
};

class KXSoftGroupEditUpDown : public KXSoftGroupCtrl {
 public:
  using KXSoftGroupCtrl::KXSoftGroupCtrl;
  void CheckWinStyle() override;
  int Transfer(int nDirection) override;
};

// Expects the sub-controls in the order combo box, id display, button. With {101,102,103} the
// combo is 101, the display 102 and the button 103.
class KXSoftGroupVoiceFaxPicker : public KXSoftGroupCtrl {
 public:
  KXSoftGroupVoiceFaxPicker(WORD wCtrlID, KXSoftDlg* pDlg, KXStatement* pStatement);
  int IsChangeCode(WORD wItemID, int nCode, void* pHeader) override;
  void OnNotifyBefore(KXNotification* pNotif) override;
  BOOL ValidateInput(BOOL bQuiet) override;
  void React(KXSoftDlg* pDlg, KXStatement* pReaction) override;
  int Transfer(int nDirection) override;
  void CheckWinStyle() override;
  void Refresh() override;
  // Of the group's three windows the combo box is the one that takes the input, so refused input
  // leads back to it.
  HWND GetFocusHWND() override { return ComboHWND(); }

  void FillList();
  WORD GetComboID() const { return GetSubCtrlID(0); }
  WORD GetIdDisplayID() const { return GetSubCtrlID(1); }
  WORD GetButtonID() const { return GetSubCtrlID(2); }
  HWND ComboHWND() const { return SubHWND(0); }
  HWND IdDisplayHWND() const { return SubHWND(1); }
  HWND ButtonHWND() const { return SubHWND(2); }
  short GetSpecialCount() const { return m_nSpecial; }
  BOOL IsVoice() const;

 private:
  void CheckCombo();
  // The application's item list sorted by name.
  std::unique_ptr<KXSortRecArray> SortedList();
  // This and the next two methods ask IsVoice at each call, so they agree on the item type: voice
  // gives fields 25300 and 25301 with list 2302, fax gives 25320 and 25321 with list 2303.
  WORD NameField() const { return IsVoice() ? 25300 : 25320; }
  WORD IdField() const { return IsVoice() ? 25301 : 25321; }
  WORD ListSource() const { return IsVoice() ? 2302 : 2303; }
  void RunButton();
  void CreateItem();
  // The position counts in the list sorted by name, so it must not be used as an index into the
  // application's own order.
  void EditItem(KXSortRecArray& list, int nSortedPos);
  void WriteBack(KXRecArray& list);
  short m_nSpecial = 0;
  BOOL m_bListFilled = FALSE;
};

// Uses sub-control 0 as the file list, 1 as the file name, 3 as the application id and 5 as the
// volume id. Reordering the items in a definition would change these roles.
class KXSoftGroupApplFileCombo : public KXSoftGroupCtrl {
 public:
  using KXSoftGroupCtrl::KXSoftGroupCtrl;
  int IsChangeCode(WORD wItemID, int nCode, void* pHeader) override;
  void OnNotifyBefore(KXNotification* pNotif) override;
  void OnNotifyAfter(KXNotification* pNotif) override;
  int Transfer(int nDirection) override;
  void CheckWinStyle() override;

  void FillFileList(int nFirst);
  void ShowApplication(KXSoftRec* pRec);
  void FillVolumeList();
  void HideFileName();
  void HideApplID();
  void HideVolumeID();
  WORD GetColumnField(int nColumn) const;
  WORD GetFileListCtrlID() const { return GetSubCtrlID(0); }
  // Once hidden, the item is reported as 0, so a comparison with a real item id no longer matches.
  // The two methods below follow the same rule.
  WORD GetFileNameCtrlID() const { return m_bNameShown ? GetSubCtrlID(1) : 0; }
  WORD GetApplIDCtrlID() const { return m_bIdShown ? GetSubCtrlID(3) : 0; }
  WORD GetVolumeIDCtrlID() const { return m_bVolumeShown ? GetSubCtrlID(5) : 0; }
  WORD GetListSourceID() const { return m_pStatement->GetOptionalParam(0); }

 private:
  HWND ListHWND() const { return SubHWND(0); }
  KXRecArray& Source();
  // The flag comes by reference, so that one routine can serve the name, id and volume items, each
  // with its own flag.
  void Hide(int nEdit, BOOL& bShown);
  void SetItemText(int nSub, const char* pszText);
  BOOL m_bSetUp = FALSE;
  BOOL m_bNameShown = TRUE;
  BOOL m_bIdShown = TRUE;
  BOOL m_bVolumeShown = TRUE;
  // A member and not a local, because a list view reads display text through a pointer after the
  // notification handler has returned.
  CString m_DisplayText;
  int m_nSortColumn = 0;
  int m_nAscending = 0;
  // Must stay in place while rows refer to it; replacing it first would leave them pointing at
  // freed records.
  std::unique_ptr<KXRecArray> m_pSource;  // the records the rows refer to
};

class KXSoftGroupVoiceFaxEditor : public KXSoftGroupCtrl {
 public:
  using KXSoftGroupCtrl::KXSoftGroupCtrl;
  int IsChangeCode(WORD wItemID, int nCode, void* pHeader) override;
  void OnNotifyBefore(KXNotification* pNotif) override;
  // Moves nothing in either direction: this group works on the application's item lists through
  // its buttons, not on a linked field.
  int Transfer(int) override { return 0; }
  void CheckWinStyle() override;

  void FillItemList();
  WORD GetColumnField(int nColumn) const;
  BOOL IsVoice() const;
  // Field 25251 for voice items, 25252 for fax items.
  WORD ListField() const { return IsVoice() ? 25251 : 25252; }

 private:
  HWND ListHWND() const { return SubHWND(0); }
  // n is a sub-control position, not a button count: 0 is the list, so the first button is 1.
  HWND ButtonHWND(int n) const { return SubHWND(n); }
  void Sort();
  void EnableButton(int nSub, BOOL bEnable);
  // The result holds bare pointers, so do not keep it across a refill of the list.
  std::vector<KXSoftRec*> Selected();
  void Add();
  void Edit();
  void Delete();
  void Copy();
  BOOL Paste();
  void CommitApp();
  CString m_DisplayText;
  int m_nSortColumn = 0;
  // Starts at 1, while the member of the same name in KXSoftGroupApplFileCombo starts at 0.
  int m_nAscending = 1;
  BOOL m_bSetUp = FALSE;
  std::unique_ptr<KXRecArray> m_pRows;  // the records the rows refer to
};
