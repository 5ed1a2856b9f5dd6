// Dialogs from templates, the dialog manager and the scripted answers of
// modal dialogs.
#include "ctlimpl.h"

#include <win/dlgtesthook.h>
#include <win/templates.h>

#include <QFont>
#include <QFontMetrics>
#include <QWidget>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <map>

namespace {

// State kept for each dialog from the moment Create has its window until WM_NCDESTROY. Having an
// entry is what makes a window a dialog of this layer, so messages sent while CreateWindowExA
// still runs find none.
struct DlgInfo {
  // Four horizontal units make baseX pixels and eight vertical units make baseY pixels.
  int baseX = 6, baseY = 13;  // dialog base units in pixels
  HFONT font = nullptr;
  // True only for a font Create made itself; the stock font is shared and must not be deleted with
  // the dialog.
  bool ownFont = false;
  bool modal = false;
  // Set by EndDialog, which does not destroy the window; the modal loops watch this flag and
  // destroy the window afterwards.
  bool ended = false;
  INT_PTR result = 0;
  // 0 means that no default button is recorded.
  int defId = 0;
  // May name a control that is gone by now, so it is checked with IsWindow and IsChild before use.
  HWND lastFocus = nullptr;
  bool fixedFrame = false;  // not resizable: the window keeps the size the program gives it
};

// Map nodes stay where they are when other dialogs are added, so a DlgInfo pointer survives a
// nested dialog. It dies when WM_NCDESTROY erases the entry, which is why code that has run
// messages looks it up again.
std::map<HWND, DlgInfo>& Dlgs() {
  static std::map<HWND, DlgInfo> m;
  return m;
}

DlgInfo* InfoOf(HWND h) {
  auto it = Dlgs().find(h);
  return it == Dlgs().end() ? nullptr : &it->second;
}

// Hands the dialog procedure from Create to DefDlgProcA while the window is being made, so that
// the procedure already sees the creation messages that reach DefDlgProcA.
thread_local DLGPROC tPendingProc = nullptr;

// One dialog a test expects; an empty name matches whichever dialog comes next.
struct Expectation {
  std::string name;
  wintest::DialogFiller fill;
};

struct Script {
  std::deque<Expectation> queue;
  std::vector<wintest::DialogSeen> seen;
  std::vector<std::string> problems;
};

Script& Sc() {
  static Script s;
  return s;
}

DWORD StyleOf(HWND h) { return DWORD(GetWindowLongA(h, GWL_STYLE)); }

// The sample has 52 letters, so w / 26 is twice the average width, and adding 1 before halving
// rounds it. A width of 338 gives 13, then 14 / 2 = 7. Both units stay at least 1, so scaled sizes
// do not all collapse to 0.
void BaseUnits(const QFont& f, int& bx, int& by) {
  QFontMetrics fm(f);
  int w = fm.horizontalAdvance(QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz"));
  bx = std::max(1, (w / 26 + 1) / 2);
  by = std::max(1, fm.height());
}

// An item without a class becomes a static, and an unknown class id gives null, which Create
// treats as an item it cannot make. A name given as text points into the template, so it is valid
// only as long as the template is.
const char* ClassName(const wintpl::NameOrId& c) {
  if (!c.present) return WC_STATICA;
  if (!c.isId) return c.text.c_str();
  switch (c.id) {
    case wintpl::kClassButton: return WC_BUTTONA;
    case wintpl::kClassEdit: return WC_EDITA;
    case wintpl::kClassStatic: return WC_STATICA;
    case wintpl::kClassListBox: return WC_LISTBOXA;
    case wintpl::kClassScrollBar: return WC_SCROLLBARA;
    case wintpl::kClassComboBox: return WC_COMBOBOXA;
    default: return nullptr;
  }
}

// Lists the direct children in z-order, which is also the order of tab and arrow navigation. The
// list is a copy, so handlers run by messages sent during a loop do not disturb the walk, though a
// handle in it may go stale.
std::vector<HWND> Children(HWND dlg) {
  std::vector<HWND> v;
  for (HWND c = GetWindow(dlg, GW_CHILD); c; c = GetWindow(c, GW_HWNDNEXT)) v.push_back(c);
  return v;
}

// A control takes part in navigation when its own style says visible and
// enabled, whether or not the dialog is shown yet.
bool Usable(HWND c) {
  DWORD st = DWORD(GetWindowLongA(c, GWL_STYLE));
  return (st & WS_VISIBLE) && !(st & WS_DISABLED) && IsWindowEnabled(c);
}

// Handles what the dialog procedure left unanswered. The info is null until Create has recorded
// the window, so each case that uses it has to allow for that.
LRESULT DialogDefault(HWND h, UINT m, WPARAM wp, LPARAM lp) {
  DlgInfo* info = InfoOf(h);
  switch (m) {
    case WM_CLOSE: {
      HWND cancel = GetDlgItem(h, IDCANCEL);
      // Closing counts as pressing Cancel, so a disabled Cancel button blocks it. Without such a
      // button the command still goes out, with a null lParam.
      if (cancel && !IsWindowEnabled(cancel)) return 0;
      SendMessageA(h, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), LPARAM(cancel));
      return 0;
    }
    case DM_GETDEFID: {
      // The id travels in the low word and DC_HASDEFID in the high word; callers test the high
      // word before they trust the id.
      if (info) return info->defId ? MAKELONG(info->defId, DC_HASDEFID) : 0;
      for (HWND c : Children(h))
        if (SendMessageA(c, WM_GETDLGCODE, 0, 0) & DLGC_DEFPUSHBUTTON)
          return MAKELONG(GetDlgCtrlID(c), DC_HASDEFID);
      return 0;
    }
    case DM_SETDEFID: {
      if (!info) return FALSE;
      int old = info->defId;
      if (!old) old = LOWORD(DialogDefault(h, DM_GETDEFID, 0, 0));
      // The old default gives up its look before the new one takes it, so two buttons do not look
      // default at once.
      if (HWND o = old ? GetDlgItem(h, old) : nullptr)
        if (SendMessageA(o, WM_GETDLGCODE, 0, 0) & DLGC_DEFPUSHBUTTON)
          SendMessageA(o, BM_SETSTYLE, BS_PUSHBUTTON, TRUE);
      // The id is recorded even when no such control exists or it is not a push button; only the
      // look depends on the control.
      info->defId = int(wp);
      if (HWND n = GetDlgItem(h, int(wp)))
        if (SendMessageA(n, WM_GETDLGCODE, 0, 0) & DLGC_UNDEFPUSHBUTTON)
          SendMessageA(n, BM_SETSTYLE, BS_DEFPUSHBUTTON, TRUE);
      return TRUE;
    }
    case WM_NEXTDLGCTL: {
      // A nonzero lParam means wParam is the window to focus; otherwise wParam is a direction,
      // nonzero for the previous tab stop.
      HWND target = lp ? reinterpret_cast<HWND>(wp) : GetNextDlgTabItem(h, GetFocus(), wp != 0);
      if (target) SetFocus(target);
      return 0;
    }
    case WM_ACTIVATE:
      if (LOWORD(wp) == WA_INACTIVE) {
        HWND f = GetFocus();
        // Kept so that the next activation, which falls through to WM_SETFOCUS below, returns to
        // the same control.
        if (info && f && IsChild(h, f)) info->lastFocus = f;
        return 0;
      }
      [[fallthrough]];
    case WM_SETFOCUS: {
      // Falls back to the first tab stop when no control was remembered or the remembered one no
      // longer belongs to the dialog.
      HWND t = info && IsWindow(info->lastFocus) && IsChild(h, info->lastFocus) ? info->lastFocus
                                                                                : GetNextDlgTabItem(h, nullptr, FALSE);
      if (t) SetFocus(t);
      return 0;
    }
    case WM_ERASEBKGND: {
      RECT r;
      GetClientRect(h, &r);
      FillRect(reinterpret_cast<HDC>(wp), &r, GetSysColorBrush(COLOR_BTNFACE));
      return 1;
    }
    case WM_NCDESTROY: {
      if (info) {
        // The child controls are already destroyed when this message comes, so none of them still
        // uses the font. The entry goes here too, and pointers from InfoOf are invalid from then
        // on.
        if (info->ownFont && info->font) DeleteObject(info->font);
        Dlgs().erase(h);
      }
      return DefWindowProcA(h, m, wp, lp);
    }
    default: return DefWindowProcA(h, m, wp, lp);
  }
}

// For these messages the dialog procedure's return value is the answer itself, such as a brush for
// WM_CTLCOLORSTATIC. For the others it only says "handled", and the answer is in DWLP_MSGRESULT.
bool DirectResult(UINT m) {
  switch (m) {
    case WM_CTLCOLORMSGBOX:
    case WM_CTLCOLOREDIT:
    case WM_CTLCOLORLISTBOX:
    case WM_CTLCOLORBTN:
    case WM_CTLCOLORDLG:
    case WM_CTLCOLORSCROLLBAR:
    case WM_CTLCOLORSTATIC:
    case WM_INITDIALOG:
    case WM_QUERYDRAGICON:
    case WM_COMPAREITEM:
      return true;
    default: return false;
  }
}

void EnsureDialogClass() {
  static bool done = false;
  if (done) return;
  done = true;
  WNDCLASSA wc{};
  wc.style = CS_DBLCLKS | CS_SAVEBITS | CS_GLOBALCLASS;
  wc.lpfnWndProc = DefDlgProcA;
  // Room for the DWLP_ slots, where DefDlgProcA keeps the dialog procedure and its message result.
  wc.cbWndExtra = DLGWINDOWEXTRA;
  wc.hbrBackground = GetSysColorBrush(COLOR_BTNFACE);
  wc.lpszClassName = WC_DIALOG;
  RegisterClassA(&wc);
}

// A top-level dialog's frame: the title-bar buttons its style asks for, and
// a fixed size unless it has a sizing border or a maximize box.
void FrameDialog(HWND h, DWORD style, DlgInfo& info) {
  QWidget* w = winui::WidgetOf(h);
  if (!w) return;
  // WS_CAPTION is made of two bits, one of them WS_BORDER, so the whole mask is compared; a plain
  // bit test would take a bordered dialog for one with a title bar.
  if ((style & WS_CAPTION) == WS_CAPTION) {
    Qt::WindowFlags f = Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint;
    if (style & WS_SYSMENU) f |= Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint;
    if (style & WS_MINIMIZEBOX) f |= Qt::WindowMinimizeButtonHint;
    if (style & WS_MAXIMIZEBOX) f |= Qt::WindowMaximizeButtonHint;
    // Qt hides a widget when its window flags change, so this has to happen before the dialog is
    // shown.
    w->setWindowFlags(f);
  }
  info.fixedFrame = !(style & (WS_THICKFRAME | WS_MAXIMIZEBOX));
  if (info.fixedFrame) w->setFixedSize(w->size());
}

// The program may size a fixed dialog: the limits open for the change and
// close on the new size.
void FollowFixedFrame(HWND h, UINT m, LPARAM lp) {
  // DefDlgProcA calls this for WM_WINDOWPOSCHANGING before the dialog procedure and for
  // WM_WINDOWPOSCHANGED after all handling. For a dialog fixed at 300 by 200 that is given 300 by
  // 260, the first call lifts the limits and the second fixes it at 300 by 260.
  DlgInfo* info = InfoOf(h);
  QWidget* w = info && info->fixedFrame ? winui::WidgetOf(h) : nullptr;
  if (!w) return;
  if (m == WM_WINDOWPOSCHANGING) {
    auto* p = reinterpret_cast<WINDOWPOS*>(lp);
    // A pure move leaves the limits closed.
    if (p && !(p->flags & SWP_NOSIZE)) {
      w->setMinimumSize(0, 0);
      w->setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
    }
  } else if (w->minimumSize() != w->size() || w->maximumSize() != w->size()) {
    w->setFixedSize(w->size());
  }
}

// Makes the dialog and its items, then sends WM_INITDIALOG.
HWND Create(HINSTANCE inst, const wintpl::DialogTemplate& t, HWND parent, DLGPROC proc, LPARAM param,
            bool modal) {
  EnsureDialogClass();
  // BaseUnits measures a font below, which needs the application to exist.
  winui::ProcessQtEvents();  // makes the application
  winctl::EnsureKeyFilter();
  DlgInfo info;
  info.modal = modal;
  // The font and its base units.
  QFont qf;
  if (t.pointSize) {
    // Points to pixels at 96 dpi, rounded: 8 points give (768 + 36) / 72 = 11. The minus sign asks
    // CreateFontA for a character height instead of a cell height, and Qt gets the same 11 as its
    // pixel size.
    int px = -((int(t.pointSize) * 96 + 36) / 72);
    info.font = CreateFontA(px, 0, 0, 0, t.weight ? t.weight : 400, t.italic, 0, 0, t.charset, 0, 0, 0, 0,
                            t.face.c_str());
    info.ownFont = info.font != nullptr;
    qf = QFont(wintext::ToQt(t.face));
    qf.setPixelSize(-px);
  } else {
    info.font = reinterpret_cast<HFONT>(GetStockObject(DEFAULT_GUI_FONT));
  }
  BaseUnits(qf, info.baseX, info.baseY);
  // Dialog units to pixels, cut to whole pixels. With base units 6 and 13, a control 50 wide and
  // 14 high becomes 75 by 22. The base units have to be set before the first use.
  auto px = [&](int v, bool vert) { return vert ? (v * info.baseY) / 8 : (v * info.baseX) / 4; };

  DWORD style = t.style;
  bool child = style & WS_CHILD;
  int x = px(t.x, false), y = px(t.y, true), cx = px(t.cx, false), cy = px(t.cy, true);
  if (child) {
    // Grows a child dialog by its frame, so that its client area keeps the template's size.
    RECT r{0, 0, cx, cy};
    AdjustWindowRectEx(&r, style, FALSE, t.exStyle);
    cx = r.right - r.left;
    cy = r.bottom - r.top;
  } else {
    // The template may be opened from a control or a child window; positions are taken from the
    // top-level window above it.
    HWND owner = parent ? GetAncestor(parent, GA_ROOT) : nullptr;
    if (style & DS_CENTER) {
      RECT o;
      if (owner && IsWindowVisible(owner))
        GetWindowRect(owner, &o);
      else
        o = RECT{0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
      // Centres on a visible owner, else on the screen. An owner from 100 to 900 and a dialog 300
      // wide give 100 + 500 / 2 = 350.
      x = o.left + (o.right - o.left - cx) / 2;
      y = o.top + (o.bottom - o.top - cy) / 2;
    } else if (owner && !(style & DS_ABSALIGN)) {
      // Without DS_ABSALIGN the template's position counts from the owner's client area.
      POINT p{x, y};
      ClientToScreen(owner, &p);
      x = p.x;
      y = p.y;
    }
  }
  const char* cls = t.windowClass.present && !t.windowClass.isId ? t.windowClass.text.c_str() : WC_DIALOG;
  // Has to be set before the window is made, since its first messages arrive inside
  // CreateWindowExA.
  tPendingProc = proc;
  // WS_VISIBLE is held back so that the dialog does not appear before its items exist and
  // WM_INITDIALOG has run.
  HWND h = CreateWindowExA(t.exStyle, cls, t.caption.c_str(), style & ~WS_VISIBLE, x, y, cx, cy, parent,
                           nullptr, inst, nullptr);
  // A window class of the program's own may never have passed a message to DefDlgProcA; a
  // procedure left here would go to the next dialog.
  tPendingProc = nullptr;
  if (!h) {
    // No entry was recorded, so WM_NCDESTROY has not deleted the font.
    if (info.ownFont) DeleteObject(info.font);
    return nullptr;
  }
  // From here on the entry owns the font, and destroying the window is enough to clean up on the
  // later failure paths.
  Dlgs()[h] = info;
  if (DLGPROC stored = reinterpret_cast<DLGPROC>(GetWindowLongPtrA(h, DWLP_DLGPROC)); !stored && proc)
    SetWindowLongPtrA(h, DWLP_DLGPROC, LONG_PTR(proc));
  if (!child) FrameDialog(h, style, Dlgs()[h]);
  if (t.menu.present) {
    std::string name = t.menu.isId ? "#" + std::to_string(t.menu.id) : t.menu.text;
    if (HMENU m = LoadMenuA(inst, name.c_str())) SetMenu(h, m);
  }
  SendMessageA(h, WM_SETFONT, WPARAM(info.font), FALSE);
  for (const wintpl::DialogItem& it : t.items) {
    // The messages sent for the dialog and for each item can run program code that destroys the
    // dialog.
    if (!IsWindow(h)) return nullptr;
    const char* icls = ClassName(it.windowClass);
    std::string text = it.text.present && !it.text.isId ? it.text.text : std::string();
    DWORD istyle = it.style | WS_CHILD, iex = it.exStyle;
    // Bordered edits and list boxes of a dialog get the sunken 3D edge.
    if (icls && (istyle & WS_BORDER) && (lstrcmpiA(icls, WC_EDITA) == 0 || lstrcmpiA(icls, WC_LISTBOXA) == 0)) {
      istyle &= ~DWORD(WS_BORDER);
      iex |= WS_EX_CLIENTEDGE;
    }
    HWND c = icls ? CreateWindowExA(iex, icls, text.c_str(), istyle, px(it.x, false),
                                    px(it.y, true), px(it.cx, false), px(it.cy, true), h,
                                    reinterpret_cast<HMENU>(UINT_PTR(it.id)), inst, nullptr)
                  : nullptr;
    if (!c) {
      // With DS_NOFAILCREATE the dialog goes on without the item; otherwise one failed item fails
      // the whole dialog.
      if (style & DS_NOFAILCREATE) continue;
      DestroyWindow(h);
      // Set after DestroyWindow, whose handlers could otherwise overwrite the error.
      SetLastError(ERROR_CANNOT_FIND_WND_CLASS);
      return nullptr;
    }
    SendMessageA(c, WM_SETFONT, WPARAM(info.font), FALSE);
  }
  if (!IsWindow(h)) return nullptr;
  // The dialog's default button is the template's first default push button.
  if (DlgInfo* di = InfoOf(h); di && !di->defId)
    for (HWND c : Children(h))
      if (SendMessageA(c, WM_GETDLGCODE, 0, 0) & DLGC_DEFPUSHBUTTON) {
        di->defId = GetDlgCtrlID(c);
        break;
      }
  // Chosen before WM_INITDIALOG because that message carries it in wParam. The handler may destroy
  // it or the whole dialog, so both are checked again afterwards.
  HWND first = GetNextDlgTabItem(h, nullptr, FALSE);
  LRESULT setFocus = SendMessageA(h, WM_INITDIALOG, WPARAM(first), param);
  if (!IsWindow(h)) return nullptr;
  if (setFocus && first && IsWindow(first)) {
    SetFocus(first);
    // Selects the whole text of an edit control, so that typing replaces it.
    if (SendMessageA(first, WM_GETDLGCODE, 0, 0) & DLGC_HASSETSEL) SendMessageA(first, EM_SETSEL, 0, -1);
  }
  // A modal dialog stays hidden here: RunModal shows it once its modality is set, and RunScripted
  // does not show it.
  if ((style & WS_VISIBLE) && !modal) ShowWindow(h, SW_SHOWNORMAL);
  // Showing the window can move the focus; it is put back only when no control of the dialog holds
  // it.
  if (IsWindow(h) && setFocus && first && IsWindow(first) && GetFocus() != first &&
      !(GetFocus() && IsChild(h, GetFocus())))
    SetFocus(first);
  return h;
}

// A numeric resource id becomes text such as "#101", the form in which scripted answers name that
// dialog.
std::string NameOf(LPCSTR name) {
  if (!name) return std::string();
  if (IS_INTRESOURCE(name)) return "#" + std::to_string(unsigned(reinterpret_cast<uintptr_t>(name)));
  return name;
}

bool SameName(const std::string& a, const std::string& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i])))
      return false;
  return true;
}

