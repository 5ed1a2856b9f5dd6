/*
 * Holds the replaceable host objects the view code calls, and passes model changes on to the open
 * MDI windows. Host() falls back to a built-in default, but Frame() returns null until a host is
 * set, so its callers must check.
 */
#include <view/editchild.h>
#include <view/mdi.h>
#include <view/panes.h>
#include <view/viewhost.h>

#include <algorithm>

namespace kxview {

ViewHost::~ViewHost() = default;

void ViewHost::SetStatusText(const char* text, bool urgent) {
  if (StatusLineChild* s = StatusLineChild::Current()) s->SetText(urgent ? 3 : 0, text, false);
  if (urgent) MessageBeep(0x30);
}

bool ViewHost::ShowPage(flow::Page* page) {
  for (UIMDIChild* w : UIMDIChild::OpenWindows()) {
    EditChild* e = w->FindPane<EditChild>();
    if (!e || e->GetPage() != page) continue;
    // An MDI child's parent is the MDI client window, which handles activation.
    HWND client = ::GetParent(w->HWindow);
    if (client) ::SendMessageA(client, WM_MDIACTIVATE, WPARAM(w->HWindow), 0);
    ::BringWindowToTop(w->HWindow);
    return true;
  }
  return false;
}

// The sizes stay unset, so callers may use them only after true.
bool ViewHost::PrintablePageSize(int&, int&, int) { return false; }

namespace {
ViewHost g_default;
ViewHost* g_host = nullptr;
}  // namespace

FrameHost::~FrameHost() = default;

namespace {
FrameHost* g_frame = nullptr;
}  // namespace

FrameHost* Frame() { return g_frame; }
// Takes no ownership; the old pointer is returned so that the caller can put it back.
FrameHost* SetFrameHost(FrameHost* host) {
  FrameHost* old = g_frame;
  g_frame = host;
  return old;
}
bool IsFrameHostWired() { return g_frame != nullptr; }

ViewHost& Host() { return g_host ? *g_host : g_default; }
ViewHost* SetViewHost(ViewHost* host) {
  ViewHost* old = g_host;
  g_host = host;
  return old;
}
bool IsViewHostWired() { return g_host != nullptr; }

void NotifyAllWindows(flow::UIObject* object, int action, int detail) {
  // A window may close while it follows the change: walk a copy.
  std::vector<UIMDIChild*> windows = UIMDIChild::OpenWindows();
  for (UIMDIChild* w : windows) {
    const auto& open = UIMDIChild::OpenWindows();
    // Only the pointer is compared, since a closed window must not be touched. Windows opened
    // during the walk are not told.
    if (std::find(open.begin(), open.end(), w) == open.end()) continue;
    w->NotifyPanes(object, action, detail);
  }
}

}  // namespace kxview
