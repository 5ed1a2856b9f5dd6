/*
 * Runs soft dialogs and property sheets over one record. Window messages reach a KXNotifier, which
 * filters them, translates them and posts them to its KXSoftDlg; the dialog works through its
 * queue, updates the field and runs the reactions that its definition lists. Nothing counts until
 * SN_INIT, which checks the styles and loads the linked controls. OK validates and commits the
 * record, while Cancel discards its field values. The pages of a sheet share one record, so the
 * sheet does this once for all of them.
 */
#include <softdlg/softctrl.h>

#include <kx/fault.h>
#include <owl/dialog.h>
#include <owl/propsht.h>

#include <algorithm>
#include <strings.h>
#include <win/commctrl.h>

#include "itemflows.h"
#include "report.h"

// ---- notifications ---------------------------------------------------------------------------

KXNotification::KXNotification(WORD wID, WORD wCode, void* pData) : id(wID), code(wCode), data(pData) {
  // This constructor accepts only the codes 1024 to 1038; the notifier uses the default
  // constructor and fills in the code afterwards.
  SOFT_CHECK(wCode >= 1024 && wCode <= 1038, "notification code %u", wCode);
}

void KXReportSoftError(const KXException& e) {
  CString text;
  e.GetErrorMessage(text);
  KXSoftReport(8072, {text});
}

// ---- the windows that host a soft dialog ---------------------------------------------------------

namespace {


TModule* DefModule() {
  // The module object is made at the first call and then shared by the dialogs, sheets and pages
  // that are built on it.
  static TModule module("softdlg", KXSoftObj::GetResourceInstance());
  return &module;
}

// Runs one message through the notifier; an error of the soft objects is
// reported and goes no further.
void Feed(KXNotifier& n, UINT msg, WPARAM wp, LPARAM lp) {
  try {
    n.OnWindowMessage(msg, wp, lp);
  } catch (const KXException& e) {
    KXReportSoftError(e);
  }
}

}  // namespace

// Hosts a soft dialog in a window of its own. OK and Cancel go to KXSoftDlg::Close before the base
// class sees them; other messages go to the base class first and to the notifier after that.
class KXDialog : public TDialog {
 public:
  KXDialog(TWindow* parent, WORD wTemplateID, KXSoftDlg* pDlg)
      : TDialog(parent, MAKEINTRESOURCEA(wTemplateID), DefModule()), m_Notifier(pDlg), m_pDlg(pDlg) {}

  void SetupWindow() override {
    TDialog::SetupWindow();
    RECT desk{};
    ::GetWindowRect(GetDesktopWindow(), &desk);
    TRect r = GetWindowRect();
    int w = r.right - r.left, h = r.bottom - r.top;
    // Centres the dialog on the desktop: with 1000 pixels of desktop and 400 of dialog, the left
    // edge is 500 - 200 = 300. The zero size is ignored because of SWP_NOSIZE.
    SetWindowPos(HWindow, nullptr, (desk.right - desk.left) / 2 - w / 2, (desk.bottom - desk.top) / 2 - h / 2, 0, 0,
                 SWP_NOSIZE | SWP_NOZORDER);
  }
  bool EvInitDialog(HWND focus) override {
    bool r = TDialog::EvInitDialog(focus);
    // The base class goes first, so its own set-up is complete when SN_INIT starts loading the
    // controls.
    Feed(m_Notifier, WM_INITDIALOG, WPARAM(focus), 0);
    return r;
  }
  LRESULT WindowProc(UINT msg, WPARAM wp, LPARAM lp) override {
    if (msg == WM_COMMAND && HIWORD(wp) == 0) {
      WORD id = LOWORD(wp);
      if (id == IDOK || id == IDCANCEL) {
        int r = 0;
        try {
          r = m_pDlg->Close(id);
        } catch (const KXException& e) {
          KXReportSoftError(e);
          // An error during OK keeps the dialog open for another try; an error during Cancel must
          // not trap the user, so the dialog still closes.
          r = id == IDCANCEL ? 1 : 0;
        }
        // Returning here withholds the command from the base class, which would otherwise end the
        // dialog.
        if (r == 0) return 0;
        return TDialog::WindowProc(msg, wp, lp);
      }
      if (id == IDHELP) m_pDlg->ShowHelp();
    }
    LRESULT r = TDialog::WindowProc(msg, wp, lp);
    Feed(m_Notifier, msg, wp, lp);
    return r;
  }

 private:
  KXNotifier m_Notifier;
  KXSoftDlg* m_pDlg;
};