// Plays a modal dialog without showing it: takes the next expectation, makes the dialog, lets the
// filler act on it, runs posted messages, and then records the result.
INT_PTR RunScripted(const std::string& name, HINSTANCE inst, const wintpl::DialogTemplate& t, HWND parent,
                    DLGPROC proc, LPARAM param) {
  Script& s = Sc();
  // A dialog that does not match the front of the queue is not made at all. It counts as
  // cancelled, and the expectation stays queued for a later dialog.
  if (s.queue.empty() || (!s.queue.front().name.empty() && !SameName(s.queue.front().name, name))) {
    s.seen.push_back(wintest::DialogSeen{name, t.caption, IDCANCEL, false});
    s.problems.push_back("unexpected dialog \"" + name + "\" (" + t.caption + ")");
    return IDCANCEL;
  }
  // Taken off the queue before the dialog is made, so a dialog opened from its WM_INITDIALOG or
  // from the filler meets the next expectation.
  Expectation e = std::move(s.queue.front());
  s.queue.pop_front();
  HWND h = Create(inst, t, parent, proc, param, true);
  if (!h) {
    s.seen.push_back(wintest::DialogSeen{name, t.caption, -1, true});
    s.problems.push_back("dialog \"" + name + "\" could not be made");
    return -1;
  }
  std::string caption = t.caption;
  DlgInfo* info = InfoOf(h);
  // The dialog may already have ended itself in WM_INITDIALOG, and then there is nothing to fill.
  if (info && !info->ended && e.fill) e.fill(h);
  // Let posted work (PostMessage from the dialog) run.
  MSG msg;
  // Stops when the queue is empty or the dialog ends; the limit of 1000 keeps a dialog that goes
  // on posting to itself from hanging the test. The info is looked up each round because a message
  // may have destroyed the dialog.
  for (int i = 0; i < 1000 && IsWindow(h) && (info = InfoOf(h)) && !info->ended; ++i) {
    if (!PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) break;
    if (msg.message == WM_QUIT) {
      // Posted again so that the outer message loop sees the quit too.
      PostQuitMessage(int(msg.wParam));
      break;
    }
    DispatchMessageA(&msg);
  }
  INT_PTR result = IDCANCEL;
  info = IsWindow(h) ? InfoOf(h) : nullptr;
  if (info && info->ended) {
    result = info->result;
  } else {
    s.problems.push_back("dialog \"" + name + "\" was left open");
  }
  s.seen.push_back(wintest::DialogSeen{name, caption, result, true});
  // EndDialog only hides the window. The result was copied above, because destroying the window
  // erases its entry.
  if (IsWindow(h)) DestroyWindow(h);
  return result;
}

