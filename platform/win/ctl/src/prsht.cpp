// Property sheets over the layer's dialogs and the window half's tab control.
#include "ctlimpl.h"

#include <win/prsht.h>
#include <win/templates.h>

#include <algorithm>
#include <map>
#include <memory>
#include <vector>

namespace {

// Shows property sheets and wizards as dialogs built from templates made in memory. PropertySheetA
// copies the caller's pages into a Sheet, sizes a frame around the largest page and runs it with
// SheetProc, which finds the Sheet again through DWLP_USER. MakePage creates a page's dialog on
// its first visit. ChangeTo, Apply and Cancel send the pages PSN_ notifications, whose answers can
// hold back a move or the closing. A modal sheet belongs to PropertySheetA, while a modeless one
// is freed in WM_NCDESTROY.
struct Page {
  PROPSHEETPAGEA psp{};
  std::string title;
  wintpl::DialogTemplate tpl;
  HWND hwnd = nullptr;
};

struct Sheet {
  // Filled before the dialog is created and not resized afterwards: MakePage hands page dialogs
  // the address of their psp, which a growing vector would move.
  std::vector<Page> pages;
  // The index of the shown page, -1 until the first ChangeTo succeeds.
  int cur = -1;
  HWND hwnd = nullptr, tab = nullptr;
  bool modal = true;
  // Set once the pages have accepted an Apply or a wizard its Finish; it makes a later Cancel
  // return 1 instead of 0.
  bool applied = false;
  DWORD flags = 0;
  std::string caption;
  UINT start = 0;
  PFNPROPSHEETCALLBACK callback = nullptr;
  bool wizard = false;
  HWND area = nullptr;  // a wizard's page area (a hidden static)
};

// The wizard's page area: a hidden static item.
constexpr int kWizardArea = 0x3026;

// A handle is the address of its own heap copy. The map owns the copy and also checks handles: one
// it does not hold is refused without being dereferenced.
std::map<HPROPSHEETPAGE, std::unique_ptr<PROPSHEETPAGEA>>& Handles() {
  static std::map<HPROPSHEETPAGE, std::unique_ptr<PROPSHEETPAGEA>> m;
  return m;
}

// Null until WM_INITDIALOG has stored the pointer, because a dialog can receive messages before
// that.
Sheet* SheetOf(HWND dlg) { return reinterpret_cast<Sheet*>(GetWindowLongPtrA(dlg, DWLP_USER)); }

LRESULT Notify(Sheet* s, int i, UINT code, LPARAM lp = 0) {
  // A page that was never created answers 0, which reads as consent, so pages the user has not
  // visited cannot block anything.
  if (i < 0 || size_t(i) >= s->pages.size() || !IsWindow(s->pages[size_t(i)].hwnd)) return 0;
  PSHNOTIFY n{};
  n.hdr.hwndFrom = s->hwnd;
  n.hdr.idFrom = 0;
  n.hdr.code = code;
  n.lParam = lp;
  return SendMessageA(s->pages[size_t(i)].hwnd, WM_NOTIFY, 0, LPARAM(&n));
}

// The page area: the tab control's display rectangle in sheet coordinates.
RECT PageArea(Sheet* s) {
  RECT r{};
  // A wizard has no tab control; its hidden static marks the area and needs no adjusting. For a
  // tab control the window rectangle is shrunk to the part below the tabs by TCM_ADJUSTRECT.
  GetWindowRect(s->wizard ? s->area : s->tab, &r);
  POINT tl{r.left, r.top}, br{r.right, r.bottom};
  ScreenToClient(s->hwnd, &tl);
  ScreenToClient(s->hwnd, &br);
  RECT a{tl.x, tl.y, br.x, br.y};
  if (!s->wizard) SendMessageA(s->tab, TCM_ADJUSTRECT, FALSE, LPARAM(&a));
  return a;
}

bool MakePage(Sheet* s, int i) {
  Page& p = s->pages[size_t(i)];
  if (p.hwnd) return true;
  // Works on a copy, so the loaded template stays as it was. The page's popup frame and caption
  // are stripped to make it a child of the sheet, and WS_VISIBLE goes too, so the page stays
  // hidden until ChangeTo shows it.
  wintpl::DialogTemplate t = p.tpl;
  t.style = (t.style & ~DWORD(WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_THICKFRAME | DS_MODALFRAME | WS_VISIBLE)) |
            WS_CHILD | DS_CONTROL;
  t.x = t.y = 0;
  // The page's WM_INITDIALOG receives the sheet's own copy of its PROPSHEETPAGEA as lParam.
  p.hwnd = CreateDialogIndirectParamA(p.psp.hInstance, &t, s->hwnd, p.psp.pfnDlgProc, LPARAM(&p.psp));
  if (!p.hwnd) return false;
  RECT a = PageArea(s);
  SetWindowPos(p.hwnd, HWND_TOP, a.left, a.top, a.right - a.left, a.bottom - a.top, SWP_NOACTIVATE);
  return true;
}

// Moves to page i: the current page may refuse to be left.
bool ChangeTo(Sheet* s, int i, bool askCurrent = true) {
  if (i < 0 || size_t(i) >= s->pages.size()) return false;
  if (i == s->cur) return true;
  // askCurrent is false where the current page has already been asked, or where it has no say, as
  // when Apply jumps to a page that refused.
  if (askCurrent && s->cur >= 0 && Notify(s, s->cur, PSN_KILLACTIVE)) {
    SendMessageA(s->tab, TCM_SETCURSEL, WPARAM(s->cur), 0);
    return false;
  }
  // Created before cur changes, so a page that cannot be made leaves the present one current.
  if (!MakePage(s, i)) return false;
  int old = s->cur;
  // Set before PSN_SETACTIVE, so a page that asks the sheet for the current page from its handler
  // already gets itself.
  s->cur = i;
  Notify(s, i, PSN_SETACTIVE);
  if (old >= 0 && IsWindow(s->pages[size_t(old)].hwnd)) ShowWindow(s->pages[size_t(old)].hwnd, SW_HIDE);
  ShowWindow(s->pages[size_t(i)].hwnd, SW_SHOW);
  if (!s->wizard) SendMessageA(s->tab, TCM_SETCURSEL, WPARAM(i), 0);
  return true;
}

// The page a PSN_WIZBACK / PSN_WIZNEXT answer names: 0 the neighbour in
// `step`'s direction, -1 none (stay), else the page of that template id.
int WizardTarget(Sheet* s, LRESULT answer, int step) {
  if (answer == -1) return -1;
  // May point outside the sheet: Back on page 0 gives -1, which the caller takes as staying, and
  // Next on page 2 of 3 gives 3, which ChangeTo refuses by its range test.
  if (answer == 0) return s->cur + step;
  for (size_t i = 0; i < s->pages.size(); ++i) {
    LPCSTR t = s->pages[i].psp.pszTemplate;
    // Only pages with a numeric template id can be named by an answer; string names are passed
    // over.
    if (IS_INTRESOURCE(t) && LRESULT(reinterpret_cast<ULONG_PTR>(t)) == answer) return int(i);
  }
  return -1;
}

LRESULT NotifyResult(Sheet* s, int i, UINT code) {
  if (i < 0 || size_t(i) >= s->pages.size() || !IsWindow(s->pages[size_t(i)].hwnd)) return 0;
  // Cleared first, so an answer left from an earlier notification, such as a -1 that refused Next,
  // is not taken for the answer to this one.
  SetWindowLongPtrA(s->pages[size_t(i)].hwnd, DWLP_MSGRESULT, 0);
  LRESULT r = Notify(s, i, code);
  return r;
}

void SetWizardButtons(Sheet* s, DWORD flags) {
  HWND back = GetDlgItem(s->hwnd, ID_WIZBACK), next = GetDlgItem(s->hwnd, ID_WIZNEXT),
       finish = GetDlgItem(s->hwnd, ID_WIZFINISH);
  // Next and Finish lie in the same place, so exactly one is shown. PSWIZB_DISABLEDFINISH shows
  // Finish greyed; with neither finish flag Next is shown, greyed unless PSWIZB_NEXT is set. The
  // default button follows the shown one.
  bool showFinish = (flags & (PSWIZB_FINISH | PSWIZB_DISABLEDFINISH)) != 0;
  EnableWindow(back, (flags & PSWIZB_BACK) ? TRUE : FALSE);
  EnableWindow(next, (flags & PSWIZB_NEXT) ? TRUE : FALSE);
  EnableWindow(finish, (flags & PSWIZB_FINISH) ? TRUE : FALSE);
  ShowWindow(next, showFinish ? SW_HIDE : SW_SHOW);
  ShowWindow(finish, showFinish ? SW_SHOW : SW_HIDE);
  SendMessageA(s->hwnd, DM_SETDEFID, WPARAM(showFinish ? ID_WIZFINISH : ID_WIZNEXT), 0);
}

// Presses a wizard button when it is shown and enabled.
bool Usable(HWND b) { return b && (GetWindowLongA(b, GWL_STYLE) & WS_VISIBLE) && IsWindowEnabled(b); }

// Asks the current page to let go, then sends PSN_APPLY to the created pages in order, with lParam
// TRUE for OK and FALSE for Apply. The first refusal stops the round: later pages are not told,
// and earlier ones have already applied. PSNRET_INVALID also brings the refusing page to the
// front, while PSNRET_INVALID_NOCHANGEPAGE leaves the view alone.
bool Apply(Sheet* s, bool ok) {
  if (s->cur >= 0 && Notify(s, s->cur, PSN_KILLACTIVE)) return false;
  for (size_t i = 0; i < s->pages.size(); ++i) {
    if (!s->pages[i].hwnd) continue;
    LRESULT r = Notify(s, int(i), PSN_APPLY, ok ? TRUE : FALSE);
    if (r == PSNRET_INVALID || r == PSNRET_INVALID_NOCHANGEPAGE) {
      if (r == PSNRET_INVALID) ChangeTo(s, int(i), false);
      return false;
    }
  }
  s->applied = true;
  if (HWND a = GetDlgItem(s->hwnd, ID_APPLY_NOW)) EnableWindow(a, FALSE);
  return true;
}

// Destroying a modeless sheet reaches WM_NCDESTROY, which deletes s, so callers must not use s
// after this returns.
void Finish(Sheet* s, INT_PTR result) {
  if (s->modal)
    EndDialog(s->hwnd, result);
  else
    DestroyWindow(s->hwnd);
}

void Cancel(Sheet* s) {
  // Only the current page can refuse the cancel. After that the created pages get PSN_RESET, whose
  // answers are ignored.
  if (s->cur >= 0 && Notify(s, s->cur, PSN_QUERYCANCEL)) return;
  for (size_t i = 0; i < s->pages.size(); ++i)
    if (s->pages[i].hwnd) Notify(s, int(i), PSN_RESET);
  Finish(s, s->applied ? 1 : 0);
}

INT_PTR SheetProc(HWND dlg, UINT m, WPARAM wp, LPARAM lp) {
  Sheet* s = SheetOf(dlg);
  switch (m) {
    case WM_INITDIALOG: {
      s = reinterpret_cast<Sheet*>(lp);
      // Stored before anything below can send a message back to the sheet, since handlers find s
      // only through it.
      SetWindowLongPtrA(dlg, DWLP_USER, lp);
      s->hwnd = dlg;
      s->tab = GetDlgItem(dlg, IDC_PSTAB);
      for (size_t i = 0; i < s->pages.size(); ++i) {
        TCITEMA ti{};
        ti.mask = TCIF_TEXT;
        ti.pszText = s->pages[i].title.data();
        SendMessageA(s->tab, TCM_INSERTITEMA, WPARAM(i), LPARAM(&ti));
      }
      if (HWND a = GetDlgItem(dlg, ID_APPLY_NOW)) EnableWindow(a, FALSE);
      if (s->wizard) {
        s->area = GetDlgItem(dlg, kWizardArea);
        SetWizardButtons(s, PSWIZB_BACK | PSWIZB_NEXT);
      }
      if (s->callback) {
        s->callback(dlg, PSCB_INITIALIZED, 0);
        // The callback may destroy the dialog, and there is then no window left to put a page in.
        if (!IsWindow(dlg)) return FALSE;
      }
      // A start index past the last page falls back to the first.
      UINT start = s->start < s->pages.size() ? s->start : 0;
      ChangeTo(s, int(start), false);
      return FALSE;
    }
    case WM_NOTIFY: {
      auto* h = reinterpret_cast<NMHDR*>(lp);
      if (!s || !h || h->hwndFrom != s->tab) return FALSE;
      if (h->code == TCN_SELCHANGING) {
        LRESULT refuse = s->cur >= 0 ? Notify(s, s->cur, PSN_KILLACTIVE) : 0;
        // TRUE as the message result tells the tab control to keep its present tab.
        SetWindowLongPtrA(dlg, DWLP_MSGRESULT, refuse ? TRUE : FALSE);
        return TRUE;
      }
      if (h->code == TCN_SELCHANGE) {
        // The tab has already moved, and the page was asked at TCN_SELCHANGING; asking again would
        // send PSN_KILLACTIVE twice for one click.
        ChangeTo(s, int(SendMessageA(s->tab, TCM_GETCURSEL, 0, 0)), false);
        return TRUE;
      }
      return FALSE;
    }
    case WM_COMMAND:
      if (!s) return FALSE;
      // Wizard buttons and Enter are handled here; Cancel and Help fall through to the switch
      // shared with property sheets.
      if (s->wizard) {
        HWND next = GetDlgItem(dlg, ID_WIZNEXT), finish = GetDlgItem(dlg, ID_WIZFINISH);
        switch (LOWORD(wp)) {
          case IDOK:  // Enter: the button in Next's place
            if (Usable(finish))
              SendMessageA(dlg, WM_COMMAND, MAKEWPARAM(ID_WIZFINISH, BN_CLICKED), LPARAM(finish));
            else if (Usable(next))
              SendMessageA(dlg, WM_COMMAND, MAKEWPARAM(ID_WIZNEXT, BN_CLICKED), LPARAM(next));
            return TRUE;
          case ID_WIZBACK:
          case ID_WIZNEXT: {
            int step = LOWORD(wp) == ID_WIZBACK ? -1 : 1;
            int to = WizardTarget(s, NotifyResult(s, s->cur, step < 0 ? PSN_WIZBACK : PSN_WIZNEXT), step);
            if (to >= 0) ChangeTo(s, to);
            return TRUE;
          }
          case ID_WIZFINISH:
            // Only the current page is asked, and a nonzero answer keeps the wizard open. The
            // pages get no PSN_APPLY.
            if (!NotifyResult(s, s->cur, PSN_WIZFINISH)) {
              s->applied = true;
              Finish(s, 1);
            }
            return TRUE;
          default: break;
        }
      }
      switch (LOWORD(wp)) {
        case IDOK:
          if (Apply(s, true)) Finish(s, 1);
          return TRUE;
        case IDCANCEL: Cancel(s); return TRUE;
        case ID_APPLY_NOW: Apply(s, false); return TRUE;
        case IDHELP: Notify(s, s->cur, PSN_HELP); return TRUE;
        default: return FALSE;
      }
    case PSM_SETCURSEL: {
      int i = int(wp);  // pages are chosen by index
      SetWindowLongPtrA(dlg, DWLP_MSGRESULT, ChangeTo(s, i) ? TRUE : FALSE);
      return TRUE;
    }
    case PSM_CHANGED:
    case PSM_UNCHANGED:
      // Wizards and sheets with PSH_NOAPPLYNOW have no such button, hence the test.
      if (HWND a = GetDlgItem(dlg, ID_APPLY_NOW)) EnableWindow(a, m == PSM_CHANGED);
      return TRUE;
    case PSM_SETWIZBUTTONS:
      if (s && s->wizard) SetWizardButtons(s, DWORD(lp));
      return TRUE;
    case PSM_PRESSBUTTON: {
      if (s && s->wizard && (wp == PSBTN_BACK || wp == PSBTN_NEXT || wp == PSBTN_FINISH)) {
        int id = wp == PSBTN_BACK ? ID_WIZBACK : wp == PSBTN_NEXT ? ID_WIZNEXT : ID_WIZFINISH;
        // Goes through WM_COMMAND, so a press from code meets the same questions to the page as a
        // click. A hidden or greyed button is ignored.
        if (HWND b = GetDlgItem(dlg, id); Usable(b)) SendMessageA(dlg, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), LPARAM(b));
        return TRUE;
      }
      int id = wp == PSBTN_OK ? IDOK : wp == PSBTN_CANCEL ? IDCANCEL : wp == PSBTN_APPLYNOW ? ID_APPLY_NOW
                                                                   : wp == PSBTN_HELP    ? IDHELP
                                                                                         : 0;
      // A greyed button is not pressed, but one the sheet lacks still has its command sent:
      // PSBTN_OK in a wizard arrives as IDOK and acts like Enter. An unknown code gives id 0 and
      // does nothing.
      if (HWND b = id ? GetDlgItem(dlg, id) : nullptr; b && !IsWindowEnabled(b)) return TRUE;
      if (id) SendMessageA(dlg, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), 0);
      return TRUE;
    }
    case PSM_GETCURRENTPAGEHWND:
      SetWindowLongPtrA(dlg, DWLP_MSGRESULT,
                        LONG_PTR(s && s->cur >= 0 ? s->pages[size_t(s->cur)].hwnd : nullptr));
      return TRUE;
    case PSM_GETTABCONTROL: SetWindowLongPtrA(dlg, DWLP_MSGRESULT, LONG_PTR(s ? s->tab : nullptr)); return TRUE;
    case PSM_QUERYSIBLINGS: {
      LRESULT r = 0;
      // Asks the created pages in order and stops at the first nonzero answer; 0 means that none
      // gave one.
      for (size_t i = 0; s && i < s->pages.size() && !r; ++i)
        if (s->pages[i].hwnd) r = SendMessageA(s->pages[i].hwnd, PSM_QUERYSIBLINGS, wp, lp);
      SetWindowLongPtrA(dlg, DWLP_MSGRESULT, r);
      return TRUE;
    }
    case PSM_SETTITLEA: SetWindowTextA(dlg, reinterpret_cast<LPCSTR>(lp)); return TRUE;
    case WM_NCDESTROY:
      // The last message a window gets, so nothing needs s afterwards. A modal sheet is left to
      // the unique_ptr in PropertySheetA.
      if (s && !s->modal) delete s;
      return FALSE;
    default: return FALSE;
  }
}

}  // namespace