// Hosts the pages of a soft property sheet and asks its owner before OK or Cancel takes effect.
// The owner pointer is only borrowed, and the owner deletes the sheet.
class KXPropSheet : public TPropertySheet {
 public:
  KXPropSheet(KXSoftPropSheet* pOwner, const CString& caption)
      : TPropertySheet(nullptr, caption, 0, false, PSH_HASHELP, DefModule()), m_pOwner(pOwner), m_Caption(caption) {}
  void SetupWindow() override {
    TPropertySheet::SetupWindow();
    SetCaption(m_Caption);
    SetWindowLongA(HWindow, GWL_EXSTYLE, GetWindowLongA(HWindow, GWL_EXSTYLE) & ~WS_EX_CONTEXTHELP);
    SetWindowLongA(HWindow, GWL_STYLE, GetWindowLongA(HWindow, GWL_STYLE) & ~0x2000L);
  }
  LRESULT WindowProc(UINT msg, WPARAM wp, LPARAM lp) override {
    if (msg == WM_COMMAND && HIWORD(wp) == 0 && (LOWORD(wp) == IDOK || LOWORD(wp) == IDCANCEL)) {
      BOOL ok = FALSE;
      try {
        ok = m_pOwner->Close(LOWORD(wp));
      } catch (const KXException& e) {
        KXReportSoftError(e);
        // As in the single dialog, a failing Cancel still closes the sheet and a failing OK does
        // not.
        ok = LOWORD(wp) == IDCANCEL;
      }
      if (!ok) return 0;
    }
    if (msg == WM_DESTROY) {
      try {
        // However the sheet comes to be destroyed, uncommitted values are discarded; after a
        // successful OK the commit has already taken place.
        m_pOwner->Close(IDCANCEL);
      } catch (const KXException& e) {
        KXReportSoftError(e);
      }
      return 0;
    }
    return TPropertySheet::WindowProc(msg, wp, lp);
  }

 private:
  KXSoftPropSheet* m_pOwner;
  CString m_Caption;
};

// Hosts one soft dialog as a page. It has no OK or Cancel handling, since the sheet closes all
// pages together.
class KXPropPage : public TPropertyPage {
 public:
  KXPropPage(KXPropSheet* pSheet, WORD wTemplateID, KXSoftDlg* pDlg)
      : TPropertyPage(pSheet, MAKEINTRESOURCEA(wTemplateID), nullptr, PSP_HASHELP, DefModule()), m_Notifier(pDlg) {}
  bool EvInitDialog(HWND focus) override {
    bool r = TPropertyPage::EvInitDialog(focus);
    Feed(m_Notifier, WM_INITDIALOG, WPARAM(focus), 0);
    return r;
  }
  LRESULT WindowProc(UINT msg, WPARAM wp, LPARAM lp) override {
    LRESULT r = 0;
    // Code 9 is kept from the base class, but the notifier below still receives the message.
    if (msg == WM_NOTIFY && lp && reinterpret_cast<NMHDR*>(lp)->code == 9) {
      r = 0;
    } else {
      r = TPropertyPage::WindowProc(msg, wp, lp);
    }
    Feed(m_Notifier, msg, wp, lp);
    return r;
  }

 private:
  KXNotifier m_Notifier;
};

// ---- the soft dialog -------------------------------------------------------------------------------

KXSoftDlg::KXSoftDlg(WORD wSoftDlgID, KXSoftRec* pRec, WORD wHelpID)
    : m_wID(wSoftDlgID), m_wHelpID(wHelpID), m_pRec(pRec) {
  // The record is borrowed and used until the dialog ends, so the caller has to keep it alive that
  // long.
  SOFT_CHECK(pRec != nullptr, "soft dialog %u without a record", wSoftDlgID);
  m_pSoftDlgDef = KXSoftDlgDef::Create(wSoftDlgID);
}

KXSoftDlg::~KXSoftDlg() {
  // A page window is left to its sheet; only a dialog window made by DoModal is deleted here.
  if (m_pDialog != nullptr && !m_bPageOwned) delete m_pDialog;
  m_Controls.clear();
  m_Queue.clear();
  // With m_Active empty, EmptyNotifArray finds nothing to spare and deletes every notification
  // that is left.
  m_Active.clear();
  EmptyNotifArray();
  KXReleaseDef(m_pSoftDlgDef);
}

int KXSoftDlg::DoModal(int nMode) {
  SOFT_CHECK(nMode == 1, "soft dialogs run modally only, not in mode %d", nMode);
  HWND parent = GetActiveWindow();
  if (parent == nullptr) parent = KXApp()->GetMainWindow();
  // The wrapper gives the dialog a parent object for a window known only by its handle, and it has
  // to live until Execute returns.
  std::unique_ptr<TWindow> alias(parent != nullptr ? new TWindow(parent) : nullptr);
  if (m_pDialog != nullptr && !m_bPageOwned) delete m_pDialog;
  m_pDialog = nullptr;
  auto* dlg = new KXDialog(alias.get(), GetTemplateID(), this);
  // m_pDialog keeps the dialog object after the wrapper is gone, so the dialog must not remain
  // among the wrapper's children.
  dlg->DetachFromParent();
  m_pDialog = dlg;
  m_bPageOwned = FALSE;
  // Both flags start afresh for each run: notifications are dropped until SN_INIT, and fields are
  // not written until the first load is over.
  m_bInitialised = FALSE;
  m_bTransferred = FALSE;
  int r = dlg->Execute();
  return r;
}

