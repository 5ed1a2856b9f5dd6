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
             "-noreset", static_cast<char*>(nullptr));
      _exit(127);
    }
    close(fds[1]);
    // The server writes the number and then its line end; the pipe stays
    // open until both are read (a closed pipe makes the server give up).
    std::string number;
    char c = 0;
    while (read(fds[0], &c, 1) == 1 && c != '\n') number += c;
    close(fds[0]);
    if (number.empty()) return;
    std::string display = ":" + number;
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

namespace {

// A user's hand on the page through the X server: xdotool presses, moves
// and releases the real mouse and types on the real keyboard; the page
// editor sees only what the X server delivers.
class HandTest : public PixelTest {
 protected:
  // Runs xdotool and lets every event it caused arrive.
  void Hand(const std::string& args) {
    std::string cmd = "xdotool " + args;
    ASSERT_EQ(std::system(cmd.c_str()), 0) << cmd;
    Settle();
  }
  void Settle() {
    for (int i = 0; i < 8; ++i) {
      Drain();
      winui::ProcessQtEvents();
      usleep(15000);
    }
  }
  // The X screen point of a logical point of the pane.
  std::string At(EditChild* e, int lx, int ly) {
    POINT p{lx, ly};
    e->LogicalToDevice(&p, 1);
    QPoint real = winui::WidgetOf(e->HWindow)->mapToGlobal(QPoint(p.x, p.y));
    return std::to_string(real.x()) + " " + std::to_string(real.y());
  }
  void Shot(const char* name) {
    QImage shot = Grab();
    const char* work = getenv("CORVALA_TEST_WORK");
    std::string path = std::string(work ? work : ".") + "/" + name;
    EXPECT_TRUE(shot.save(QString::fromStdString(path))) << path;
  }
  static POINT IconCorner(EditChild* e, flow::DazozEroru* b) {
    auto* v = static_cast<DazozEroruObject*>(ObjectChild::FindView(b, kDazozEroruObjectId, e));
    return v ? POINT{v->IconRect().left, v->IconRect().top} : POINT{-1, -1};
  }
};

TEST_F(HandTest, DragBandAndNoteWithTheRealMouseAndKeyboard) {
  flow::DazozEroru* a = AddBlock(main_, 393, "Welcome", 100, 60);
  flow::DazozEroru* b = AddBlock(main_, 393, "Transfer", 700, 300);
  flow::DazozEroru* c = AddBlock(main_, 393, "Goodbye", 100, 500);
  flow::Goto* g = a->CreateGoto(b, a->GotoBlockAt(0)->GetLabel(), false);
  ASSERT_NE(g, nullptr);
  EditChild* e = Open();
  ShowWindow(frame_->HWindow, SW_SHOW);
  Settle();
  Shot("hand_0_page.png");

  // Drag Welcome by its icon: it moves as far as the mouse went once the
  // drag began, and its goto is laid out again.
  POINT ic = IconCorner(e, a);
  int x = ic.x + 20, y = ic.y + 20;
  Hand("mousemove " + At(e, x, y));
  Hand("mousedown 1");
  Hand("mousemove " + At(e, x + 10, y + 10));
  Hand("mousemove " + At(e, x + 200, y + 120));
  Hand("mouseup 1");
  EXPECT_EQ(e->GetMouseMode(), kMouseIdle);
  EXPECT_NEAR(a->GetX(), 100 + e->ScaleXToPage(190), 2);
  EXPECT_NEAR(a->GetY(), 60 + e->ScaleYToPage(110), 2);
  EXPECT_FALSE(g->IsReroutePending());
  EXPECT_GT(g->SegmentCount(), 0);
  Shot("hand_1_dragged.png");

  // A rubber band over Welcome and Transfer selects both, not Goodbye.
  POINT ib = IconCorner(e, b);
  Hand("mousemove " + At(e, 5, 5));
  Hand("mousedown 1");
  Hand("mousemove " + At(e, 300, 200));
  Hand("mousemove " + At(e, ib.x + 30, ib.y + 30));
  Hand("mouseup 1");
  EXPECT_TRUE(e->IsSelected(a));
  EXPECT_TRUE(e->IsSelected(b));
  EXPECT_FALSE(e->IsSelected(c));
  Shot("hand_2_band.png");

  // A note drawn with the mouse and typed on the keyboard.
  e->BeginTextNotePlacement();
  int nx = 420, ny = 420;
  Hand("mousemove " + At(e, nx, ny));
  Hand("mousedown 1");
  Hand("mousemove " + At(e, nx + 100, ny + 40));
  Hand("mousemove " + At(e, nx + 260, ny + 80));
  Hand("mouseup 1");
  ASSERT_EQ(main_->TextNotes().size(), 1u);
  flow::KXTextUI* note = main_->TextNotes().front();
  EXPECT_EQ(e->GetMouseMode(), kMouseNoteEdit);
  Hand("type --delay 20 'Night desk'");
  Shot("hand_3_typing.png");
  Hand("mousemove " + At(e, 700, 100));
  Hand("click 1");
  EXPECT_EQ(e->GetMouseMode(), kMouseIdle);
  EXPECT_STREQ(note->GetText(), "Night desk");
  EXPECT_NE(ObjectChild::FindView(note, kTextDObjId, e), nullptr);
  Shot("hand_4_note.png");
}

}  // namespace