INT_PTR RunModal(const std::string& name, HINSTANCE inst, const wintpl::DialogTemplate& t, HWND parent,
                 DLGPROC proc, LPARAM param) {
  // Queued expectations switch a dialog to the scripted path even when scripted answers are not
  // on.
  if (winctl::Scripted() || !Sc().queue.empty()) return RunScripted(name, inst, t, parent, proc, param);
  HWND owner = parent ? GetAncestor(parent, GA_ROOT) : nullptr;
  // Remembers whether this call disables the owner, so that an owner that was already disabled is
  // not enabled at the end here.
  bool reenable = owner && IsWindowEnabled(owner);
  if (reenable) EnableWindow(owner, FALSE);
  HWND h = Create(inst, t, parent, proc, param, true);
  if (!h) {
    if (reenable) EnableWindow(owner, TRUE);
    return -1;
  }
  if (QWidget* w = winui::WidgetOf(h)) {
    w->setWindowModality(Qt::ApplicationModal);
    // The dialog's widget is a window within its owner's, made after the
    // owner was disabled; the owner's state is not the dialog's.
    if (IsWindowEnabled(h)) w->setEnabled(true);
  }
  DlgInfo* info = InfoOf(h);
  // A dialog that called EndDialog in WM_INITDIALOG is never shown.
  if (info && !info->ended) ShowWindow(h, SW_SHOWNORMAL);
  MSG msg;
  // Looked up again each round, since the last message may have destroyed the window and erased
  // its entry.
  while (IsWindow(h) && (info = InfoOf(h)) && !info->ended) {
    BOOL got = GetMessageA(&msg, nullptr, 0, 0);
    if (got <= 0) {
      PostQuitMessage(int(msg.wParam));
      break;
    }
    // Tab, arrows, Enter, Escape and mnemonics are taken here first; a message used that way must
    // not be dispatched as well.
    if (!IsDialogMessageA(h, &msg)) {
      TranslateMessage(&msg);
      DispatchMessageA(&msg);
    }
  }
  // Read before DestroyWindow erases the entry. A dialog that went away without EndDialog counts
  // as cancelled.
  INT_PTR result = (IsWindow(h) && (info = InfoOf(h)) && info->ended) ? info->result : IDCANCEL;
  // The owner is enabled before the dialog is destroyed, because a disabled window cannot take the
  // activation back.
  if (reenable && IsWindow(owner)) EnableWindow(owner, TRUE);
  if (IsWindow(h)) DestroyWindow(h);
  if (owner && IsWindow(owner)) SetActiveWindow(owner);
  return result;
}

}  // namespace

