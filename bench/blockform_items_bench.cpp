// Opening the property sheet of an Announcement block by a double click in
// the designer as kxdesk runs it (offscreen, scripted answers), in an
// application with no voice items and with 500: from the double click to
// the sheet made with its first page filled (the item picker's list of the
// application's items sorted by name). Prints each run and the medians.
#include <corvala/atomicfile.h>
#include <corvala/paths.h>
#include <session/items.h>
#include <session/winapp.h>
#include <shell/appsession.h>
#include <shell/desktop.h>
#include <shell/editmdi.h>
#include <shell/settings.h>
#include <shell/uiapp.h>
#include <kxdesk_ids.h>
#include <view/editchild.h>
#include <win/dlgtesthook.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "pageprobe.h"
#include "sessionfixture.h"

namespace {
constexpr int kItems = 500;
constexpr int kRuns = 9;

void Pump() {
  MSG m;
  while (PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE)) {
    TranslateMessage(&m);
    DispatchMessageA(&m);
  }
}

// The median of the runs of opening the block's sheet, in milliseconds; -1
// when a sheet did not come.
double OpenSheet(EditChild* pane, const char* block, int& listed) {
  const POINT at = pageprobe::IconCentre(pane, block);
  if (at.x < 0) {
    std::fprintf(stderr, "the block is not shown\n");
    return -1;
  }
  std::vector<double> ms;
  for (int run = 0; run < kRuns; ++run) {
    auto start = std::chrono::steady_clock::now();
    double took = -1;
    wintest::ExpectDialog("PropertySheet", [&](HWND sheet) {
      took = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
      HWND page = reinterpret_cast<HWND>(SendMessageA(sheet, WM_USER + 118, 0, 0));  // PSM_GETCURRENTPAGEHWND
      listed = int(SendDlgItemMessageA(page, 305, CB_GETCOUNT, 0, 0));
      SendMessageA(sheet, WM_COMMAND, IDCANCEL, 0);
    });
    SendMessageA(pane->HWindow, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(at.x, at.y));
    SendMessageA(pane->HWindow, WM_LBUTTONUP, 0, MAKELPARAM(at.x, at.y));
    start = std::chrono::steady_clock::now();
    SendMessageA(pane->HWindow, WM_LBUTTONDBLCLK, MK_LBUTTON, MAKELPARAM(at.x, at.y));
    SendMessageA(pane->HWindow, WM_LBUTTONUP, 0, MAKELPARAM(at.x, at.y));
    Pump();
    if (took < 0) {
      std::fprintf(stderr, "no sheet: %s\n", wintest::VerifyDialogs().c_str());
      return -1;
    }
    ms.push_back(took);
  }
  std::sort(ms.begin(), ms.end());
  return ms[ms.size() / 2];
}
}  // namespace

int main() {
  setenv("CORVALA_SCRIPTED_ANSWERS", "1", 1);
  if (!std::getenv("QT_QPA_PLATFORM")) setenv("QT_QPA_PLATFORM", "offscreen", 1);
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
  KXUserApp* made = session->NewApplicationWindow("Bench", 3100);
  app->SetOption(kxshell::kOptAutoName, true);
  EditMDI* window = made ? frame->ActiveEditMDI() : nullptr;
  EditChild* pane = window ? window->ActivePageChild() : nullptr;
  if (!pane) return 1;
  // An Announcement dropped from the palette onto the page.
  POINT drop{120, 160};
  ::ClientToScreen(pane->HWindow, &drop);
  SendMessageA(pane->HWindow, UM_PALETTE_DROP, WPARAM(pageprobe::PaletteIcon(393)), MAKELPARAM(drop.x, drop.y));
  Pump();
  const std::vector<std::string> names = pageprobe::BlockNames(pane->GetPage());
  if (names.size() != 1) return 1;
  const char* block = names[0].c_str();

  int listed = 0;
  const double none = OpenSheet(pane, block, listed);
  std::printf("no voice items: double click to sheet %.2f ms (median of %d; %d entries listed)\n", none, kRuns, listed);
  // 500 items of the application, as its item list holds them once made.
  KXUserAppItems& items = session->Items().ItemsOf(*made);
  for (int i = 0; i < kItems; ++i) {
    auto* item = new KXVoiceItem();
    char name[32];
    std::snprintf(name, sizeof name, "Prompt%03d", (i * 7919) % kItems);
    KXFieldValue(kxitems::kVoiceName, item).SetText(name);
    KXFieldValue(kxitems::kVoiceId, item).SetInt16(short(i + 1));
    KXFieldValue(kxitems::kVoicePasteMode, item).SetInt32(1);  // made in the program only
    item->Commit();
    if (!items.Insert(item)) return 1;
  }
  const double many = OpenSheet(pane, block, listed);
  std::printf("%d voice items: double click to sheet %.2f ms (median of %d; %d entries listed)\n", kItems, many, kRuns,
              listed);
  session->CloseApplicationWindows(*made);
  Pump();
  return none < 0 || many < 0 ? 1 : 0;
}
