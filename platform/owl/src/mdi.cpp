// The framework's MDI classes.
#include <owl/mdi.h>

#include <algorithm>
#include <cstring>

// Builds the MDI frame, client and children, and a frame that docks decorations around the client.
// The frame looks up its window menu before the client is made, because the client passes that
// menu to Windows in its creation data. Menu commands go from the active child to the client and
// then to the frame. Layout works inward from the usable client area, each visible decoration
// shrinking the rectangle left for the client.
TMDIClient::TMDIClient(TModule* module) : TWindow(static_cast<TWindow*>(nullptr), nullptr, module) {
  Attr.Style = WS_CHILD | WS_VISIBLE | WS_CLIPCHILDREN | WS_GROUP | WS_TABSTOP;
}

bool TMDIClient::Create() {
  if (HWindow) return true;
  // Windows numbers the children's entries in the window menu upward from this id: the first child
  // gets 0xFF00, the second 0xFF01.
  CLIENTCREATESTRUCT ccs{windowMenu_, IDW_FIRSTMDICHILD};
  RECT r{};
  if (Parent && Parent->HWindow) ::GetClientRect(Parent->HWindow, &r);
  HWND h = CreateWindowExA(Attr.ExStyle, WC_MDICLIENTA, "", Attr.Style, 0, 0, r.right, r.bottom,
                           Parent ? Parent->HWindow : nullptr, reinterpret_cast<HMENU>(INT_PTR(Attr.Id)),
                           Module ? Module->GetInstance() : nullptr, &ccs);
  if (!h) return false;
  // MDICLIENT is a system class with its own procedure, so that one is kept in DefaultProc before
  // the framework's takes its place.
  DefaultProc = reinterpret_cast<WNDPROC>(SetWindowLongPtrA(h, GWLP_WNDPROC, LONG_PTR(OwlStdWndProc)));
  Attach(h);
  SetupWindow();
  return true;
}

bool TMDIClient::Find(TEventInfo& ev) {
  // A zero lParam marks a menu or accelerator command; commands from controls carry a window
  // handle and skip the switch.
  if (ev.Msg == WM_COMMAND && ev.LParam == 0) {
    switch (ev.Id) {
      case CM_CASCADECHILDREN: CascadeChildren(); return true;
      case CM_TILECHILDREN: TileChildren(MDITILE_VERTICAL); return true;
      case CM_TILECHILDRENHORIZ: TileChildren(MDITILE_HORIZONTAL); return true;
      case CM_ARRANGEICONS: ArrangeIcons(); return true;
      case CM_CLOSECHILDREN: CloseChildren(); return true;
      case CM_CREATECHILD: CreateChild(); return true;
      default: break;
    }
  }
  return TWindow::Find(ev);
}

TMDIChild* TMDIClient::GetActiveMDIChild() {
  return dynamic_cast<TMDIChild*>(TWindow::FromHandle(reinterpret_cast<HWND>(SendMessage(WM_MDIGETACTIVE))));
}

bool TMDIClient::CloseChildren() {
  // The loops below run over a copy, since children are flagged wfDeleteOnClose and destroying one
  // can change Children.
  std::vector<TMDIChild*> kids;
  for (TWindow* c : Children)
    if (auto* k = dynamic_cast<TMDIChild*>(c); k && k->IsWindow()) kids.push_back(k);
  // Every child must agree before the first is destroyed. If the second of three refuses, the
  // third is not asked and all three stay open.
  for (TMDIChild* k : kids)
    if (!k->CanClose()) return false;
  for (TMDIChild* k : kids) k->Destroy();
  return true;
}

// A child whose window cannot be made is deleted here, so the caller gets either a child with a
// window or null. A null from InitChild is passed on.
TMDIChild* TMDIClient::CreateChild() {
  TMDIChild* c = InitChild();
  if (c && !c->Create()) {
    delete c;
    return nullptr;
  }
  return c;
}

TMDIChild* TMDIClient::InitChild() { return new TMDIChild(*this); }

