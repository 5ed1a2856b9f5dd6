// Framework windows, frames, modules and the application.
#include <owl/window.h>

#include <win/uiqt.h>

#include <QWidget>

#include <algorithm>

namespace {

const char kProp[] = "OwlWindowObject";
thread_local TWindow* tCreating = nullptr;

bool PreTranslateHook(MSG* msg) { return msg && TApplication::ProcessAppMsg(*msg); }

struct HookRegistrar {
  HookRegistrar() { winctl::AddPreTranslateHandler(PreTranslateHook); }
} hookRegistrar;

}  // namespace

// --- modules --------------------------------------------------------------------

TModule::TModule(const char* name, HINSTANCE inst) : Name(name ? name : ""), Instance(inst) {
  if (!Instance && !name) Instance = GetModuleHandleA(nullptr);
}

TWindow* TModule::GetWindowPtr(HWND h) { return TWindow::FromHandle(h); }

TApplication* TApplication::current_ = nullptr;

TApplication::TApplication(const char* name) : TModule(name, GetModuleHandleA(nullptr)) {
  if (!current_) current_ = this;
}

TApplication::~TApplication() {
  if (current_ == this) current_ = nullptr;
}

bool TApplication::ProcessAppMsg(MSG& msg) {
  for (HWND h = msg.hwnd; h && ::IsWindow(h);) {
    if (TWindow* w = TWindow::FromHandle(h))
      if (w->PreProcessMsg(msg)) return true;
    if (!(GetWindowLongA(h, GWL_STYLE) & WS_CHILD)) break;
    h = ::GetParent(h);
  }
  return false;
}

int TApplication::MessageLoop() {
  MSG msg;
  for (;;) {
    BOOL got = GetMessageA(&msg, nullptr, 0, 0);
    if (got <= 0) return int(msg.wParam);
    if (!ProcessAppMsg(msg)) {
      TranslateMessage(&msg);
      DispatchMessageA(&msg);
    }
  }
}

int TApplication::Run() {
  InitMainWindow();
  if (MainWindow && !MainWindow->IsWindow() && !MainWindow->Create()) return -1;
  return MessageLoop();
}

// --- windows ----------------------------------------------------------------------

LRESULT OwlStdWndProc(HWND h, UINT m, WPARAM wp, LPARAM lp) {
  TWindow* w = TWindow::FromHandle(h);
  if (!w && tCreating) {
    w = tCreating;
    tCreating = nullptr;
    w->Attach(h);
  }
  if (!w) return DefWindowProcA(h, m, wp, lp);
  return OwlDispatch(w, m, wp, lp);
}

LRESULT OwlDispatch(TWindow* w, UINT m, WPARAM wp, LPARAM lp, bool* unhandled) {
  UINT om = w->curMsg_;
  WPARAM owp = w->curWp_;
  LPARAM olp = w->curLp_;
  bool ou = w->unhandled_;
  w->curMsg_ = m;
  w->curWp_ = wp;
  w->curLp_ = lp;
  w->unhandled_ = false;
  ++w->depth_;
  LRESULT r = w->WindowProc(m, wp, lp);
  --w->depth_;
  if (unhandled) *unhandled = w->unhandled_;
  w->curMsg_ = om;
  w->curWp_ = owp;
  w->curLp_ = olp;
  w->unhandled_ = ou;
  if (m == WM_NCDESTROY) {
    w->Detach();
    if (w->IsFlagSet(wfDeleteOnClose)) w->deletePending_ = true;
  }
  // An object whose window went away inside a nested message is deleted
  // only when its outermost message returns.
  if (w->deletePending_ && w->depth_ == 0) {
    w->deletePending_ = false;
    delete w;
  }
  return r;
}

TWindow::TWindow(TWindow* parent, const char* title, TModule* module)
    : Title(title ? title : ""), Parent(parent), Module(module) {
  if (!Module && parent) Module = parent->Module;
  if (Parent) Parent->AddChild(this);
}

TWindow::TWindow(HWND handle, TModule* module) : Module(module) {
  Flags |= wfAlias;
  Attr.Style = DWORD(GetWindowLongA(handle, GWL_STYLE));
  // A window that has its own object keeps it: its messages still go there,
  // and the alias, when it goes, leaves the window bound to it.
  if (FromHandle(handle)) HWindow = handle;
  else Attach(handle);
}