namespace winctl {
bool IsLayerDialog(HWND h) { return InfoOf(h) != nullptr; }

// Moves only the look: defId stays as it was, so the recorded default button gets the look back
// when the focus goes to a control that is not a push button.
void DefaultFollowsFocus(HWND focus) {
  HWND dlg = GetParent(focus);
  if (!InfoOf(dlg)) return;
  auto pushCode = [](HWND c) {
    // The result is 0 for anything but a push button; otherwise the bit tells whether it looks
    // default now.
    return SendMessageA(c, WM_GETDLGCODE, 0, 0) & (DLGC_DEFPUSHBUTTON | DLGC_UNDEFPUSHBUTTON);
  };
  HWND want = nullptr;
  if (pushCode(focus)) {
    want = focus;
  } else {
    LRESULT d = SendMessageA(dlg, DM_GETDEFID, 0, 0);
    if (HIWORD(d) == DC_HASDEFID) want = GetDlgItem(dlg, LOWORD(d));
  }
  // The look is taken from the others first and given to one button last.
  for (HWND c : Children(dlg))
    if (c != want && pushCode(c) == DLGC_DEFPUSHBUTTON) SendMessageA(c, BM_SETSTYLE, BS_PUSHBUTTON, TRUE);
  if (want && IsWindow(want) && pushCode(want) == DLGC_UNDEFPUSHBUTTON)
    SendMessageA(want, BM_SETSTYLE, BS_DEFPUSHBUTTON, TRUE);
}

// For the common dialogs: a modal dialog from an in-memory template under a
// name the scripted answers use.
INT_PTR RunNamedDialog(const char* name, const wintpl::DialogTemplate& t, HWND parent, DLGPROC proc,
                       LPARAM param) {
  return RunModal(name, nullptr, t, parent, proc, param);
}
}  // namespace winctl