TMDIChild::TMDIChild(TMDIClient& parent, const char* title, TWindow* client, bool shrink, TModule* module)
    : TFrameWindow(&parent, title, client, shrink, module) {
  Attr.Style = WS_VISIBLE;
  Attr.X = Attr.Y = Attr.W = Attr.H = CW_USEDEFAULT;
  // The object is deleted with its window, so a child must come from new, and pointers to it must
  // not be used after it closes.
  SetFlag(wfDeleteOnClose);
}

bool TMDIChild::Create() {
  if (HWindow) return true;
  if (!Parent || !Parent->HWindow) return false;
  HINSTANCE inst = Module ? Module->GetInstance() : nullptr;
  WNDCLASSA wc{};
  // The class is registered once per module instance; later children find it here and skip the
  // registration.
  if (!GetClassInfoA(inst, GetClassName(), &wc)) {
    wc = WNDCLASSA{};
    GetWindowClass(wc);
    wc.lpszClassName = GetClassName();
    if (!RegisterClassA(&wc)) return false;
  }
  MDICREATESTRUCTA mcs{GetClassName(), Title.c_str(), inst, Attr.X, Attr.Y, Attr.W, Attr.H, Attr.Style, 0};
  // WM_MDICREATE delivers the new window's first messages before it returns, so the object is
  // announced beforehand. The Attach below serves a window that was not bound on the way.
  SetCreating(this);
  HWND h = reinterpret_cast<HWND>(::SendMessageA(Parent->HWindow, WM_MDICREATE, 0, LPARAM(&mcs)));
  SetCreating(nullptr);
  if (!h) return false;
  if (!HWindow) Attach(h);
  SetupWindow();
  return ::IsWindow(h);
}

// Goes through the client rather than DestroyWindow, so that the client can activate another child
// and update the window menu. The return value is unused.
void TMDIChild::Destroy(int) {
  if (HWindow && Parent && Parent->HWindow) ::SendMessageA(Parent->HWindow, WM_MDIDESTROY, WPARAM(HWindow), 0);
}

TMDIFrame::TMDIFrame(const char* title, LPCSTR menuResId, TMDIClient& client, TModule* module)
    : TFrameWindow(nullptr, title, &client, false, module), client_(&client) {
  // An integer id becomes text that the resource functions read as a number: id 100 is stored as
  // "#100".
  if (menuResId) menuName_ = IS_INTRESOURCE(menuResId) ? "#" + std::to_string(uintptr_t(menuResId)) : menuResId;
}

void TMDIFrame::SetupWindow() {
  // The menu first: the client lists its children in the window menu.
  if (!menuName_.empty() && AssignMenu(menuName_.c_str())) {
    int n = GetMenuItemCount(HMenu);
    for (int i = 0; i < n; ++i) {
      char t[64] = "";
      GetMenuStringA(HMenu, UINT(i), t, sizeof t, MF_BYPOSITION);
      std::string plain;
      // Mnemonic marks are dropped before comparing, so "&Window" matches "Window", in any letter
      // case. If several items match, the last one is used.
      for (const char* p = t; *p; ++p)
        if (*p != '&') plain.push_back(*p);
      if (lstrcmpiA(plain.c_str(), "Window") == 0) client_->windowMenu_ = GetSubMenu(HMenu, i);
    }
  }
  Attr.Menu.clear();
  TFrameWindow::SetupWindow();
}

bool TMDIFrame::PreProcessMsg(MSG& msg) {
  // MDI system keys such as Ctrl+F4 and Ctrl+F6 are tried before the frame's own accelerators.
  if (client_ && client_->HWindow && TranslateMDISysAccel(client_->HWindow, &msg)) return true;
  return TFrameWindow::PreProcessMsg(msg);
}

LRESULT TMDIFrame::WindowProc(UINT m, WPARAM wp, LPARAM lp) {
  // Menu commands go to the active child first, then the client, then here.
  if (m == WM_COMMAND && lp == 0 && client_ && client_->HWindow) {
    TEventInfo ev{m, UINT(LOWORD(wp)), wp, lp};
    if (TMDIChild* c = client_->GetActiveMDIChild(); c && c->Find(ev)) return ev.Result;
    if (client_->Find(ev)) return ev.Result;
  }
  return TFrameWindow::WindowProc(m, wp, lp);
}