WORD KXSoftDlg::GetTemplateID() const { return m_pSoftDlgDef->GetTemplateID(); }

void KXSoftDlg::ShowHelp() { KXApp()->ShowHelp(m_wHelpID); }

BOOL KXSoftDlg::HasWindow() const { return m_pDialog != nullptr && m_pDialog->IsWindow(); }

HWND KXSoftDlg::GetHWND() const {
  SOFT_CHECK(HasWindow(), "soft dialog %u has no window", m_wID);
  return m_pDialog->GetHandle();
}

// Yields null for a missing window or item, for callers that can do without it; GetCtrlHWND turns
// the same case into an error.
HWND KXSoftDlg::FindCtrlHWND(WORD wItemID) const {
  if (!HasWindow()) return nullptr;
  return GetDlgItem(m_pDialog->GetHandle(), wItemID);
}

HWND KXSoftDlg::GetCtrlHWND(WORD wItemID) const {
  HWND h = FindCtrlHWND(wItemID);
  SOFT_CHECK(h != nullptr && IsWindow(h), "soft dialog %u has no item %u", m_wID, wItemID);
  return h;
}

BOOL KXSoftDlg::WinCtrlHasStyle(WORD wItemID, long lStyle) const { return WinCtrlHasStyle(GetCtrlHWND(wItemID), lStyle); }

BOOL KXSoftDlg::WinCtrlHasStyle(HWND hWnd, long lStyle) const {
  // A zero mask would match every window, because the test below asks whether all the given bits
  // are set.
  SOFT_CHECK(lStyle != 0, "a style test without bits");
  SOFT_CHECK(hWnd != nullptr, "a style test without a window");
  return (GetWindowLongA(hWnd, GWL_STYLE) & lStyle) == lStyle;
}

void KXSoftDlg::AttachPage(KXPropPage* pPage) { AttachWindow(pPage, TRUE); }

// The flag decides who deletes the window: TRUE leaves it to the property sheet, FALSE makes the
// destructor delete it.
void KXSoftDlg::AttachWindow(TWindow* pWindow, BOOL bPageOwned) {
  m_pDialog = pWindow;
  m_bPageOwned = bPageOwned;
}

// Control objects are made on first request and kept in m_Controls, which owns them. A statement
// in the definition decides the class; an item without one becomes a plain control if the window
// has it.
KXSoftCtrl* KXSoftDlg::GetSoftCtrl(WORD wCtrlID) {
  auto found = m_Controls.find(wCtrlID);
  if (found != m_Controls.end()) return found->second.get();
  KXMultiLineStatement* section = m_pSoftDlgDef->GetSoftControlSection();
  KXStatement* s = section != nullptr ? m_pSoftDlgDef->FindControlStatement(wCtrlID) : nullptr;
  std::unique_ptr<KXSoftCtrl> c;
  if (s != nullptr) {
    WORD kind = s->GetFixedParam(1);
    switch (kind) {
      case SK_BITMAPBUTTON: c = std::make_unique<KXSoftBitmapButton>(wCtrlID, this, s); break;
      case SK_LISTVIEW: c = std::make_unique<KXSoftListView>(wCtrlID, this, s); break;
      case SK_EDIT: c = std::make_unique<KXSoftEdit>(wCtrlID, this, s); break;
      case SK_COMBOBOX: c = std::make_unique<KXSoftComboBox>(wCtrlID, this, s); break;
      case SK_GROUP: c = std::make_unique<KXSoftGroupCtrl>(wCtrlID, this, s); break;
      case SK_RADIO: c = std::make_unique<KXSoftGroupRadio>(wCtrlID, this, s); break;
      case SK_VOICEFAXPICKER: c = std::make_unique<KXSoftGroupVoiceFaxPicker>(wCtrlID, this, s); break;
      case SK_VOICEFAXEDITOR: c = std::make_unique<KXSoftGroupVoiceFaxEditor>(wCtrlID, this, s); break;
      case SK_EDITUPDOWN: c = std::make_unique<KXSoftGroupEditUpDown>(wCtrlID, this, s); break;
      case SK_APPLFILECOMBO: c = std::make_unique<KXSoftGroupApplFileCombo>(wCtrlID, this, s); break;
      default: SOFT_FAIL("soft dialog %u: control %u of unknown kind 0x%04X", m_wID, wCtrlID, kind);
    }
    // Kinds from SK_GROUP upward must come from a group statement and lower kinds must not;
    // GetHWND relies on the statement type to recognise groups.
    SOFT_CHECK((s->GetType() == ST_GROUPCTRL) == (kind >= SK_GROUP), "soft dialog %u: control %u of kind 0x%04X in a 0x%04X statement",
               m_wID, wCtrlID, kind, s->GetType());
  } else {
    if (wCtrlID == 0) return nullptr;
    // The dialog's own id is allowed although no item has it, because SN_INIT carries that id and
    // processing needs an object for it. A missing item is not remembered, so it can still be
    // found once its window exists.
    if (wCtrlID != m_wID && FindCtrlHWND(wCtrlID) == nullptr) return nullptr;
    c = std::make_unique<KXSoftPlainCtrl>(wCtrlID, this, nullptr);
  }
  KXSoftCtrl* p = c.get();
  m_Controls.emplace(wCtrlID, std::move(c));
  return p;
}

