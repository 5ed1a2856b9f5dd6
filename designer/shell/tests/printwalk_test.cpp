// One walk through the File menu's print commands on a real X server (Xvfb
// with the xcb platform, started here) with real keys from xdotool, in the
// designer kxdesk makes on a server root of the test's own: an application
// with a described voice item, a fax item with a confirmation, an
// announcement playing a system prompt; Print Flow (Ctrl+P), File > Print Block
// Details and File > Print Voice/Fax Items each write their PDF, whose text
// is read back and whose first page is kept as a picture beside the
// test's outputs. The application's first save of the run made the
// program folder under QRB current. A block dragged off the page and let
// go just beside it stays where it was, without a message about pages.
#include <kxdesk_ids.h>
#include <view/editchild.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <unistd.h>

#include "appwindows.h"
#include "pageprobe.h"
#include "reportapp.h"
#include "xdrive.h"

namespace {

namespace fs = std::filesystem;

xtest::XServer* g_server = nullptr;
std::string g_qrb;

// Xvfb before anything of Qt exists; QRB names a folder of the test's own
// (short: the model keeps the prompt folders under it in 48 bytes).
class OnXServer : public ::testing::Environment {
 public:
  void SetUp() override {
    g_qrb = "/tmp/kxwalk" + std::to_string(::getpid());
    fs::create_directories(g_qrb + "/UPROG");
    ::setenv("QRB", g_qrb.c_str(), 1);
    g_server = new xtest::XServer;
    if (!g_server->ok()) return;
    setenv("DISPLAY", g_server->Display().c_str(), 1);
    setenv("QT_QPA_PLATFORM", "xcb", 1);
  }
  void TearDown() override {
    delete g_server;
    g_server = nullptr;
    fs::remove_all(g_qrb);
  }
};
const auto* const g_env = ::testing::AddGlobalTestEnvironment(new OnXServer);

class PrintWalk : public AppWindows {
 protected:
  void SetUp() override {
    if (!g_server || !g_server->ok()) GTEST_SKIP() << "Xvfb did not start";
    AppWindows::SetUp();
  }
  void TearDown() override {
    WriteProfileStringA("windows", "device", nullptr);
    AppWindows::TearDown();
  }
  static void Pump(int milliseconds = 300) { xtest::PumpMessages(milliseconds); }
  static void X(const std::string& args) { xtest::Xdotool(*g_server, args); }
  static std::string At(POINT p) { return xtest::At(p); }
  static void Shot(const std::string& name) {
    Pump(200);
    const std::string dir = cvfs::EnvOr("CORVALA_TEST_WORK", "/tmp");
    EXPECT_EQ(
        std::system(("DISPLAY=" + g_server->Display() + " import -window root '" + dir + "/" + name + "'").c_str()), 0);
  }
  // The keys with the printer writing to the file; true once it is there
  // (a key sent before the frame has the keyboard is sent again).
  bool PrintByKeys(const std::string& frameWindow, const std::vector<std::string>& keys, const fs::path& pdf) {
    WriteProfileStringA("windows", "device", ("Walk PDF,winspool," + pdf.string()).c_str());
    for (int attempt = 0; attempt < 4 && !fs::exists(pdf); ++attempt) {
      X("windowfocus --sync " + frameWindow);
      for (const std::string& k : keys) X("key --window " + frameWindow + " " + k);
      for (int i = 0; i < 50 && !fs::exists(pdf); ++i) Pump(100);
    }
    return fs::exists(pdf);
  }
};

TEST_F(PrintWalk, TheFlowTheBlockDetailsAndTheItemsArePrintedFromTheFileMenu) {
  Start(kxsessiontest::LineFor("2001", "a pass"));
  Pump(500);
  EditMDI* w = nullptr;
  KXUserApp* walk = NewShown("Walk", 1900, w);
  ASSERT_NE(walk, nullptr);
  char cwd[4096] = {};
  ASSERT_NE(::getcwd(cwd, sizeof cwd), nullptr);
  EXPECT_EQ(fs::path(cwd), fs::path(g_qrb) / "UPROG") << "the first save of the run set the working folder";
  std::string failure;
  ASSERT_TRUE(reportapp::Fill(*session, *walk, true, failure)) << failure;
  w->RebuildPanes();
  Pump(500);
  Shot("printwalk-application.png");
  const std::string frameWindow = xtest::Capture(
      "DISPLAY=" + g_server->Display() + " timeout 30 xdotool search --sync --onlyvisible --name '^Corvala' | head -1");
  ASSERT_FALSE(frameWindow.empty()) << "no frame titled after the application";

  const fs::path dir = fs::path(root->prog());
  const fs::path flow = dir / "walk-flow.pdf", details = dir / "walk-details.pdf", items = dir / "walk-items.pdf";
  ASSERT_TRUE(PrintByKeys(frameWindow, {"ctrl+p"}, flow)) << "Print Flow wrote nothing";
  ASSERT_TRUE(PrintByKeys(frameWindow, {"alt+f", "b"}, details)) << "Print Block Details wrote nothing";
  ASSERT_TRUE(PrintByKeys(frameWindow, {"alt+f", "v"}, items)) << "Print Voice/Fax Items wrote nothing";
  Shot("printwalk-printed.png");

  const std::string flowText = reportapp::PdfWords(flow.string());
  for (const char* want : {"Greet", "Begin", "End"})
    EXPECT_NE(flowText.find(want), std::string::npos) << want << " in " << flowText;
  const std::string blocks = reportapp::PdfWords(details.string());
  for (const char* want : {"Corvala Block Report \"Walk (1900)\"", "System prompt", reportapp::kSystemPrompt})
    EXPECT_NE(blocks.find(want), std::string::npos) << want << " in " << blocks;
  const std::string voice = reportapp::PdfWords(items.string(), 1), fax = reportapp::PdfWords(items.string(), 2);
  EXPECT_NE(voice.find("\"Says hello\""), std::string::npos) << voice;
  for (const char* want : {"Fax Confirmation Description:", "\"Order form\"", "\"Read the order back\""})
    EXPECT_NE(fax.find(want), std::string::npos) << want << " in " << fax;
  for (const auto& [pdf, name] : {std::pair{flow, "printwalk-flow"}, std::pair{details, "printwalk-details"},
                                  std::pair{items, "printwalk-items"}})
    EXPECT_TRUE(reportapp::Picture(pdf.string(), name)) << name;

  // The announcement dragged off the page and let go just left of the
  // page's edge: a beep, no message about pages, the block where it was.
  EditChild* pane = w->ActivePageChild();
  POINT from = pageprobe::IconCentre(pane, "Greet");
  ClientToScreen(pane->HWindow, &from);
  RECT page;
  GetWindowRect(pane->HWindow, &page);
  const POINT beside{page.left - 3, from.y};
  int x0 = 0, y0 = 0, x1 = -1, y1 = -1;
  ASSERT_TRUE(kxsessiontest::FindBlock(*walk, "Greet", &x0, &y0));
  std::string args = At(from) + " sleep 0.2 mousedown 1 sleep 0.2";
  for (int i = 1; i <= 6; ++i)
    args += At(POINT{from.x + (beside.x - from.x) * i / 6, from.y + 10 * i / 6}) + " sleep 0.1";
  args += " sleep 0.2 mouseup 1";
  X(args);
  Shot("printwalk-drop-beside-page.png");
  EXPECT_EQ(wintest::Verify(), "") << "no message about pages";
  ASSERT_TRUE(kxsessiontest::FindBlock(*walk, "Greet", &x1, &y1));
  EXPECT_EQ(x1, x0);
  EXPECT_EQ(y1, y0);

  if (walk->IsModified()) wintest::ExpectBox("Corvala", "Save changes to Walk?", IDNO);
  SendMessageA(w->HWindow, WM_CLOSE, 0, 0);
  Pump(200);
}

}  // namespace