HPROPSHEETPAGE CreatePropertySheetPageA(LPCPROPSHEETPAGEA page) {
  if (!page || !page->pszTemplate) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  // Copies the structure but not its strings, so pszTemplate and pszTitle must stay valid until
  // the sheet has been built.
  auto copy = std::make_unique<PROPSHEETPAGEA>(*page);
  auto h = reinterpret_cast<HPROPSHEETPAGE>(copy.get());
  Handles()[h] = std::move(copy);
  return h;
}

// A sheet that is already built has its own copy of the page and is not affected. An unknown
// handle gives FALSE.
BOOL DestroyPropertySheetPage(HPROPSHEETPAGE page) { return Handles().erase(page) ? TRUE : FALSE; }

INT_PTR PropertySheetA(LPCPROPSHEETHEADERA h) {
  if (!h || h->nPages == 0 || (!h->ppsp && !h->phpage)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return -1;
  }
  auto sheet = std::make_unique<Sheet>();
  sheet->flags = h->dwFlags;
  sheet->modal = !(h->dwFlags & PSH_MODELESS);
  sheet->wizard = (h->dwFlags & PSH_WIZARD) != 0;
  sheet->start = h->nStartPage;
  if (h->dwFlags & PSH_USECALLBACK) sheet->callback = h->pfnCallback;
  short maxCx = 0, maxCy = 0;
  for (UINT i = 0; i < h->nPages; ++i) {
    const PROPSHEETPAGEA* p = nullptr;
    if (h->dwFlags & PSH_PROPSHEETPAGE) {
      p = &h->ppsp[i];
    } else {
      auto it = Handles().find(h->phpage[i]);
      if (it == Handles().end()) {
        SetLastError(ERROR_INVALID_HANDLE);
        return -1;
      }
      p = it->second.get();
    }
    Page pg;
    pg.psp = *p;
    if (!wintpl::LoadDialog(p->hInstance, p->pszTemplate, pg.tpl)) return -1;
    // The page's own title is used only with PSP_USETITLE; otherwise the tab shows the caption of
    // its template.
    pg.title = (p->dwFlags & PSP_USETITLE) && p->pszTitle ? p->pszTitle : pg.tpl.caption;
    maxCx = std::max(maxCx, pg.tpl.cx);
    maxCy = std::max(maxCy, pg.tpl.cy);
    sheet->pages.push_back(std::move(pg));
  }
  // Pages in their own storage: their PROPSHEETPAGEA is what WM_INITDIALOG gets.
  std::string caption = h->pszCaption ? h->pszCaption : "";
  if ((h->dwFlags & PSH_PROPTITLE) && !sheet->wizard) caption = "Properties for " + caption;
  wintpl::DialogTemplate t;
  // A modeless sheet needs WS_VISIBLE, because CreateDialogIndirectParamA does not show a dialog
  // without it.
  t.style = WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME | DS_SETFONT | (sheet->modal ? 0 : WS_VISIBLE);
  t.caption = caption;
  t.pointSize = 8;
  t.face = "MS Shell Dlg";
  // In dialog units, for a largest page of 200 by 100: the tab control is 208 by 122, the buttons
  // start at 4 + 122 + 6 = 132, and the sheet is 216 by 152.
  short tabCx = short(maxCx + 8), tabCy = short(maxCy + 22);
  short by = short(4 + tabCy + 6);
  t.cx = short(tabCx + 8);
  t.cy = short(by + 14 + 6);
  auto add = [&](WORD cls, const char* cname, const char* text, int id, short x, short y, short cx, short cy,
                 DWORD style) {
    wintpl::DialogItem it;
    // With a class name given, cls is ignored; otherwise cls is the number of a predefined class.
    it.windowClass = cname ? wintpl::NameOrId::Text(cname) : wintpl::NameOrId::Id(cls);
    it.text = wintpl::NameOrId::Text(text);
    it.id = DWORD(id);
    it.x = x;
    it.y = y;
    it.cx = cx;
    it.cy = cy;
    it.style = style | WS_CHILD | WS_VISIBLE;
    t.items.push_back(std::move(it));
  };
  if (sheet->wizard) {
    // One page at a time over a rule, the buttons below.
    t.cx = short(maxCx + 8);
    by = short(4 + maxCy + 10);
    t.cy = short(by + 14 + 6);
    // Must be the first item, because the reversal below leaves item 0 in place. Only its
    // rectangle is used, so the visible style that add sets is taken off again.
    add(wintpl::kClassStatic, nullptr, "", kWizardArea, 4, 4, maxCx, maxCy, 0);
    t.items.back().style &= ~DWORD(WS_VISIBLE);
    // Buttons are placed from the right edge inwards. For a 200 wide page the sheet is 208 wide,
    // and without Help Cancel lies at 154, Finish and Next both at 96, and Back at 46.
    short x = short(t.cx - 4 - 50);
    if (h->dwFlags & PSH_HASHELP) {
      add(wintpl::kClassButton, nullptr, "Help", IDHELP, x, by, 50, 14, BS_PUSHBUTTON | WS_TABSTOP);
      x = short(x - 54);
    }
    add(wintpl::kClassButton, nullptr, "Cancel", IDCANCEL, x, by, 50, 14, BS_PUSHBUTTON | WS_TABSTOP);
    x = short(x - 58);
    add(wintpl::kClassButton, nullptr, "Finish", ID_WIZFINISH, x, by, 50, 14, BS_PUSHBUTTON | WS_TABSTOP);
    add(wintpl::kClassButton, nullptr, "&Next >", ID_WIZNEXT, x, by, 50, 14, BS_DEFPUSHBUTTON | WS_TABSTOP);
    x = short(x - 50);
    add(wintpl::kClassButton, nullptr, "< &Back", ID_WIZBACK, x, by, 50, 14, BS_PUSHBUTTON | WS_TABSTOP);
    // Tab order Back, Next, Finish, Cancel, Help.
    std::reverse(t.items.begin() + 1, t.items.end());
  } else {
  // The tab control also has to come first, to stay ahead of the reversed buttons in the tab
  // order.
  add(0, WC_TABCONTROLA, "", IDC_PSTAB, 4, 4, tabCx, tabCy, WS_TABSTOP | WS_CLIPSIBLINGS);
  bool apply = !(h->dwFlags & PSH_NOAPPLYNOW);
  short x = short(t.cx - 4 - 50);
  if (h->dwFlags & PSH_HASHELP) {
    add(wintpl::kClassButton, nullptr, "Help", IDHELP, x, by, 50, 14, BS_PUSHBUTTON | WS_TABSTOP);
    x = short(x - 54);
  }
  if (apply) {
    add(wintpl::kClassButton, nullptr, "&Apply", ID_APPLY_NOW, x, by, 50, 14, BS_PUSHBUTTON | WS_TABSTOP);
    x = short(x - 54);
  }
  add(wintpl::kClassButton, nullptr, "Cancel", IDCANCEL, x, by, 50, 14, BS_PUSHBUTTON | WS_TABSTOP);
  x = short(x - 54);
  add(wintpl::kClassButton, nullptr, "OK", IDOK, x, by, 50, 14, BS_DEFPUSHBUTTON | WS_TABSTOP);
  // The buttons come in tab order OK, Cancel, Apply, Help.
  std::reverse(t.items.begin() + 1, t.items.end());
  }

  if (!sheet->modal) {
    // The dialog outlives this call, so the sheet cannot stay with the local unique_ptr.
    Sheet* raw = sheet.release();
    HWND w = CreateDialogIndirectParamA(h->hInstance, &t, h->hwndParent, SheetProc, LPARAM(raw));
    if (!w) {
      delete raw;
      return -1;
    }
    return INT_PTR(w);
  }
  // The unique_ptr keeps the sheet alive while the modal dialog runs; Finish ends it with 1 for OK
  // or Finish, and with 0 for a Cancel with nothing applied.
  return winctl::RunNamedDialog("PropertySheet", t, h->hwndParent, SheetProc, LPARAM(sheet.get()));
}