// Null means that the item belongs to no group. The group object itself comes from GetSoftCtrl and
// is made there if needed.
KXSoftCtrl* KXSoftDlg::GetGroupCtrl(WORD wCtrlID) {
  if (m_pSoftDlgDef->GetSoftControlSection() == nullptr) return nullptr;
  WORD g = m_pSoftDlgDef->GetGroupOfSubControl(wCtrlID);
  return g != 0 ? GetSoftCtrl(g) : nullptr;
}

KXDataLinkStatement* KXSoftDlg::FindDataLink(WORD wCtrlID) const {
  KXMultiLineStatement* links = m_pSoftDlgDef->GetDataLinkSection();
  if (links == nullptr) return nullptr;
  for (int i = 0; i < links->GetNbStatements(LIST_CORE); ++i) {
    KXStatement* s = links->GetStatement(LIST_CORE, i);
    // The first link that names the control wins; GetLinkedFieldID depends on the same search and
    // gives 0 where this gives null.
    if (s->GetType() == ST_DATALINK && s->GetFixedParam(0) == wCtrlID) return static_cast<KXDataLinkStatement*>(s);
  }
  return nullptr;
}

WORD KXSoftDlg::GetLinkedFieldID(WORD wCtrlID) const {
  KXDataLinkStatement* s = FindDataLink(wCtrlID);
  return s != nullptr ? s->GetFixedParam(1) : 0;
}

// Takes ownership: m_NotifArray holds the object until it is deleted, and m_Queue only gives the
// order. Handled notifications stay in the array until it is emptied, so an equal one is refused
// even after the first has been processed.
void KXSoftDlg::PostNotification(KXNotification* pNotif) {
  for (KXNotification* n : m_NotifArray) {
    if (*n == *pNotif) {
      // The rejected object belongs to this method already, so it is deleted before the error is
      // thrown; the message uses the stored one.
      delete pNotif;
      SOFT_FAIL("soft dialog %u: notification %u of item %u posted twice", m_wID, n->code, n->id);
    }
  }
  m_NotifArray.push_back(pNotif);
  m_Queue.push_back(pNotif);
}

void KXSoftDlg::Post(WORD wID, WORD wCode, void* pData) {
  auto* n = new (std::nothrow) KXNotification(wID, wCode, pData);
  if (n == nullptr) throw KXXMem(0, __FILE__, __LINE__);
  PostNotification(n);
}

void KXSoftDlg::EmptyNotifArray() {
  std::vector<KXNotification*> keep;
  for (KXNotification* n : m_NotifArray) {
    // A notification in m_Active is still being handled by some run of ProcessNotifications,
    // perhaps an outer one, and must survive.
    if (std::find(m_Active.begin(), m_Active.end(), n) != m_Active.end())
      keep.push_back(n);
    else
      delete n;
  }
  m_NotifArray.swap(keep);
}

// Works through the queue and may be entered again from within, as loading a dialog does through
// Transfer. An inner run empties the shared queue, including entries posted before it began, while
// m_Active protects what the outer runs are handling.
void KXSoftDlg::ProcessNotifications() {
  struct Frame {
    std::vector<KXNotification*>& active;
    size_t depth;
    // Cuts m_Active back to its length at entry, also when an exception leaves the loop, so outer
    // runs find their own entries unchanged.
    ~Frame() { active.resize(depth); }
  } frame{m_Active, m_Active.size()};
  while (!m_Queue.empty()) {
    KXNotification* n = m_Queue.front();
    m_Queue.pop_front();
    // Drops this run's previous notification first, so each run has at most its current one marked
    // as active.
    m_Active.resize(frame.depth);
    m_Active.push_back(n);
    if (n->code == SN_INIT) {
      KXApp()->AttachView(GetHWND());
      // The flag has to be set before Transfer, whose inner runs would otherwise throw away the
      // notifications of the controls being loaded. Checking styles comes first because it fills
      // the lists that the transfer selects from.
      m_bInitialised = TRUE;
      CheckControlStyles();
      Transfer(FieldToCtrl);
      // Set only after loading, so that the first load does not write half-loaded controls back
      // into their fields.
      m_bTransferred = TRUE;
    }
    if (!m_bInitialised) continue;
    KXSoftCtrl* c = GetSoftCtrl(n->id);
    if (c == nullptr) continue;
    KXSoftCtrl* g = GetGroupCtrl(n->id);
    c->OnNotifyBefore(n);
    if (g != nullptr) g->OnNotifyBefore(n);
    // The field is brought up to date before React, which searches the reactions with the record
    // at hand.
    if (m_bTransferred) c->UpdateField();
    React(n);
    c->OnNotifyAfter(n);
    if (g != nullptr) g->OnNotifyAfter(n);
  }
  // Whatever this run took out of the queue goes now; a notification that an
  // outer run is still handling stays for that run.
  m_Active.resize(frame.depth);
  EmptyNotifArray();
}

