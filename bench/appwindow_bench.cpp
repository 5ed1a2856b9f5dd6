// File Open of a 2,000-block application in local mode to its page painted,
// in the designer as kxdesk runs it (offscreen): the open reads the work
// file into the designer's objects, the application window makes the page
// view's display objects and the page is painted. Prints each run and the
// median; the whole process is timed by the caller (bench/appwindow.sh).
#include <corvala/atomicfile.h>
#include <corvala/paths.h>
#include <shell/appsession.h>
#include <shell/desktop.h>
#include <shell/editmdi.h>
#include <shell/uiapp.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "sessionfixture.h"

namespace {
constexpr int kBlocks = 2000;
constexpr int kRuns = 5;

void Pump() {
  MSG m;
  while (PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE)) {
    TranslateMessage(&m);
    DispatchMessageA(&m);
  }
}
}  // namespace

int main() {
  kxsessiontest::ServerRoot root;  // the program folder of the work files
  if (!root.ok()) {
    std::fprintf(stderr, "no program folder: %s\n", root.error().c_str());
    return 1;
  }
  cvfs::MakeDirs(winpath::ConfigDir());
  UIApp::Parts parts = kxshell::DesignerParts();
  parts.makeSession = kxshell::MakeSessionManager;
  auto app = std::make_unique<UIApp>("Corvala", kxshell::ParseCommandLine(""), parts);
  if (app->InitInstance() != 0) return 1;
  auto* session = dynamic_cast<KXDeskSession*>(app->Session());
  UIMDIFrame* frame = app->GetMainFrame();
  KXUserApp* made = session->NewApplicationWindow("Bench", 3000);
  if (!made) return 1;
  for (int i = 0; i < kBlocks; ++i) {
    const std::string name = "B" + std::to_string(i);
    if (!kxsessiontest::AddBlock(*made, i % 2 ? 393 : 394, name.c_str(), 60 * (i % 50), 60 * (i / 50))) return 1;
  }
  if (session->SaveApplication(*made, 0) != 0 || !session->CloseApplicationWindows(*made)) return 1;
  Pump();

  std::vector<double> ms;
  for (int run = 0; run < kRuns; ++run) {
    const auto start = std::chrono::steady_clock::now();
    KXUserApp* opened = session->OpenApplication("Bench", 3000);
    const auto read = std::chrono::steady_clock::now();
    if (opened) frame->ShowApplication(opened->GetProgram());
    const auto shown = std::chrono::steady_clock::now();
    EditMDI* w = frame->ActiveEditMDI();
    if (!opened || !w || !w->ActivePageChild()) return 1;
    EditChild* page = w->ActivePageChild();
    const int before = page->PaintCount();
    ::InvalidateRect(page->HWindow, nullptr, TRUE);
    ::UpdateWindow(page->HWindow);
    while (page->PaintCount() == before) Pump();
    const auto end = std::chrono::steady_clock::now();
    ms.push_back(std::chrono::duration<double, std::milli>(end - start).count());
    using ms_t = std::chrono::duration<double, std::milli>;
    std::printf("run %d: open to page painted %.1f ms (read %.1f, window and views %.1f, paint %.1f; %d display objects)\n",
                run + 1, ms.back(), ms_t(read - start).count(), ms_t(shown - read).count(), ms_t(end - shown).count(),
                page->ObjectCount());
    if (!session->CloseApplicationWindows(*opened)) return 1;
    Pump();
  }
  std::sort(ms.begin(), ms.end());
  std::printf("median %.1f ms, min %.1f, max %.1f over %d runs\n", ms[ms.size() / 2], ms.front(), ms.back(), kRuns);
  app.reset();
  return 0;
}
