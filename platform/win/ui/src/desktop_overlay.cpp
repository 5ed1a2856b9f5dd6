// What is drawn on the desktop's device context (drag outlines that cross
// window borders) made visible: a frameless window above every other one,
// shaped to the pixels that differ from the desktop's background, shows the
// desktop image there and lets the mouse through.
#include "wndimpl.h"

#include <win/uiqt.h>

#include <QApplication>
#include <QBitmap>
#include <QGuiApplication>
#include <QPainter>
#include <QPaintEvent>
#include <QScreen>

#include <vector>

namespace winui {

namespace {

class DesktopOverlay : public QWidget {
 public:
  DesktopOverlay()
      : QWidget(nullptr, Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint | Qt::WindowTransparentForInput |
                             Qt::X11BypassWindowManagerHint | Qt::Tool | Qt::WindowDoesNotAcceptFocus) {
    setAttribute(Qt::WA_ShowWithoutActivating);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_OpaquePaintEvent);
    setObjectName("corvala-desktop-overlay");
  }
  QRegion drawn;  // the shape given to the window system

 protected:
  void paintEvent(QPaintEvent* e) override {
    QPainter p(this);
    p.drawImage(e->rect(), DesktopImage(), e->rect());
  }
};

QPointer<DesktopOverlay>& Overlay() {
  static QPointer<DesktopOverlay> o;
  return o;
}

}  // namespace

// The region of the desktop image that differs from the background, as one
// rectangle per run of drawn pixels of a row.
QRegion DesktopDrawnRegion() {
  const QImage& img = DesktopImage();
  const QRgb bg = ToRgb(SysColor(COLOR_BACKGROUND)) & 0xFFFFFFu;
  std::vector<QRect> runs;
  for (int y = 0; y < img.height(); ++y) {
    const QRgb* row = reinterpret_cast<const QRgb*>(img.constScanLine(y));
    for (int x = 0; x < img.width();) {
      if ((row[x] & 0xFFFFFFu) == bg) {
        ++x;
        continue;
      }
      int start = x;
      while (x < img.width() && (row[x] & 0xFFFFFFu) != bg) ++x;
      runs.emplace_back(start, y, x - start, 1);
    }
  }
  QRegion r;
  r.setRects(runs.data(), int(runs.size()));
  return r;
}

namespace {

bool g_pending = false;

void UpdateOverlay() {
  g_pending = false;
  QRegion drawn = DesktopDrawnRegion();
  DesktopOverlay* o = Overlay();
  if (drawn.isEmpty()) {
    if (o) {
      o->drawn = QRegion();
      o->hide();
    }
    return;
  }
  if (!o) {
    o = new DesktopOverlay;
    Overlay() = o;
  }
  const QImage& img = DesktopImage();
  o->setGeometry(0, 0, img.width(), img.height());
  o->setMask(drawn);
  o->drawn = drawn;
  if (!o->isVisible()) o->show();
  o->update();
}

}  // namespace

// Several strokes of one outline come together: the overlay is shaped once,
// when Qt next runs its events.
void DesktopChanged(const QRect&) {
  EnsureApp();
  if (g_pending) return;
  g_pending = true;
  QMetaObject::invokeMethod(qApp, &UpdateOverlay, Qt::QueuedConnection);
}

QWidget* DesktopOverlayWidget() { return Overlay(); }
QRegion DesktopOverlayRegion() { return Overlay() ? Overlay()->drawn : QRegion(); }

}  // namespace winui