void KXSoftDlg::React(KXNotification* pNotif) {
  // The probe stands for a notification statement with this item and code, and FindSection looks
  // up the section that matches it.
  KXProbeStatement probe;
  probe.SetParam(0, ST_NOTIF);
  probe.SetParam(1, pNotif->id);
  probe.SetParam(2, pNotif->code);
  KXMultiLineStatement* section = m_pSoftDlgDef->FindSection(SEC_NOTIFICATION, probe);
  if (section == nullptr) return;
  KXStatementPos* pos = nullptr;
  struct Guard {
    KXStatementPos*& p;
    // The guard refers to pos itself, so it frees whatever position the search holds if a reaction
    // throws; after a complete search pos is null.
    ~Guard() { delete p; }
  } guard{pos};
  for (section->FindFirst(LIST_CORE, m_pRec, pos, TRUE); pos != nullptr; section->FindNext(LIST_CORE, m_pRec, pos)) {
    KXStatement* s = section->GetStatementAt(LIST_CORE, pos);
    if (s->GetType() == ST_REACTION) {
      WORD target = s->GetFixedParam(0);
      if (target == m_wID) {
        // The dialog as its own target supports only a new caption. The change is posted under the
        // dialog's id and picked up by the loop that called React.
        SOFT_CHECK(s->GetFixedParam(1) == SR_SETTEXT, "soft dialog %u reacts on itself with %u", m_wID, s->GetFixedParam(1));
        CString text = KXLoadSoftString(s->GetOptionalParam(0));
        SetWindowTextA(GetHWND(), text);
        Post(m_wID, SN_CHANGED);
      } else {
        KXSoftCtrl* c = GetSoftCtrl(target);
        SOFT_CHECK(c != nullptr, "soft dialog %u reacts on item %u, which it lacks", m_wID, target);
        c->React(this, s);
      }
    } else if (s->GetType() == ST_EXTENSION) {
      short result = 0;
      // The extension receives the record; its result is not used.
      CallExtension(s->GetFixedParam(0), m_pRec, 0, &result);
    } else {
      SOFT_FAIL("soft dialog %u: statement 0x%04X among reactions", m_wID, s->GetType());
    }
  }
}

int KXSoftDlg::Transfer(int nDirection) {
  // Only loading is done for the dialog as a whole. Values go back one control at a time, through
  // UpdateField, as notifications arrive.
  SOFT_CHECK(nDirection == FieldToCtrl, "soft dialog %u asked to transfer to its fields", m_wID);
  KXMultiLineStatement* links = m_pSoftDlgDef->GetDataLinkSection();
  SOFT_CHECK(links != nullptr, "soft dialog %u has no data links", m_wID);
  int n = links->GetNbStatements(LIST_CORE);
  for (int i = 0; i < n; ++i) {
    KXStatement* s = links->GetStatement(LIST_CORE, i);
    SOFT_CHECK(s->GetType() == ST_DATALINK, "soft dialog %u: statement 0x%04X among data links", m_wID, s->GetType());
    KXSoftCtrl* c = GetSoftCtrl(s->GetFixedParam(0));
    SOFT_CHECK(c != nullptr, "soft dialog %u links item %u, which it lacks", m_wID, s->GetFixedParam(0));
    c->Transfer(FieldToCtrl);
    // Processing after each control lets its reactions run before the next link is loaded, and it
    // clears the array, so that equal notifications from later controls are not taken for
    // duplicates.
    ProcessNotifications();
  }
  return n;
}

// Calls one method on each control named in the control section, making the objects as needed. The
// result counts the statements, not the calls.
int KXSoftDlg::ForEachControl(void (KXSoftCtrl::*pWork)()) {
  KXMultiLineStatement* section = m_pSoftDlgDef->GetSoftControlSection();
  SOFT_CHECK(section != nullptr, "soft dialog %u has no controls", m_wID);
  int n = section->GetNbStatements(LIST_CORE);
  for (int i = 0; i < n; ++i) {
    KXSoftCtrl* c = GetSoftCtrl(section->GetStatement(LIST_CORE, i)->GetFixedParam(0));
    if (c != nullptr) (c->*pWork)();
  }
  return n;
}

int KXSoftDlg::CheckControlStyles() { return ForEachControl(&KXSoftCtrl::CheckWinStyle); }

int KXSoftDlg::RefreshControls() { return ForEachControl(&KXSoftCtrl::Refresh); }

