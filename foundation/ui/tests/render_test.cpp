// Renders the tool bar and a row of palette icons into a PNG for a look.
#include "kxtest.h"

#include <win/uiqt.h>

#include <kx/bitbutton.h>
#include <kx/imagelist.h>
#include <kx/named.h>
#include <kx/uihelp.h>

#include <QImage>
#include <QPainter>

#include <cstdlib>

namespace {

class RenderTest : public KxTest {};

TEST_F(RenderTest, ToolBarAndPaletteIconsToPng) {
  HINSTANCE kxbmp = BitmapModule();
  ASSERT_TRUE(kxbmp);
  RegisterBitButtonClass();
  HWND frame = PlainParent();
  ::MoveWindow(frame, 0, 0, 470, 110, TRUE);
  // Fifteen buttons of the strip; the fourth is disabled, the sixth pressed.
  std::vector<HWND> buttons;
  for (int i = 0; i < 15; ++i) {
    BitButtonParams p{i, nullptr, 10};
    HWND b = ::CreateWindowExA(0, "BITBUTTON", "", WS_CHILD | WS_VISIBLE, 4 + 26 * i, 4, 24, 22, frame,
                               reinterpret_cast<HMENU>(static_cast<INT_PTR>(100 + i)), nullptr, &p);
    ASSERT_TRUE(b);
    buttons.push_back(b);
  }
  BitButtonGetState(buttons[3])->flags |= BBS_DISABLED;
  ::SendMessageA(buttons[5], BM_SETSTATE, TRUE, 0);
  // Let every window paint first; then draw on the frame outside WM_PAINT.
  Drain();
  for (HWND b : buttons) ::UpdateWindow(b);
  // Palette icons from the master list, and three named bitmaps stretched.
  CreateDazozEroruImageLists();
  ASSERT_NE(g_pDazozEroruImages, nullptr);
  HDC dc = ::GetDC(frame);
  KXDC wrap;
  wrap.m_hDC = dc;
  for (int i = 0; i < 8; ++i) g_pDazozEroruImages->Draw(&wrap, i, 4 + 44 * i, 32, ILD_TRANSPARENT);
  kxui::Host host;
  host.bitmapModule = kxbmp;
  kxui::SetHost(host);
  BitmapList named;
  const char* names[] = {"VOICEMENU2", "WAITCALL", "SENDFAX"};
  for (int i = 0; i < 3; ++i) {
    RECT r{358 + 36 * i, 32, 358 + 36 * i + 32, 64};
    DrawStretchedBitmap(dc, named.Get(names[i]), &r, 0);
  }
  ::SetBkMode(dc, TRANSPARENT);
  ::TextOutA(dc, 4, 78, "Tool bar and palette icons", 26);
  wrap.m_hDC = nullptr;
  ::ReleaseDC(frame, dc);
  wrap.m_hDC = dc;
  kxui::SetHost(kxui::Host());
  // Compose the frame and its buttons into one picture.
  QImage out = winui::ClientImage(frame)->copy();
  {
    QPainter p(&out);
    for (HWND b : buttons) {
      RECT r;
      ::GetWindowRect(b, &r);
      POINT o{r.left, r.top};
      ::ScreenToClient(frame, &o);
      p.drawImage(o.x, o.y, *winui::ClientImage(b));
    }
  }
  const char* work = std::getenv("CORVALA_TEST_WORK");
  std::string path = std::string(work ? work : ".") + "/toolbar_and_icons.png";
  ASSERT_TRUE(out.save(QString::fromStdString(path), "PNG")) << path;
  // Icons and named bitmaps landed on the frame (their tiles are not button face).
  EXPECT_NE(out.pixel(4 + 20, 32 + 20) & 0xFFFFFF, 0xC0C0C0u);
  EXPECT_NE(out.pixel(358 + 16, 32 + 16) & 0xFFFFFF, 0xC0C0C0u);
  // The pressed button is sunken (grey top-left), the others raised.
  EXPECT_EQ(out.pixel(4 + 26 * 5, 4) & 0xFFFFFF, 0x808080u);
  EXPECT_EQ(out.pixel(4 + 26 * 0, 4) & 0xFFFFFF, 0xFFFFFFu);
  ::DestroyWindow(frame);
  delete g_pScaledDazozEroruImages;
  delete g_pDazozEroruImages;
  g_pScaledDazozEroruImages = g_pDazozEroruImages = nullptr;
}

}  // namespace