// --- the Windows calls ----------------------------------------------------------

LRESULT DefDlgProcA(HWND h, UINT m, WPARAM wp, LPARAM lp) {
  DLGPROC p = reinterpret_cast<DLGPROC>(GetWindowLongPtrA(h, DWLP_DLGPROC));
  if (!p && tPendingProc) {
    p = tPendingProc;
    // Cleared at once, so that a dialog made while this message is handled does not take the same
    // procedure.
    tPendingProc = nullptr;
    SetWindowLongPtrA(h, DWLP_DLGPROC, LONG_PTR(p));
  }
  if (m == WM_SETFOCUS || m == WM_KILLFOCUS) {
    // Remembers the control that had the focus when the dialog lost it.
    if (DlgInfo* info = InfoOf(h); info && m == WM_KILLFOCUS) {
      HWND to = reinterpret_cast<HWND>(wp);
      // On WM_KILLFOCUS, wParam is the window that gains the focus, so this records the child the
      // focus moves to.
      if (to && IsChild(h, to)) info->lastFocus = to;
    }
  }
  if (m == WM_WINDOWPOSCHANGING) FollowFixedFrame(h, m, lp);
  LRESULT res = 0;
  bool answered = false;
  if (p) {
    // Cleared so that a procedure that returns TRUE without setting a result answers 0, not the
    // result of an earlier message.
    SetWindowLongPtrA(h, DWLP_MSGRESULT, 0);
    INT_PTR r = p(h, m, wp, lp);
    // The procedure may have destroyed the dialog; nothing below may touch it then.
    if (!IsWindow(h)) return 0;
    if (r) {
      res = DirectResult(m) ? LRESULT(r) : LRESULT(GetWindowLongPtrA(h, DWLP_MSGRESULT));
      answered = true;
    }
  }
  if (!answered) res = m == WM_INITDIALOG ? TRUE : DialogDefault(h, m, wp, lp);
  if (m == WM_WINDOWPOSCHANGED && IsWindow(h)) FollowFixedFrame(h, m, lp);
  // Controls that show the dialog's pixels through them hold an old picture once the dialog has
  // painted.
  if ((m == WM_PAINT || m == WM_ERASEBKGND) && IsWindow(h)) winctl::ParentPainted(h);
  return res;
}