TWindow::~TWindow() {
  // Children belong to their parent's object.
  while (!Children.empty()) {
    TWindow* c = Children.back();
    c->ClearFlag(wfDeleteOnClose);
    delete c;
  }
  if (HWindow && !IsFlagSet(wfAlias)) {
    HWND h = HWindow;
    Detach();
    if (::IsWindow(h)) DestroyWindow(h);
  } else if (HWindow) {
    Detach();
  }
  if (Parent) Parent->RemoveChild(this);
}

void TWindow::AddChild(TWindow* c) { Children.push_back(c); }
void TWindow::RemoveChild(TWindow* c) { Children.erase(std::remove(Children.begin(), Children.end(), c), Children.end()); }

void TWindow::Attach(HWND h) {
  HWindow = h;
  SetPropA(h, kProp, this);
}

void TWindow::Detach() {
  if (!HWindow) return;
  if (::IsWindow(HWindow) && GetPropA(HWindow, kProp) == this) {
    RemovePropA(HWindow, kProp);
    if (DefaultProc && WNDPROC(GetWindowLongPtrA(HWindow, GWLP_WNDPROC)) == OwlStdWndProc)
      SetWindowLongPtrA(HWindow, GWLP_WNDPROC, LONG_PTR(DefaultProc));
  }
  HWindow = nullptr;
}

void TWindow::SetCreating(TWindow* w) { tCreating = w; }

TWindow* TWindow::FromHandle(HWND h) {
  if (!h || !::IsWindow(h)) return nullptr;
  return static_cast<TWindow*>(GetPropA(h, kProp));
}

const char* TWindow::GetClassName() { return "OwlWindow"; }

void TWindow::GetWindowClass(WNDCLASSA& wc) {
  wc.style = CS_DBLCLKS;
  wc.lpfnWndProc = OwlStdWndProc;
  wc.hInstance = Module ? Module->GetInstance() : nullptr;
  wc.hCursor = LoadCursorA(nullptr, IDC_ARROW);
  wc.hbrBackground = GetSysColorBrush(COLOR_WINDOW);
  wc.lpszClassName = GetClassName();
}

bool TWindow::Create() {
  if (HWindow) return true;
  const char* cls = GetClassName();
  WNDCLASSA wc{};
  HINSTANCE inst = Module ? Module->GetInstance() : nullptr;
  if (!GetClassInfoA(inst, cls, &wc)) {
    wc = WNDCLASSA{};
    GetWindowClass(wc);
    wc.lpszClassName = cls;
    if (!RegisterClassA(&wc)) return false;
  }
  HWND parent = Parent ? Parent->HWindow : nullptr;
  tCreating = this;
  HWND h = CreateWindowExA(Attr.ExStyle, cls, Title.c_str(), Attr.Style, Attr.X, Attr.Y, Attr.W, Attr.H, parent,
                           (Attr.Style & WS_CHILD) ? reinterpret_cast<HMENU>(INT_PTR(Attr.Id)) : nullptr, inst,
                           Attr.Param);
  tCreating = nullptr;
  if (!h) return false;
  if (!HWindow) Attach(h);
  // A pop-up with a caption keeps its frame.
  if ((Attr.Style & WS_CAPTION) == WS_CAPTION && !(Attr.Style & WS_CHILD))
    if (QWidget* qw = winui::WidgetOf(h)) {
      bool shown = ::IsWindowVisible(h);
      qw->setWindowFlag(Qt::FramelessWindowHint, false);
      qw->setVisible(shown);
    }
  SetupWindow();
  return ::IsWindow(h);
}

void TWindow::SetupWindow() {
  auto kids = Children;
  for (TWindow* c : kids)
    if (!c->HWindow) c->Create();
}

bool TWindow::CanClose() {
  for (TWindow* c : Children)
    if (c->HWindow && !c->CanClose()) return false;
  return true;
}

void TWindow::CloseWindow(int retVal) {
  if (CanClose()) Destroy(retVal);
}

void TWindow::Destroy(int) {
  if (HWindow && ::IsWindow(HWindow) && !IsFlagSet(wfAlias)) DestroyWindow(HWindow);
}

bool TWindow::PreProcessMsg(MSG&) { return false; }

bool TWindow::Find(TEventInfo&) { return false; }

LRESULT TWindow::DefaultProcessing() {
  if (!HWindow) return 0;
  if (IsFlagSet(wfDialog) && !DefaultProc) {
    unhandled_ = true;
    return 0;
  }
  if (DefaultProc) return CallWindowProcA(DefaultProc, HWindow, curMsg_, curWp_, curLp_);
  return DefProc(curMsg_, curWp_, curLp_);
}

