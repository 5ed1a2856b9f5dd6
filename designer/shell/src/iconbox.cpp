// The tool box.
#include <kx/uihelp.h>
#include <kxdesk_ids.h>
#include <shell/globals.h>
#include <shell/iconbox.h>
#include <shell/messages.h>

namespace kxshell {

// Describes the tool strip as a table of separators and buttons and runs the window that shows it.
// SetupWindow turns the layout's entries into child buttons, whose clicks and hovers come back to
// WindowProc as WM_COMMAND: a click is passed to the parent, a hover shows the command's help
// text. The parent gives the strip its place through Layout, and Show asks it to do so again. The
// table is built once, and its order fixes both the buttons' positions and their image numbers.
const ToolBoxLayout& MainToolBox() {
  static const ToolBoxLayout layout = [] {
    ToolBoxLayout l{31, 0, 5, {}};
    auto sep = [&l] { l.entries.push_back({kToolSeparator, 0, 0, 8, 22}); };
    auto button = [&l](WORD id) { l.entries.push_back({kToolButton, id, 0, 23, 22}); };
    sep();
    for (WORD id : {CM_NEWPROGRAM, CM_OPENPROGRAM, CM_SAVEPROGRAM}) button(id);
    sep();
    for (WORD id : {CM_PRINTFLOW, CM_ZOOMIN, CM_ZOOMOUT, CM_ZOOMNORMAL}) button(id);
    sep();
    for (WORD id : {CM_CUT, CM_COPY, CM_PASTE}) button(id);
    sep();
    for (WORD id : {CM_DELETE, CM_BLOCKPROPERTIES}) button(id);
    sep();
    for (WORD id : {CM_STUBLINE, CM_CREATETEXTNOTE}) button(id);
    sep();
    button(CM_HELPTOPICS);
    return l;
  }();
  return layout;
}

}  // namespace kxshell

namespace {
KXToolBar* g_sessionToolBar = nullptr;
}

KXToolBar* IconBoxChild::SessionToolBar() { return g_sessionToolBar; }

IconBoxChild::IconBoxChild(TWindow* frame, const kxshell::ToolBoxLayout& layout) : TWindow(frame), m_Layout(layout) {
  Attr.Style = WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS;
  Attr.X = 0;
  Attr.Y = 0;
  Attr.W = 0;
  Attr.H = layout.stripHeight;
  m_ToolBar.SetOwner(this);
  // The strip constructed last provides the session's tool bar.
  g_sessionToolBar = &m_ToolBar;
}

IconBoxChild::~IconBoxChild() {
  // Clears the pointer only if it is still this strip's own, so destroying an older strip leaves a
  // newer one's tool bar in place.
  if (g_sessionToolBar == &m_ToolBar) g_sessionToolBar = nullptr;
}

void IconBoxChild::GetWindowClass(WNDCLASSA& wc) {
  TWindow::GetWindowClass(wc);
  if (BrushObject* b = kxshell::NamedBrushes().Find("iconbox_background")) wc.hbrBackground = b->m_hBrush;
}

// Places the entries from left to right, starting one spacing in. Images are numbered by button
// alone, separators taking none: in the main tool box the first three buttons get 0 to 2 and
// CM_PRINTFLOW, after a separator, gets 3. Inserting a button therefore shifts the image of every
// later one.
void IconBoxChild::SetupWindow() {
  TWindow::SetupWindow();
  RegisterBitButtonClass();
  int x = m_Layout.spacing;
  const int y = m_Layout.top;
  LONG image = 0;
  for (const kxshell::ToolBoxEntry& e : m_Layout.entries) {
    if (e.kind == kxshell::kToolButton) {
      BitButtonParams params{image, nullptr, 10};
      ::CreateWindowExA(0, "BITBUTTON", "", WS_CHILD | WS_VISIBLE, x, y, e.width, e.height, HWindow,
                        reinterpret_cast<HMENU>(static_cast<UINT_PTR>(e.id)), GetWindowInstance(HWindow), &params);
      m_Buttons.push_back({e.id, image});
      ++image;
    } else if (e.kind != kxshell::kToolSeparator) {
      MessageBoxId(30, nullptr, MB_OK | MB_ICONEXCLAMATION, int(e.kind));
      // An unknown kind is reported and takes up neither width nor an image number.
      continue;
    }
    x += e.width + m_Layout.spacing;
  }
}

void IconBoxChild::Show(bool on) {
  m_bShown = on;
  ShowWindow(on ? SW_SHOW : SW_HIDE);
  // SendMessage returns only after the parent has handled the relayout, so the strip's space is
  // already taken or given back when Show ends.
  if (Parent && Parent->HWindow) ::SendMessageA(Parent->HWindow, UM_RELAYOUT, 0, 0);
}

// Takes the strip's height off the top of r, leaving the rest for whatever is laid out next. A
// hidden strip leaves r unchanged.
void IconBoxChild::Layout(RECT& r) {
  if (!m_bShown) return;
  ::SetWindowPos(HWindow, nullptr, r.left, r.top, r.right - r.left, m_Layout.stripHeight,
                 SWP_NOZORDER | SWP_NOACTIVATE);
  r.top += m_Layout.stripHeight;
}

void IconBoxChild::Paint() {
  PAINTSTRUCT ps;
  HDC dc = ::BeginPaint(HWindow, &ps);
  RECT c{};
  ::GetClientRect(HWindow, &c);
  PenObject* divider = kxshell::NamedPens().Find("divider");
  HGDIOBJ old = divider ? ::SelectObject(dc, divider->m_hPen) : nullptr;
  ::MoveToEx(dc, 1, 0, nullptr);
  ::LineTo(dc, c.right - 2, 0);
  ::MoveToEx(dc, 0, c.bottom - 1, nullptr);
  ::LineTo(dc, c.right, c.bottom - 1);
  ::SelectObject(dc, ::GetStockObject(WHITE_PEN));
  ::MoveToEx(dc, 1, 1, nullptr);
  ::LineTo(dc, c.right - 2, 1);
  if (old) ::SelectObject(dc, old);
  ::EndPaint(HWindow, &ps);
}

LRESULT IconBoxChild::WindowProc(UINT msg, WPARAM wp, LPARAM lp) {
  switch (msg) {
    case WM_PAINT:
      Paint();
      return 0;
    case WM_COMMAND: {
      const UINT id = LOWORD(wp);
      // A hover arrives as WM_COMMAND too, so it must be sorted out here or it would run the
      // command. An id without a string leaves the status line as it is.
      if (HIWORD(wp) == BBN_HOVER) {
        char text[129] = {};
        if (::LoadStringA(GetWindowInstance(HWindow), id, text, sizeof text) > 0) ShowStatusMessage(text, FALSE);
        return 0;
      }
      // Sent on with a zero notification code and no control handle, so the parent sees it just
      // like a menu choice.
      if (Parent && Parent->HWindow) ::SendMessageA(Parent->HWindow, WM_COMMAND, MAKEWPARAM(id, 0), 0);
      return 0;
    }
    case WM_MOUSEMOVE:
      // The mouse is over the strip itself and not over a button, so the last hover text is
      // cleared.
      ShowStatusMessage(nullptr, FALSE);
      return 0;
    default:
      return TWindow::WindowProc(msg, wp, lp);
  }
}