LRESULT TMDIFrame::DefProc(UINT m, WPARAM wp, LPARAM lp) {
  // DefFrameProc needs the client's handle to carry out commands the handlers left over, such as
  // picking a child from the window menu.
  return ::DefFrameProcA(HWindow, client_ ? client_->HWindow : nullptr, m, wp, lp);
}

void TDecoratedMDIFrame::Insert(TWindow& decoration, TLocation where) {
  // A decoration already inserted keeps its first edge and its place in the order; the second call
  // changes nothing.
  for (auto& d : decorations_)
    if (d.window == &decoration) return;
  if (decoration.GetParent() != this) {
    decoration.DetachFromParent();
    decoration.Parent = this;
    AddChild(&decoration);
  }
  decorations_.push_back({&decoration, where});
  if (HWindow && !decoration.HWindow) decoration.Create();
  if (HWindow) Layout();
}

// Repeats the arithmetic of Layout without moving anything, so the two must change together. With
// a usable area of 400 by 300, a top bar 20 high and a left bar 50 wide leave (50, 20, 400, 300).
// The min and max calls stop an oversized decoration at the opposite edge, leaving an empty
// rectangle rather than an inverted one.
TRect TDecoratedMDIFrame::GetClientArea() {
  TRect r = GetUsableClientRect();
  for (auto& d : decorations_) {
    HWND h = d.window->HWindow;
    if (!h || !::IsWindow(h) || !::IsWindowVisible(h)) continue;
    TRect w = d.window->GetWindowRect();
    switch (d.where) {
      case Top: r.top = std::min<LONG>(r.bottom, r.top + w.Height()); break;
      case Bottom: r.bottom = std::max<LONG>(r.top, r.bottom - w.Height()); break;
      case Left: r.left = std::min<LONG>(r.right, r.left + w.Width()); break;
      case Right: r.right = std::max<LONG>(r.left, r.right - w.Width()); break;
    }
  }
  return r;
}

void TDecoratedMDIFrame::Layout() {
  if (!HWindow) return;
  TRect r = GetUsableClientRect();
  // Insertion order decides the corners: after a top bar 20 high, a left bar starts at y = 20;
  // inserted first, it would take the full height and the top bar would start to its right.
  for (auto& d : decorations_) {
    HWND h = d.window->HWindow;
    if (!h || !::IsWindow(h) || !::IsWindowVisible(h)) continue;
    TRect w = d.window->GetWindowRect();
    TRect place;
    switch (d.where) {
      case Top:
        place = TRect(r.left, r.top, r.right, std::min<LONG>(r.bottom, r.top + w.Height()));
        r.top = place.bottom;
        break;
      case Bottom:
        place = TRect(r.left, std::max<LONG>(r.top, r.bottom - w.Height()), r.right, r.bottom);
        r.bottom = place.top;
        break;
      case Left:
        place = TRect(r.left, r.top, std::min<LONG>(r.right, r.left + w.Width()), r.bottom);
        r.left = place.right;
        break;
      case Right:
        place = TRect(std::max<LONG>(r.left, r.right - w.Width()), r.top, r.right, r.bottom);
        r.right = place.left;
        break;
    }
    d.window->MoveWindow(place, true);
  }
  if (TMDIClient* c = GetClientWindow(); c && c->HWindow) c->MoveWindow(r, true);
}

void TDecoratedMDIFrame::SetupWindow() {
  TMDIFrame::SetupWindow();
  Layout();
}

void TDecoratedMDIFrame::EvSize(UINT sizeType, const TSize& size) {
  TMDIFrame::EvSize(sizeType, size);
  // A minimized frame has no useful client area, so the placement is left alone until it is
  // restored.
  if (sizeType != SIZE_MINIMIZED) Layout();
}
