// The router behind the flow's Smart Routing, and the message pump it runs
// while it searches.
#include <view/editchild.h>
#include <view/router.h>

#include <chrono>

#include <flow/dazozeroru.h>
#include <flow/gotoline.h>
#include <flow/program.h>

#include <kx/uihelp.h>
#include <kx/uihost.h>

namespace kxview {

namespace {
int g_batches = 0;
int g_pumps = 0;
std::chrono::steady_clock::time_point g_last_pump;
constexpr auto kBatchPumpInterval = std::chrono::milliseconds(50);
}  // namespace

RouteBatch::RouteBatch(flow::Program* program) : program_(program) {
  HWND main = kxui::MainWindow();
  // The first line of a batch looks at the messages (an Escape typed before
  // the build began is seen).
  if (g_batches == 0) g_last_pump = {};
  if (g_batches++ == 0 && main && ::IsWindowEnabled(main)) {
    DisableMainWindow(TRUE);
    disabled_ = true;
  }
  if (program_) program_->HoldModifiedNotices();
}

RouteBatch::~RouteBatch() {
  if (program_) program_->ReleaseModifiedNotices();
  // The searches of a batch share the router's memory; it goes with the
  // last batch.
  if (--g_batches == 0) ReleaseRouterMemory();
  if (disabled_) DisableMainWindow(FALSE);
}

bool PumpRouterMessages() {
  g_last_pump = std::chrono::steady_clock::now();
  bool escape = false;
  MSG m;
  // Keys and mouse input go nowhere while the main window is disabled; an
  // Escape key-down cancels. Timers, commands and posted messages wait.
  while (PeekMessageA(&m, nullptr, WM_KEYFIRST, WM_KEYLAST, PM_REMOVE))
    if (m.message == WM_KEYDOWN && m.wParam == VK_ESCAPE) escape = true;
  while (PeekMessageA(&m, nullptr, WM_MOUSEFIRST, WM_MOUSELAST, PM_REMOVE)) {
  }
  while (PeekMessageA(&m, nullptr, WM_NCMOUSEMOVE, WM_NCMOUSEMOVE + 0x0D, PM_REMOVE)) {
  }
  // Paint: each window once (a window that does not validate is not asked
  // again in this pump).
  for (int i = 0; i < 256 && PeekMessageA(&m, nullptr, WM_PAINT, WM_PAINT, PM_REMOVE); ++i) DispatchMessageA(&m);
  ++g_pumps;
  return !escape;
}

bool PumpDuringSearch() {
  if (g_batches > 0 && std::chrono::steady_clock::now() - g_last_pump < kBatchPumpInterval) return true;
  return PumpRouterMessages();
}

bool ShowRouteProgressNow() { return g_batches == 0; }

int RouterPumpCount() { return g_pumps; }

namespace {

class Router : public flow::SmartRouter {
 public:
  bool SmartRoute(flow::Goto& g, flow::RouteView& view, int a, int b, int c, int d) override {
    auto* editor = dynamic_cast<EditChild*>(&view);
    flow::DazozEroru* target = g.GetTarget();
    if (!editor || !target) return false;
    RECT t = view.BlockRect(*target);
    const bool single = g_batches == 0;
    if (single) DisableMainWindow(TRUE);
    StatusLineChild* status = StatusLineChild::Current();
    auto done = [&]() {
      if (single) ReleaseRouterMemory();
      if (status) {
        status->ResetLevel();
        status->SetText(0, nullptr, false);
      }
      if (single) DisableMainWindow(FALSE);
    };
    // In a batch the search's own first look at the messages (after the
    // status text is set) is the one that paints.
    if (single && !PumpRouterMessages()) {
      DisableMainWindow(FALSE);
      return false;
    }
    if (status) status->SetText(2, "Routing goto lines.", single);
    RouteQuery q;
    q.source = g.GetBlock();
    q.target = target;
    q.a = a, q.b = b, q.c = c, q.d = d;
    q.targetRect = t;
    std::vector<RouteStep> steps;
    if (RouteGotoLine(q, *editor, steps) != RouteEnd::kFound) {
      done();
      return false;
    }
    MergeRuns(steps);
    for (size_t i = steps.size(); i-- > 1;)
      g.AddSegment(steps[i - 1].x, steps[i - 1].y, steps[i].x, steps[i].y);
    if (!steps.empty()) g.AddSegment(a, b, steps[0].x, steps[0].y);
    done();
    return true;
  }
};

}  // namespace

flow::SmartRouter& PageRouter() {
  static Router r;
  return r;
}

}  // namespace kxview