BOOL KXSoftDlg::Validate(BOOL bQuiet) {
  KXMultiLineStatement* links = m_pSoftDlgDef->GetDataLinkSection();
  if (links == nullptr) return TRUE;
  for (int i = 0; i < links->GetNbStatements(LIST_CORE); ++i) {
    KXSoftCtrl* c = GetSoftCtrl(links->GetStatement(LIST_CORE, i)->GetFixedParam(0));
    if (c == nullptr || c->ValidateInput(bQuiet)) continue;
    HWND focus = c->GetFocusHWND();
    // Stops at the first control that fails and moves the focus there, so the user meets one error
    // at a time.
    if (focus != nullptr) SetFocus(focus);
    return FALSE;
  }
  return TRUE;
}

// Finds the record and cell that a 0x8002 link points to. The first parameter names the record-set
// field and how to find the record, the second the cell's field. The statement returned is that
// first parameter, which the writer needs to store the set.
KXStatement* KXSoftDlg::CellStatement(WORD wCtrlID, KXRecArray& records, int& nRecord, WORD& wCellField) {
  KXDataLinkStatement* link = FindDataLink(wCtrlID);
  SOFT_CHECK(link != nullptr && (link->GetStyle() & 0x8002) == 0x8002, "item %u has no record-set cell link", wCtrlID);
  int n = link->GetNbStatements(LIST_CORE);
  SOFT_CHECK(n == 2, "the cell link of item %u has %d parameters", wCtrlID, n);
  KXStatement* first = link->GetStatement(LIST_CORE, 0);
  KXStatement* last = link->GetStatement(LIST_CORE, 1);
  SOFT_CHECK(first->GetType() == ST_PARAM && last->GetType() == ST_PARAM, "the cell link of item %u is malformed", wCtrlID);
  KXFieldValue set(first->GetFixedParam(0), m_pRec);
  KXRecArray* view = set.GetRecArray();
  SOFT_CHECK(view != nullptr, "field %u is no record set", first->GetFixedParam(0));
  records = *view;
  nRecord = KXSoftRecSet::FindRecordByStringID(first->GetOptionalParam(0), first->GetOptionalParam(1), records);
  SOFT_CHECK(nRecord >= 0, "the cell link of item %u finds no record", wCtrlID);
  wCellField = last->GetFixedParam(0);
  return first;
}

void KXSoftDlg::ReadRecordSetCell(WORD wCtrlID, int nType, short* pValue) {
  SOFT_CHECK(nType == 1, "record-set cells of type %d", nType);
  KXRecArray records;
  int k = 0;
  WORD cell = 0;
  CellStatement(wCtrlID, records, k, cell);
  *pValue = KXFieldValue(cell, records.GetAt(k)).GetInt16();
}

void KXSoftDlg::WriteRecordSetCell(WORD wCtrlID, int nType, short* pValue) {
  SOFT_CHECK(nType == 1, "record-set cells of type %d", nType);
  KXRecArray records;
  int k = 0;
  WORD cell = 0;
  KXStatement* first = CellStatement(wCtrlID, records, k, cell);
  // The cell is changed in the local array first; the next step hands the whole array back to the
  // record-set field.
  KXFieldValue(cell, records.GetAt(k)).SetInt16(*pValue);
  KXFieldValue(first->GetFixedParam(0), m_pRec).SetRecArray(records);
}

int KXSoftDlg::Close(int nButtonID) {
  int r = 1;
  if (nButtonID == IDOK) {
    // Return in an edit ends the dialog while the focus stays in it: what
    // was typed there is taken as when the focus leaves it.
    HWND focus = HasWindow() ? ::GetFocus() : nullptr;
    char cls[16] = {};
    if (focus && ::IsChild(GetHWND(), focus) && ::GetClassNameA(focus, cls, sizeof cls) > 0 && ::strcasecmp(cls, "Edit") == 0) {
      ::SendMessageA(GetHWND(), WM_COMMAND, MAKEWPARAM(::GetDlgCtrlID(focus), EN_KILLFOCUS), reinterpret_cast<LPARAM>(focus));
      ProcessNotifications();
    }
    // The result 1 lets the window close and 0 keeps it open. Commit runs only if every linked
    // control passed, and its failure also gives 0.
    r = Validate(FALSE) ? (m_pRec->Commit() ? 1 : 0) : 0;
  } else if (nButtonID == IDCANCEL) {
    m_pRec->DiscardFieldValues();
  } else {
    SOFT_FAIL("soft dialog %u closed with button %d", m_wID, nButtonID);
  }
  if (HasWindow()) KXApp()->DetachView(GetHWND());
  return r;
}

// ---- the notifier -------------------------------------------------------------------------------

