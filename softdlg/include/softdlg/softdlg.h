// Soft dialogs at run time: the dialog over one record, its notifications
// and reactions, the windows that host it (a modal dialog or a property
// page) and the soft property sheet.
#pragma once
#include <deque>
#include <map>
#include <memory>
#include <vector>

#include <softdlg/softrec.h>

class KXSoftCtrl;
class KXPropPage;
class TWindow;

// Notification codes.
enum : WORD {
  SN_INIT = 1025,
  SN_BTNENABLED = 1026,
  SN_BTNDISABLED = 1027,
  SN_CLICKED = 1028,
  SN_CHECKED = 1029,
  SN_UNCHECKED = 1030,
  SN_LVSTATE = 1031,
  SN_LVDISPINFO = 1032,
  SN_LVCOLUMN = 1033,
  SN_DBLCLK = 1034,
  SN_SETFOCUS = 1035,
  SN_KILLFOCUS = 1036,
  SN_CHANGED = 1037,
  SN_MOREFILES = 1038,
};

// Reaction codes.
enum : WORD {
  SR_ENABLE = 1125,
  SR_DISABLE = 1126,
  SR_SETTEXT = 1127,
  SR_SETFOCUS = 1129,
  SR_COPYSEL = 1130,
};

// The application message that reaches a dialog while a view is attached,
// and the item its notification is given.
constexpr UINT KX_WM_MOREFILES = 11025;
constexpr WORD KX_FILELIST_ITEM = 2008;

class KXNotification : public KXObject {
 public:
  KXNotification() = default;
  // Codes 1024 to 1038 only.
  KXNotification(WORD wID, WORD wCode, void* pData = nullptr);
  BOOL operator==(const KXNotification& o) const { return id == o.id && code == o.code && data == o.data; }
  WORD id = 0;
  WORD code = 0;
  void* data = nullptr;
};

class KXSoftIntrfc : public KXSoftObj {
 public:
  enum { FieldToCtrl = 1, CtrlToField = 2 };
};

class KXSoftDlg : public KXSoftIntrfc {
 public:
  KXSoftDlg(WORD wSoftDlgID, KXSoftRec* pRec, WORD wHelpID);
  ~KXSoftDlg() override;
  KXSoftDlg(const KXSoftDlg&) = delete;
  KXSoftDlg& operator=(const KXSoftDlg&) = delete;

  // Mode 1 (modal) only; IDOK or IDCANCEL.
  int DoModal(int nMode = 1);
  WORD GetID() const { return m_wID; }
  WORD GetTemplateID() const;
  WORD GetHelpID() const { return m_wHelpID; }
  void ShowHelp();
  HWND GetHWND() const;
  HWND GetCtrlHWND(WORD wItemID) const;
  // The item's window, null when the dialog has no such item.
  HWND FindCtrlHWND(WORD wItemID) const;
  BOOL WinCtrlHasStyle(WORD wItemID, long lStyle) const;
  BOOL WinCtrlHasStyle(HWND hWnd, long lStyle) const;
  void AttachPage(KXPropPage* pPage);
  void AttachWindow(TWindow* pWindow, BOOL bPageOwned);
  BOOL HasWindow() const;

  KXSoftCtrl* GetSoftCtrl(WORD wCtrlID);
  KXSoftCtrl* GetGroupCtrl(WORD wCtrlID);
  WORD GetLinkedFieldID(WORD wCtrlID) const;
  KXDataLinkStatement* FindDataLink(WORD wCtrlID) const;

  void PostNotification(KXNotification* pNotif);
  // Queues a new notification for the item.
  void Post(WORD wID, WORD wCode, void* pData = nullptr);
  void ProcessNotifications();
  void React(KXNotification* pNotif);
  int Transfer(int nDirection);
  int CheckControlStyles();
  int RefreshControls();
  // Every bound control's input in order; the first that fails gets the
  // focus.
  BOOL Validate(BOOL bQuiet);
  void ReadRecordSetCell(WORD wCtrlID, int nType, short* pValue);
  void WriteRecordSetCell(WORD wCtrlID, int nType, short* pValue);
  // IDOK: validate and commit (0 keeps the dialog open); IDCANCEL: discard.
  int Close(int nButtonID);

  KXSoftRec* GetRecord() const { return m_pRec; }
  KXSoftDlgDef* GetDef() const { return m_pSoftDlgDef; }
  BOOL IsInitialised() const { return m_bInitialised; }
  TWindow* GetWindow() const { return m_pDialog; }

 private:
  // Runs the work on every control the definition lists, in order; their
  // count.
  int ForEachControl(void (KXSoftCtrl::*pWork)());
  KXStatement* CellStatement(WORD wCtrlID, KXRecArray& records, int& nRecord, WORD& wCellField);
  // Deletes the listed notifications that no running pump holds.
  void EmptyNotifArray();

  std::deque<KXNotification*> m_Queue;
  std::vector<KXNotification*> m_NotifArray;
  std::vector<KXNotification*> m_Active;  // held by the pumps running, outermost first
  std::map<WORD, std::unique_ptr<KXSoftCtrl>> m_Controls;
  WORD m_wID;
  WORD m_wHelpID;
  BOOL m_bInitialised = FALSE;
  BOOL m_bTransferred = FALSE;
  KXSoftDlgDef* m_pSoftDlgDef = nullptr;
  KXSoftRec* m_pRec;
  BOOL m_bPageOwned = FALSE;
  TWindow* m_pDialog = nullptr;
};

// Turns the messages of a hosting window into notifications of its dialog.
class KXNotifier : public KXObject {
 public:
  explicit KXNotifier(KXSoftDlg* pDlg) : m_pDlg(pDlg) {}
  void OnWindowMessage(UINT msg, WPARAM wp, LPARAM lp);
  int Notify(int nEvent, WORD wItemID, void* pData);
  BOOL Accept(int nEvent, WORD wItemID, void* pData);
  void Translate(int nEvent, KXNotification* pNotif, void* pData);
  BOOL IsBusy() const { return m_bBusy; }
  BOOL IsActive() const { return m_bActive; }

 private:
  KXSoftDlg* m_pDlg;
  BOOL m_bBusy = FALSE;
  BOOL m_bActive = FALSE;
};

class KXSoftPropSheet : public KXSoftObj {
 public:
  KXSoftPropSheet(WORD wSheetID, KXSoftRec* pRec);
  ~KXSoftPropSheet() override;
  KXSoftPropSheet(const KXSoftPropSheet&) = delete;
  KXSoftPropSheet& operator=(const KXSoftPropSheet&) = delete;
  // Runs the sheet modally; its end code (1 OK, 0 Cancel).
  int Run(int nMode = 0);
  BOOL Close(int nButtonID);
  int GetPageCount() const { return static_cast<int>(m_SoftDlgs.size()); }
  KXSoftDlg* GetSoftDlg(int i) const { return m_SoftDlgs.at(static_cast<size_t>(i)); }

 private:
  std::vector<KXSoftDlg*> m_SoftDlgs;
  class KXPropSheet* m_pSheet = nullptr;
  KXSoftRec* m_pRec;
  KXSoftPropSheetDef* m_pSoftPropSheetDef = nullptr;
};

// What a host's RunSoftDlg and RunPropertySheet do: the record's dialog or
// sheet, run modally.
int KXRunSoftDialog(WORD wSoftDlgID, KXSoftRec* pRec, WORD wHelpID);
int KXRunSoftPropSheet(WORD wSheetID, KXSoftRec* pRec);

// Reports an error of the soft objects that reached a window's message
// handling, instead of letting it leave the message loop.
void KXReportSoftError(const KXException& e);
