// Opens the script editor on a few lines under a real X server, saves a
// picture of the window and checks that it shows something.
#include <kxedit/editwin.h>
#include <owl/owl.h>
#include <win/uiqt.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QPixmap>
#include <QThread>
#include <QWidget>

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {
// Serves the Qt events and the Windows message queue in turn, because the window depends on both.
// ProcessAppMsg gets each message first, and what it takes is not dispatched again.
void PumpFor(int ms) {
  QElapsedTimer t;
  t.start();
  while (t.elapsed() < ms) {
    winui::ProcessQtEvents();
    MSG m;
    while (PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE)) {
      if (!TApplication::ProcessAppMsg(m)) {
        TranslateMessage(&m);
        DispatchMessageA(&m);
      }
    }
    QThread::msleep(20);
  }
}
}  // namespace

// Exits with 2 for a missing argument, 1 for a failed step or check, and 0 when the picture and
// the closing are both right.
int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: editwin_shot OUTPUT.png\n");
    return 2;
  }
  const char* text =
      "' Greeting block\r\n"
      "Dim caller As String\r\n"
      "caller = GetCallerId()\r\n"
      "If caller <> \"\" Then\r\n"
      "    PlayPrompt \"welcome.wav\"\r\n"
      "End If\r\n";
  // Allocated with malloc because the editor frees this text when it copies its own back.
  char* buffer = static_cast<char*>(std::malloc(std::strlen(text) + 1));
  std::strcpy(buffer, text);
  int open = 0;
  TWindow* win = nullptr;
  if (MakeFileWindow(nullptr, "Custom DazozEroru / Greeting", &buffer, &open, &win, 3) != 0 || !win) {
    std::fprintf(stderr, "the editor window was not made\n");
    return 1;
  }
  // The editor just clears this flag, so it must be 1 here for the check after closing to mean
  // anything.
  open = 1;
  HWND h = win->GetHandle();
  MoveWindow(h, 40, 40, 520, 320, TRUE);
  PumpFor(1500);
  QWidget* w = winui::WidgetOf(h);
  if (!w) return 1;
  QImage img = w->grab().toImage();
  if (img.isNull() || !img.save(QString::fromLocal8Bit(argv[1]))) {
    std::fprintf(stderr, "the picture was not saved\n");
    return 1;
  }
  // Not blank: enough dark (text) pixels on a mostly light page.
  int dark = 0, light = 0;
  for (int y = 0; y < img.height(); ++y)
    for (int x = 0; x < img.width(); ++x) {
      // Grays from 96 to 200 count as neither dark nor light.
      int g = qGray(img.pixel(x, y));
      if (g < 96) ++dark;
      if (g > 200) ++light;
    }
  std::printf("%dx%d, %d dark and %d light pixels\n", img.width(), img.height(), dark, light);
  SendMessageA(h, WM_CLOSE, 0, 0);
  PumpFor(200);
  // Compared before the buffer is freed; the result is reported after the picture check.
  bool closed = open == 0 && buffer && std::strcmp(buffer, text) == 0;
  std::free(buffer);
  // For a 520 by 320 picture the light count must reach 55466, a third of 166400 pixels.
  if (dark < 200 || light < img.width() * img.height() / 3) {
    std::fprintf(stderr, "the picture looks blank\n");
    return 1;
  }
  if (!closed) {
    std::fprintf(stderr, "closing did not copy the text back and clear the flag\n");
    return 1;
  }
  return 0;
}