void KXNotifier::OnWindowMessage(UINT msg, WPARAM wp, LPARAM lp) {
  switch (msg) {
    case WM_COMMAND: Notify(HIWORD(wp), LOWORD(wp), reinterpret_cast<void*>(lp)); return;
    case WM_NOTIFY: {
      auto* h = reinterpret_cast<NMHDR*>(lp);
      if (h == nullptr) return;
      int code = static_cast<int>(h->code);
      // The sheet handles OK and Cancel itself, so a page does not react to these notices as well.
      if (code == int(PSN_QUERYCANCEL) || code == int(PSN_RESET) || code == int(PSN_APPLY)) return;
      if (code == int(PSN_HELP)) {
        m_pDlg->ShowHelp();
        return;
      }
      if (code == int(PSN_KILLACTIVE) || code == int(PSN_SETACTIVE)) {
        // Page changes are reported under the dialog's id, the id by which Accept and Translate
        // recognise events of the dialog itself.
        Notify(code, m_pDlg->GetID(), nullptr);
        return;
      }
      // The event is WM_NOTIFY as such; the real code stays in the header, which is passed along
      // as data for Translate to read.
      Notify(WM_NOTIFY, static_cast<WORD>(h->idFrom), h);
      return;
    }
    case WM_INITDIALOG: Notify(WM_INITDIALOG, m_pDlg->GetID(), nullptr); return;
    case KX_WM_MOREFILES:
      if (KXSoftObj::GetWinApp() != nullptr && KXSoftObj::GetWinApp()->HasAttachedView() == 1)
        Notify(SN_MOREFILES, KX_FILELIST_ITEM, reinterpret_cast<void*>(lp));
      return;
    default: return;
  }
}

// Filters, translates, posts and processes one event before returning, so a pointer in the
// notification into the message's data is used while the message is still being handled.
int KXNotifier::Notify(int nEvent, WORD wItemID, void* pData) {
  if (!Accept(nEvent, wItemID, pData)) return 0;
  auto* n = new (std::nothrow) KXNotification();
  if (n == nullptr) throw KXXMem(0, __FILE__, __LINE__);
  n->id = wItemID;
  // Until it is posted the notification belongs to this method; from PostNotification on, the
  // dialog owns it, even if posting fails.
  try {
    Translate(nEvent, n, pData);
  } catch (...) {
    delete n;
    throw;
  }
  struct Busy {
    BOOL& b;
    ~Busy() { b = FALSE; }
  } busy{m_bBusy};
  // While this is set, Accept refuses events, such as the change message an edit sends when
  // Transfer sets its text. The guard resets it even after an exception.
  m_bBusy = TRUE;
  m_pDlg->PostNotification(n);
  m_pDlg->ProcessNotifications();
  return 0;
}

BOOL KXNotifier::Accept(int nEvent, WORD wItemID, void* pData) {
  if (m_bBusy) return FALSE;
  if (wItemID == m_pDlg->GetID()) {
    switch (nEvent) {
      case int(PSN_KILLACTIVE): m_bActive = FALSE; return FALSE;
      case int(PSN_SETACTIVE):
        // WM_INITDIALOG has already marked the page active, so a PSN_SETACTIVE straight after it
        // does not load it twice. After PSN_KILLACTIVE the flag is down, and the next activation
        // loads the page again.
        if (m_bActive) return FALSE;
        m_bActive = TRUE;
        return TRUE;
      case WM_INITDIALOG: m_bActive = TRUE; return TRUE;
      default: return FALSE;
    }
  }
  if (KXSoftCtrl* g = m_pDlg->GetGroupCtrl(wItemID)) {
    // The group decides first: 1 accepts and 0 refuses. With another result, such as 2, the
    // sub-control's own filter has the last word.
    int r = g->IsChangeCode(wItemID, nEvent, pData);
    if (r == 1) return TRUE;
    if (r == 0) return FALSE;
  }
  KXSoftCtrl* c = m_pDlg->GetSoftCtrl(wItemID);
  return c != nullptr && c->IsChangeCode(wItemID, nEvent, pData) == 1;
}