HWND CreateDialogIndirectParamA(HINSTANCE inst, LPCDLGTEMPLATEA t, HWND parent, DLGPROC proc, LPARAM param) {
  if (!t) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  return Create(inst, *t, parent, proc, param, false);
}

HWND CreateDialogParamA(HINSTANCE inst, LPCSTR name, HWND parent, DLGPROC proc, LPARAM param) {
  wintpl::DialogTemplate t;
  if (!wintpl::LoadDialog(inst, name, t)) return nullptr;
  return Create(inst, t, parent, proc, param, false);
}

INT_PTR DialogBoxIndirectParamA(HINSTANCE inst, LPCDLGTEMPLATEA t, HWND parent, DLGPROC proc, LPARAM param) {
  if (!t) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return -1;
  }
  // A template in memory has no resource name, so its caption serves as the name for scripted
  // answers.
  return RunModal(t->caption, inst, *t, parent, proc, param);
}

INT_PTR DialogBoxParamA(HINSTANCE inst, LPCSTR name, HWND parent, DLGPROC proc, LPARAM param) {
  wintpl::DialogTemplate t;
  if (!wintpl::LoadDialog(inst, name, t)) return -1;
  return RunModal(NameOf(name), inst, t, parent, proc, param);
}

BOOL EndDialog(HWND h, INT_PTR result) {
  DlgInfo* info = InfoOf(h);
  if (!info) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return FALSE;
  }
  // Only marks the dialog as ended, so the procedure that called this can go on using the window.
  // For a modeless dialog nothing else happens: it is neither hidden nor destroyed.
  info->ended = true;
  info->result = result;
  if (info->modal) {
    HWND owner = GetWindow(h, GW_OWNER);
    // Enabled before the dialog is hidden, so that the activation can return to the owner.
    if (owner && IsWindow(owner)) EnableWindow(owner, TRUE);
    ShowWindow(h, SW_HIDE);
    PostMessageA(h, WM_NULL, 0, 0);  // wakes the modal loop
  }
  return TRUE;
}

namespace {

// The mnemonic character of a control's text (the one after a single '&'),
// upper case; 0 without one.
char MnemonicOf(HWND c) {
  char text[256] = "";
  GetWindowTextA(c, text, sizeof text);
  for (const char* p = text; *p; ++p) {
    if (*p != '&') continue;
    // "&&" shows one '&' and names no key: "Save && E&xit" skips the pair and gives 'X'.
    if (p[1] == '&') {
      ++p;
      continue;
    }
    return p[1] ? char(std::toupper(static_cast<unsigned char>(p[1]))) : 0;
  }
  return 0;
}

// Alt and a letter: the control whose text names that letter takes it. A
// label (or group box) passes the focus to the next control that takes it;
// a push button is pressed; a check box or radio button gets the focus and
// is clicked.
bool Mnemonic(HWND dlg, UINT key) {
  const char want = char(std::toupper(int(key)));
  for (HWND c : Children(dlg)) {
    if (!Usable(c)) continue;
    char cls[32] = "";
    GetClassNameA(c, cls, sizeof cls);
    const DWORD st = StyleOf(c);
    const bool label = lstrcmpiA(cls, WC_STATICA) == 0;
    // With SS_NOPREFIX an '&' is plain text and marks no key.
    if (label && (st & SS_NOPREFIX)) continue;
    // The first match in z-order wins. A control without a mnemonic gives 0, which is never the
    // letter or digit IsDialogMessageA passes.
    if (MnemonicOf(c) != want) continue;
    const bool button = lstrcmpiA(cls, WC_BUTTONA) == 0;
    const DWORD type = st & BS_TYPEMASK;
    if (label || (button && type == BS_GROUPBOX)) {
      HWND next = GetNextDlgTabItem(dlg, c, FALSE);
      if (next) {
        SetFocus(next);
        if (SendMessageA(next, WM_GETDLGCODE, 0, 0) & DLGC_HASSETSEL) SendMessageA(next, EM_SETSEL, 0, -1);
      }
      // The key counts as used even when no control can take the focus.
      return true;
    }
    if (button) {
      if (type == BS_PUSHBUTTON || type == BS_DEFPUSHBUTTON || type == BS_OWNERDRAW) {
        SendMessageA(c, BM_CLICK, 0, 0);
      } else {
        SetFocus(c);
        SendMessageA(c, BM_CLICK, 0, 0);
      }
      return true;
    }
    SetFocus(c);
    return true;
  }
  return false;
}

}  // namespace

