// What the page editor draws, read back from a real X server (Xvfb with the
// xcb platform, started here with -displayfd so that parallel tests never
// share a display). The screenshot stays in the test's work folder.
#include "viewtest.h"

#include <QGuiApplication>
#include <QImage>
#include <QPixmap>
#include <QScreen>
#include <QWidget>

#include <win/uiqt.h>

#include <csignal>
#include <cstdlib>
#include <string>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// Starts Xvfb before anything of Qt exists and stops it at the end.
class XServer : public ::testing::Environment {
 public:
  void SetUp() override {
    int fds[2];
    if (pipe(fds) != 0) return;
    pid_ = fork();
    if (pid_ == 0) {
      close(fds[0]);
      std::string fd = std::to_string(fds[1]);
      execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", "1280x1024x24", "-nolisten", "tcp",
             static_cast<char*>(nullptr));
      _exit(127);
    }
    close(fds[1]);
    char buf[32] = {};
    ssize_t n = read(fds[0], buf, sizeof buf - 1);
    close(fds[0]);
    if (n <= 0) return;
    std::string display = ":" + std::string(buf, size_t(n));
    while (!display.empty() && (display.back() == '\n' || display.back() == ' ')) display.pop_back();
    setenv("DISPLAY", display.c_str(), 1);
    setenv("QT_QPA_PLATFORM", "xcb", 1);
    ok_ = true;
  }
  void TearDown() override {
    if (pid_ > 0) {
      kill(pid_, SIGTERM);
      waitpid(pid_, nullptr, 0);
    }
  }
  static bool ok_;

 private:
  pid_t pid_ = -1;
};
bool XServer::ok_ = false;
const auto* const g_x = ::testing::AddGlobalTestEnvironment(new XServer);

using viewtest::AddBlock;

class PixelTest : public viewtest::ViewTest {
 protected:
  void SetUp() override {
    if (!XServer::ok_) GTEST_SKIP() << "Xvfb did not start";
    ViewTest::SetUp();
  }
  // The screen, as the X server shows it now.
  QImage Grab() {
    for (int i = 0; i < 20; ++i) {
      Drain();
      winui::ProcessQtEvents();
      usleep(20000);
    }
    QScreen* s = QGuiApplication::primaryScreen();
    return s ? s->grabWindow(0).toImage().convertToFormat(QImage::Format_RGB32) : QImage();
  }
  static QRgb Rgb(COLORREF c) { return qRgb(GetRValue(c), GetGValue(c), GetBValue(c)); }
};

TEST_F(PixelTest, APageShowsBlocksHatchedOutputsTheSelectedGotoANoteAndTheGrid) {
  host_.options = kxview::kOptPageGrid;
  flow::DazozEroru* a = AddBlock(main_, 393, "Welcome", 100, 60);
  flow::DazozEroru* b = AddBlock(main_, 393, "Transfer", 700, 300);
  flow::Goto* g = a->CreateGoto(b, a->GotoBlockAt(0)->GetLabel(), false);
  ASSERT_NE(g, nullptr);
  EditChild* e = Open();
  flow::KXTextUI* note = e->CreateTextNoteAt(RECT{40, 300, 300, 380});
  ASSERT_NE(note, nullptr);
  note->SetText("Calls after six go to the night desk.");
  kxview::NotifyAllWindows(note, 2, 0);
  e->SelectObject(g, 1, 1);
  ShowWindow(frame_->HWindow, SW_SHOW);
  QImage shot = Grab();
  ASSERT_FALSE(shot.isNull());
  const char* work = getenv("CORVALA_TEST_WORK");
  std::string path = std::string(work ? work : ".") + "/page_editor.png";
  EXPECT_TRUE(shot.save(QString::fromStdString(path)));

  // Where the frame really is on the X screen (the layer's screen
  // coordinates are its own).
  QWidget* shown = winui::WidgetOf(e->HWindow);
  ASSERT_NE(shown, nullptr);
  QPoint real = shown->mapToGlobal(QPoint(0, 0));
  auto at = [&](int lx, int ly) {
    POINT p{lx, ly};
    e->LogicalToDevice(&p, 1);
    int x = p.x + real.x(), y = p.y + real.y();
    return shot.valid(x, y) ? shot.pixel(x, y) & 0xFFFFFFu : 0u;
  };
  // The page grid at the printable width, in "page_grid" grey.
  EXPECT_EQ(at(e->GridX(), 8), qRgb(192, 192, 192) & 0xFFFFFFu);
  // The selected goto in red: the middle of its longest horizontal segment.
  const flow::Segment* longest = nullptr;
  for (int i = 0; i < g->SegmentCount(); ++i) {
    const flow::Segment* s = g->SegmentAt(i);
    if (s->from_y == s->to_y && (!longest || std::abs(s->to_x - s->from_x) > std::abs(longest->to_x - longest->from_x)))
      longest = s;
  }
  ASSERT_NE(longest, nullptr);
  int lx, ly;
  e->ScaleToView((longest->from_x + longest->to_x) / 2, longest->from_y, lx, ly);
  EXPECT_EQ(at(lx, ly), qRgb(255, 0, 0) & 0xFFFFFFu);
  // A required output without a goto: magenta checks on button face.
  bool hatched = false;
  for (flow::DazozEroru* blk : {a, b})
    for (flow::GotoBlock* gb : blk->GotoBlocks()) {
      auto* v = static_cast<GotoBlockObject*>(ObjectChild::FindView(gb, kGotoBlockObjectId, e));
      if (!v || v->IsSquare()) continue;
      unsigned st = qrbSDOIsOutputOptionalApplicable(blk->GetType(), blk->GetModelHandle(), gb->GetLabel());
      if (st & 0x11) continue;
      int magenta = 0, face = 0;
      const RECT& r = v->m_rcBounds;
      for (int y = r.top + 1; y < r.bottom - 1; ++y)
        for (int x = r.left + 1; x < r.right - 1; ++x) {
          QRgb p = at(x, y);
          magenta += p == (qRgb(255, 0, 255) & 0xFFFFFFu);
          face += p == (Rgb(GetSysColor(COLOR_BTNFACE)) & 0xFFFFFFu);
        }
      EXPECT_GE(magenta, 3) << gb->GetLabel();
      EXPECT_GE(face, 3) << gb->GetLabel();
      hatched = true;
    }
  EXPECT_TRUE(hatched);
  // The block's icon frame: grey when finished, magenta when not.
  auto* va = static_cast<DazozEroruObject*>(ObjectChild::FindView(a, kDazozEroruObjectId, e));
  ASSERT_NE(va, nullptr);
  QRgb frame = at(va->IconRect().left + 5, va->IconRect().top);
  EXPECT_TRUE(frame == (qRgb(255, 0, 255) & 0xFFFFFFu) || frame == (qRgb(192, 192, 192) & 0xFFFFFFu)) << std::hex
                                                                                                     << frame;
  // The note's text is drawn inside its rectangle.
  auto* vn = ObjectChild::FindView(note, kTextDObjId, e);
  ASSERT_NE(vn, nullptr);
  int dark = 0;
  for (int y = vn->m_rcBounds.top; y < vn->m_rcBounds.top + 20; ++y)
    for (int x = vn->m_rcBounds.left; x < vn->m_rcBounds.left + 120; ++x) dark += qGray(at(x, y)) < 100;
  EXPECT_GT(dark, 20);
}

}  // namespace