void KXNotifier::Translate(int nEvent, KXNotification* pNotif, void* pData) {
  if (pNotif->id == m_pDlg->GetID()) {
    SOFT_CHECK(nEvent == WM_INITDIALOG || nEvent == int(PSN_SETACTIVE), "dialog event %d cannot be translated", nEvent);
    // Creating a dialog and returning to a page give the same code, so both check the styles and
    // load the controls.
    pNotif->code = SN_INIT;
    return;
  }
  switch (nEvent) {
    case 0: {
      HWND h = m_pDlg->GetCtrlHWND(pNotif->id);
      SOFT_CHECK(!m_pDlg->WinCtrlHasStyle(h, 0x6), "item %u: three-state check boxes are not supported", pNotif->id);
      // The style test wants both bits: an automatic check box (3) has them and is reported by its
      // new state, while an automatic radio button (9) has only one and becomes SN_CLICKED.
      if (m_pDlg->WinCtrlHasStyle(h, 0x3))
        pNotif->code = SendMessageA(h, BM_GETCHECK, 0, 0) == 1 ? SN_CHECKED : SN_UNCHECKED;
      else
        pNotif->code = SN_CLICKED;
      return;
    }
    // A new combo box selection (1) and edited text (0x300) end up as the same code, so reactions
    // need not tell them apart.
    case 1:
    case 0x300: pNotif->code = SN_CHANGED; return;
    case 0x100: pNotif->code = SN_SETFOCUS; return;
    case 0x200: pNotif->code = SN_KILLFOCUS; return;
    case WM_NOTIFY: {
      auto* h = static_cast<NMHDR*>(pData);
      // List view codes not named below keep 0; the notification is posted all the same.
      pNotif->code = 0;
      switch (h->code) {
        case LVN_ITEMCHANGED:
          // Only a pure state change counts; an item whose text or image changed as well leaves
          // the code at 0.
          if (reinterpret_cast<NMLISTVIEW*>(h)->uChanged == LVIF_STATE) pNotif->code = SN_LVSTATE;
          break;
        case LVN_GETDISPINFOA:
          pNotif->code = SN_LVDISPINFO;
          pNotif->data = h;
          break;
        case LVN_COLUMNCLICK:
          pNotif->code = SN_LVCOLUMN;
          pNotif->data = h;
          break;
        case NM_DBLCLK: pNotif->code = SN_DBLCLK; break;
        default: break;
      }
      return;
    }
    case SN_MOREFILES:
      pNotif->code = SN_MOREFILES;
      pNotif->data = pData;
      return;
    default: pNotif->code = static_cast<WORD>(nEvent); return;
  }
}

// ---- property sheets --------------------------------------------------------------------------------

KXSoftPropSheet::KXSoftPropSheet(WORD wSheetID, KXSoftRec* pRec) : m_pRec(pRec) {
  // The record is borrowed and shared by all pages, so it has to outlive the sheet.
  SOFT_CHECK(pRec != nullptr, "property sheet %u without a record", wSheetID);
  m_pSoftPropSheetDef = KXSoftPropSheetDef::Create(wSheetID);
}

KXSoftPropSheet::~KXSoftPropSheet() {
  // The dialogs go before the sheet. Their windows are marked as page-owned, so deleting a dialog
  // does not delete its page.
  for (auto it = m_SoftDlgs.rbegin(); it != m_SoftDlgs.rend(); ++it) delete *it;
  m_SoftDlgs.clear();
  delete m_pSheet;
  KXReleaseDef(m_pSoftPropSheetDef);
}

int KXSoftPropSheet::Run(int) {
  // The record's id also selects the string for the caption.
  CString caption = KXLoadSoftString(m_pRec->GetID());
  delete m_pSheet;
  m_pSheet = new KXPropSheet(this, caption);
  HWND main = KXApp()->GetMainWindow();
  // The wrapper for the main window must outlive Execute; the sheet's pointer to it is cleared
  // afterwards, before the wrapper is destroyed.
  std::unique_ptr<TWindow> owner(main != nullptr ? new TWindow(main) : nullptr);
  for (int i = 0; i < m_pSoftPropSheetDef->GetPageCount(); ++i) {
    auto* dlg = new KXSoftDlg(m_pSoftPropSheetDef->GetPageDialogID(i), m_pRec, m_pSoftPropSheetDef->GetPageHelpID(i));
    m_SoftDlgs.push_back(dlg);
    auto* page = new KXPropPage(m_pSheet, dlg->GetTemplateID(), dlg);
    if (m_pSheet->GetOwnerWindow() == nullptr) m_pSheet->SetOwnerWindow(owner.get());
    // Marks the window as owned by the sheet and lets the dialog find its items once the page
    // exists.
    dlg->AttachPage(page);
  }
  int r = m_pSheet->Execute();
  m_pSheet->SetOwnerWindow(nullptr);
  return r;
}

BOOL KXSoftPropSheet::Close(int nButtonID) {
  if (nButtonID == IDOK) {
    for (auto it = m_SoftDlgs.rbegin(); it != m_SoftDlgs.rend(); ++it)
      if ((*it)->HasWindow() && !(*it)->Validate(FALSE)) return FALSE;
    // One commit covers all pages, since they write to the same record; its failure keeps the
    // sheet open.
    return m_pRec->Commit();
  }
  if (nButtonID == IDCANCEL) {
    m_pRec->DiscardFieldValues();
    return TRUE;
  }
  SOFT_FAIL("property sheet closed with button %d", nButtonID);
}

// The dialog lives only for this call, and the result is that of the modal run.
int KXRunSoftDialog(WORD wSoftDlgID, KXSoftRec* pRec, WORD wHelpID) {
  KXSoftDlg dlg(wSoftDlgID, pRec, wHelpID);
  return dlg.DoModal(1);
}

int KXRunSoftPropSheet(WORD wSheetID, KXSoftRec* pRec) {
  KXSoftPropSheet sheet(wSheetID, pRec);
  return sheet.Run(0);
}