LRESULT TWindow::WindowProc(UINT m, WPARAM wp, LPARAM lp) {
  TEventInfo ev{m, m == WM_COMMAND ? UINT(LOWORD(wp)) : 0u, wp, lp};
  if (Find(ev)) return ev.Result;
  switch (m) {
    case WM_SIZE: EvSize(UINT(wp), TSize(LOWORD(lp), HIWORD(lp))); return 0;
    case WM_SYSCOMMAND: return EvSysCommand(UINT(wp), lp);
    case WM_CLOSE: EvClose(); return 0;
    case WM_COMMAND: return EvCommand(LOWORD(wp), reinterpret_cast<HWND>(lp), HIWORD(wp));
    default: return DefaultProcessing();
  }
}

void TWindow::EvSize(UINT, const TSize&) { DefaultProcessing(); }
LRESULT TWindow::EvSysCommand(UINT, LPARAM) { return DefaultProcessing(); }
void TWindow::EvClose() {
  if (DefaultProc || IsFlagSet(wfDialog)) {
    DefaultProcessing();
    return;
  }
  CloseWindow();
}
LRESULT TWindow::EvCommand(UINT, HWND, UINT) { return DefaultProcessing(); }

void TWindow::SetCaption(const char* t) {
  Title = t ? t : "";
  if (HWindow) SetWindowTextA(HWindow, Title.c_str());
}

std::string TWindow::GetCaption() const {
  if (!HWindow) return Title;
  int n = GetWindowTextLengthA(HWindow);
  std::string s(size_t(n) + 1, '\0');
  GetWindowTextA(HWindow, s.data(), n + 1);
  s.resize(size_t(n));
  return s;
}

TRect TWindow::GetClientRect() const {
  RECT r{};
  if (HWindow) ::GetClientRect(HWindow, &r);
  return TRect(r);
}

TRect TWindow::GetWindowRect() const {
  RECT r{};
  if (HWindow) ::GetWindowRect(HWindow, &r);
  return TRect(r);
}

bool TWindow::MoveWindow(const TRect& r, bool repaint) {
  return HWindow && ::MoveWindow(HWindow, r.left, r.top, r.Width(), r.Height(), repaint);
}

int TWindow::MessageBox(const char* text, const char* caption, UINT type) {
  // Without a caption the box is titled with the application's name.
  if (!caption && TApplication::Current()) caption = TApplication::Current()->GetName();
  return ::MessageBoxA(HWindow, text, caption, type);
}

// --- frames -----------------------------------------------------------------------

TFrameWindow::TFrameWindow(TWindow* parent, const char* title, TWindow* client, bool, TModule* module)
    : TWindow(parent, title, module), ClientWnd(client) {
  Attr.Style = WS_OVERLAPPEDWINDOW | WS_VISIBLE;
  if (client && client->GetParent() != this) {
    // The client becomes this frame's child.
    if (client->Parent) client->Parent->RemoveChild(client);
    client->Parent = this;
    AddChild(client);
  }
}

TFrameWindow::~TFrameWindow() {
  if (HAccel) DestroyAcceleratorTable(HAccel);
}

void TFrameWindow::SetupWindow() {
  TWindow::SetupWindow();
  if (!Attr.AccelTable.empty() && Module && !HAccel) HAccel = Module->LoadAccelerators(Attr.AccelTable.c_str());
  if (!Attr.Menu.empty()) AssignMenu(Attr.Menu.c_str());
  if (ClientWnd && ClientWnd->HWindow) ClientWnd->MoveWindow(GetUsableClientRect(), true);
}

bool TFrameWindow::AssignMenu(const char* name) {
  if (!Module || !name) return false;
  HMENU m = Module->LoadMenu(name);
  if (!m) return false;
  Attr.Menu = name;
  if (HWindow) {
    SetMenu(m);
    DrawMenuBar();
  }
  HMenu = m;
  return true;
}

bool TFrameWindow::PreProcessMsg(MSG& msg) {
  if (HAccel && HWindow && TranslateAcceleratorA(HWindow, HAccel, &msg)) return true;
  return TWindow::PreProcessMsg(msg);
}

TRect TFrameWindow::GetUsableClientRect() const {
  TRect r = GetClientRect();
  r.top += winctl::MenuBarHeight(HWindow);
  if (r.bottom < r.top) r.bottom = r.top;
  return r;
}

void TFrameWindow::EvSize(UINT type, const TSize& size) {
  TWindow::EvSize(type, size);
  if (ClientWnd && ClientWnd->HWindow && type != SIZE_MINIMIZED) ClientWnd->MoveWindow(GetUsableClientRect(), true);
}