BOOL IsDialogMessageA(HWND dlg, LPMSG msg) {
  if (!msg || !IsWindow(dlg)) return FALSE;
  // Messages for windows outside the dialog are left to the caller's own loop.
  if (msg->hwnd != dlg && !IsChild(dlg, msg->hwnd)) return FALSE;
  if (msg->message == WM_SYSKEYDOWN && ((msg->wParam >= 'A' && msg->wParam <= 'Z') ||
                                        (msg->wParam >= '0' && msg->wParam <= '9')))
    return Mnemonic(dlg, UINT(msg->wParam)) ? TRUE : FALSE;
  if (msg->message != WM_KEYDOWN) return FALSE;
  HWND focus = msg->hwnd;
  LRESULT code = SendMessageA(focus, WM_GETDLGCODE, msg->wParam, LPARAM(msg));
  // The control wants this key itself; FALSE makes the caller translate and dispatch it as usual.
  if (code & DLGC_WANTMESSAGE) return FALSE;
  switch (msg->wParam) {
    case VK_TAB: {
      if (code & DLGC_WANTTAB) return FALSE;
      bool back = winctl::KeyModifiers() & FSHIFT;
      // When the dialog itself has the key, the search starts from no control: Tab gives the first
      // tab stop and Shift+Tab the last.
      HWND next = GetNextDlgTabItem(dlg, focus == dlg ? nullptr : focus, back);
      if (next) {
        SetFocus(next);
        if (SendMessageA(next, WM_GETDLGCODE, 0, 0) & DLGC_HASSETSEL) SendMessageA(next, EM_SETSEL, 0, -1);
      }
      return TRUE;
    }
    case VK_LEFT:
    case VK_UP:
    case VK_RIGHT:
    case VK_DOWN: {
      if (code & DLGC_WANTARROWS) return FALSE;
      bool back = msg->wParam == VK_LEFT || msg->wParam == VK_UP;
      HWND next = GetNextDlgGroupItem(dlg, focus, back);
      if (next && next != focus) {
        SetFocus(next);
        LRESULT nc = SendMessageA(next, WM_GETDLGCODE, 0, 0);
        // Moving onto an automatic radio button also selects it through a click; other buttons
        // only get the focus.
        if ((nc & DLGC_RADIOBUTTON) && (StyleOf(next) & BS_TYPEMASK) == BS_AUTORADIOBUTTON)
          SendMessageA(next, BM_CLICK, 0, 0);
      }
      return TRUE;
    }
    case VK_RETURN: {
      int id = IDOK;
      HWND btn = nullptr;
      // A focused push button answers Enter itself, ahead of the default button. Otherwise the
      // default button's id is used, or IDOK when there is none.
      if (code & DLGC_DEFPUSHBUTTON || code & DLGC_UNDEFPUSHBUTTON) {
        btn = focus;
        id = GetDlgCtrlID(focus);
      } else {
        LRESULT d = SendMessageA(dlg, DM_GETDEFID, 0, 0);
        if (HIWORD(d) == DC_HASDEFID) id = LOWORD(d);
        btn = GetDlgItem(dlg, id);
      }
      // A disabled button swallows the key. When there is no such control, the command still goes
      // to the dialog with a null lParam.
      if (btn && !IsWindowEnabled(btn)) return TRUE;
      SendMessageA(dlg, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), LPARAM(btn));
      return TRUE;
    }
    case VK_ESCAPE: {
      HWND btn = GetDlgItem(dlg, IDCANCEL);
      if (btn && !IsWindowEnabled(btn)) return TRUE;
      SendMessageA(dlg, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), LPARAM(btn));
      return TRUE;
    }
    default: return FALSE;
  }
}

// Walks all children in z-order from ctl, wrapping at the ends. Without ctl it gives the first or
// last tab stop, and null when the dialog has no usable one.
HWND GetNextDlgTabItem(HWND dlg, HWND ctl, BOOL prev) {
  std::vector<HWND> all = Children(dlg);
  std::vector<HWND> tabs;
  for (HWND c : all)
    if (Usable(c) && (StyleOf(c) & WS_TABSTOP)) tabs.push_back(c);
  if (tabs.empty()) return nullptr;
  if (!ctl) return prev ? tabs.back() : tabs.front();
  // Position of ctl among all children, then the next tab stop around it.
  auto pos = std::find(all.begin(), all.end(), ctl);
  // A window that is not a direct child of the dialog has no place in the order, so the search
  // starts over at the first tab stop.
  if (pos == all.end()) return tabs.front();
  size_t n = all.size(), i = size_t(pos - all.begin());
  for (size_t k = 1; k <= n; ++k) {
    // Adding n keeps the unsigned index from going below 0: of 5 children, the one before index 0
    // is (0 + 5 - 1) % 5 = 4. The last step, k = n, is ctl itself.
    size_t j = prev ? (i + n - k) % n : (i + k) % n;
    HWND c = all[j];
    if (Usable(c) && (StyleOf(c) & WS_TABSTOP)) return c;
  }
  return ctl;
}

// A group runs from the nearest WS_GROUP control at or before ctl up to the next one. With
// WS_GROUP on children 0 and 3, child 2 belongs to 0 through 2, and the one after it is 0 again.
HWND GetNextDlgGroupItem(HWND dlg, HWND ctl, BOOL prev) {
  std::vector<HWND> all = Children(dlg);
  auto pos = std::find(all.begin(), all.end(), ctl);
  if (pos == all.end()) return all.empty() ? nullptr : all.front();
  size_t start = size_t(pos - all.begin());
  while (start > 0 && !(StyleOf(all[start]) & WS_GROUP)) --start;
  size_t end = size_t(pos - all.begin()) + 1;
  while (end < all.size() && !(StyleOf(all[end]) & WS_GROUP)) ++end;
  std::vector<HWND> group(all.begin() + long(start), all.begin() + long(end));
  size_t n = group.size();
  size_t i = size_t(std::find(group.begin(), group.end(), ctl) - group.begin());
  for (size_t k = 1; k <= n; ++k) {
    size_t j = prev ? (i + n - k) % n : (i + k) % n;
    if (Usable(group[j])) return group[j];
  }
  return ctl;
}

BOOL SetDlgItemTextA(HWND dlg, int id, LPCSTR s) {
  HWND c = GetDlgItem(dlg, id);
  return c ? SetWindowTextA(c, s) : FALSE;
}

UINT GetDlgItemTextA(HWND dlg, int id, LPSTR buf, int n) {
  HWND c = GetDlgItem(dlg, id);
  if (!c) {
    if (buf && n > 0) buf[0] = 0;
    return 0;
  }
  return UINT(GetWindowTextA(c, buf, n));
}

BOOL SetDlgItemInt(HWND dlg, int id, UINT v, BOOL sign) {
  // The same bits read either way: 0xFFFFFFFF is written as "-1" when signed and as "4294967295"
  // otherwise.
  std::string s = sign ? std::to_string(int(v)) : std::to_string(v);
  return SetDlgItemTextA(dlg, id, s.c_str());
}

// Accepts digits with spaces around them, and a leading minus when signed. Anything else gives 0
// with *ok FALSE, so only ok tells a failure from a real 0.
UINT GetDlgItemInt(HWND dlg, int id, BOOL* ok, BOOL sign) {
  if (ok) *ok = FALSE;
  char buf[64] = "";
  HWND c = GetDlgItem(dlg, id);
  if (!c) return 0;
  GetWindowTextA(c, buf, sizeof buf);
  const char* p = buf;
  while (*p == ' ') ++p;
  bool neg = false;
  if (sign && *p == '-') {
    neg = true;
    ++p;
  }
  if (!std::isdigit(static_cast<unsigned char>(*p))) return 0;
  unsigned long long v = 0;
  while (std::isdigit(static_cast<unsigned char>(*p))) {
    v = v * 10 + unsigned(*p - '0');
    // Checked after each digit, so v cannot overflow its 64 bits however long the text is.
    if (v > 0xFFFFFFFFull) return 0;
    ++p;
  }
  while (*p == ' ') ++p;
  if (*p) return 0;
  // The negative side reaches one further: -2147483648 is accepted, 2147483648 is not.
  if (sign && (neg ? v > 0x80000000ull : v > 0x7FFFFFFFull)) return 0;
  if (ok) *ok = TRUE;
  // Negated in 64 bits, where 0x80000000 does not overflow; "-5" returns 0xFFFFFFFB.
  return neg ? UINT(-static_cast<long long>(v)) : UINT(v);
}

BOOL CheckDlgButton(HWND dlg, int id, UINT check) {
  HWND c = GetDlgItem(dlg, id);
  if (!c) return FALSE;
  SendMessageA(c, BM_SETCHECK, check, 0);
  return TRUE;
}

UINT IsDlgButtonChecked(HWND dlg, int id) {
  HWND c = GetDlgItem(dlg, id);
  return c ? UINT(SendMessageA(c, BM_GETCHECK, 0, 0)) : 0;
}

// Ids in the range without a control are skipped, and a check outside the range clears every
// button in it.
BOOL CheckRadioButton(HWND dlg, int first, int last, int check) {
  for (int id = first; id <= last; ++id)
    if (HWND c = GetDlgItem(dlg, id)) SendMessageA(c, BM_SETCHECK, id == check ? BST_CHECKED : BST_UNCHECKED, 0);
  return TRUE;
}

LRESULT SendDlgItemMessageA(HWND dlg, int id, UINT m, WPARAM wp, LPARAM lp) {
  HWND c = GetDlgItem(dlg, id);
  return c ? SendMessageA(c, m, wp, lp) : 0;
}

// Uses the base units of the dialog's own font, as Create did for the items. With 6 and 13, a
// right edge of 40 becomes 60 and a bottom of 14 becomes 22.
BOOL MapDialogRect(HWND dlg, LPRECT r) {
  DlgInfo* info = InfoOf(dlg);
  if (!info || !r) return FALSE;
  r->left = r->left * info->baseX / 4;
  r->right = r->right * info->baseX / 4;
  r->top = r->top * info->baseY / 8;
  r->bottom = r->bottom * info->baseY / 8;
  return TRUE;
}

LONG GetDialogBaseUnits() {
  // The font metrics need the application, which this makes.
  winui::ProcessQtEvents();
  int bx = 8, by = 16;
  BaseUnits(QFont(), bx, by);
  return MAKELONG(bx, by);
}

// --- scripted answers ----------------------------------------------------------

namespace wintest {

// Expectations are used up in the order they were added.
void ExpectDialog(std::string name, DialogFiller fill) {
  Sc().queue.push_back(Expectation{std::move(name), std::move(fill)});
}

const std::vector<DialogSeen>& DialogsSeen() { return Sc().seen; }

// Reports the problems and the dialogs that never came, then clears the script. DialogsSeen has to
// be read before this, and a second call returns an empty string.
std::string VerifyDialogs() {
  Script& s = Sc();
  std::string out;
  for (const std::string& p : s.problems) out += p + "\n";
  for (const Expectation& e : s.queue) out += "expected dialog \"" + e.name + "\" never came\n";
  ResetDialogs();
  return out;
}

void ResetDialogs() {
  Script& s = Sc();
  s.queue.clear();
  s.seen.clear();
  s.problems.clear();
}

void PressButton(HWND dlg, int id) {
  HWND c = GetDlgItem(dlg, id);
  if (c)
    SendMessageA(c, BM_CLICK, 0, 0);
  else
    SendMessageA(dlg, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), 0);
}

void TypeText(HWND dlg, int id, const char* text) {
  HWND c = GetDlgItem(dlg, id);
  if (!c) return;
  char cls[32] = "";
  GetClassNameA(c, cls, sizeof cls);
  SetWindowTextA(c, text);
  // Setting a combo box's text does not notify the parent as typing does, so the two notifications
  // are sent by hand, in the order typing gives them.
  if (lstrcmpiA(cls, WC_COMBOBOXA) == 0) {
    winctl::NotifyParent(c, CBN_EDITUPDATE);
    winctl::NotifyParent(c, CBN_EDITCHANGE);
  }
}

void ChooseItem(HWND dlg, int id, int index) {
  HWND c = GetDlgItem(dlg, id);
  if (!c) return;
  char cls[32] = "";
  GetClassNameA(c, cls, sizeof cls);
  if (lstrcmpiA(cls, WC_COMBOBOXA) == 0) {
    // Selecting by message does not notify the parent, so the notifications of a user's choice
    // follow by hand. A list box below sends its own only when it has LBS_NOTIFY.
    SendMessageA(c, CB_SETCURSEL, WPARAM(index), 0);
    winctl::NotifyParent(c, CBN_SELCHANGE);
    winctl::NotifyParent(c, CBN_SELENDOK);
  } else if (lstrcmpiA(cls, WC_LISTBOXA) == 0) {
    SendMessageA(c, LB_SETCURSEL, WPARAM(index), 0);
    if (GetWindowLongA(c, GWL_STYLE) & LBS_NOTIFY) winctl::NotifyParent(c, LBN_SELCHANGE);
  }
}

}  // namespace wintest
