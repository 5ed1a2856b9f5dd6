// Static controls: texts, images, frames and rectangles.
#include "controls_impl.h"

#include <QFrame>
#include <QImage>
#include <QPainter>
#include <QPaintEvent>
#include <QPixmap>
#include <QStyle>

namespace winctl::controls {

// A text static: the text drawn with the DrawText rules of its style.
class StaticText : public QFrame {
 public:
  // The handle is kept rather than the Ctl, because MakeStatic attaches the record after this
  // constructor has run.
  StaticText(HWND h, QWidget* parent) : QFrame(parent), h_(h) {}
  void setText(const QString& t) {
    text_ = t;
    // Qt breaks lines at the line feed alone, so the carriage returns of Windows texts are
    // dropped.
    text_.remove('\r');
    update();
  }
  QString text() const { return text_; }
  void setPixmap(const QPixmap& p) {
    pix_ = p;
    update();
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    drawFrame(&p);
    DWORD st = StyleOf(h_);
    QRect r = contentsRect();
    if (!pix_.isNull()) {
      // The image keeps its own size in both cases: centred in the contents, or placed at their
      // top left corner. A pixmap, once set, is drawn instead of the text.
      QRect pr = (st & SS_CENTERIMAGE) ? QStyle::alignedRect(layoutDirection(), Qt::AlignCenter, pix_.size(), r)
                                       : QRect(r.topLeft(), pix_.size());
      p.drawPixmap(pr, pix_);
      return;
    }
    int t = int(st & SS_TYPEMASK);
    int flags = Qt::TextExpandTabs | MnemonicFlag(!(st & SS_NOPREFIX));
    flags |= t == SS_CENTER ? Qt::AlignHCenter : t == SS_RIGHT ? Qt::AlignRight : Qt::AlignLeft;
    flags |= (st & SS_CENTERIMAGE) ? Qt::AlignVCenter : Qt::AlignTop;
    // Just these three types wrap; others, such as SS_LEFTNOWORDWRAP, are drawn left-aligned and
    // unwrapped.
    if (t == SS_LEFT || t == SS_CENTER || t == SS_RIGHT) flags |= Qt::TextWordWrap;
    Ctl* c = CtlOf(h_);
    QColor color = c ? c->textColor : SysQColor(COLOR_WINDOWTEXT);
    p.setFont(font());
    // The background covers the text's own rectangle, not the whole control. It needs the font set
    // above for measuring, and must be painted before the text.
    if (c && c->opaqueText) p.fillRect(p.boundingRect(r, flags, text_).intersected(r), c->bkColor);
    DrawControlText(p, r, flags, text_, isEnabled(), color);
  }

 private:
  HWND h_;
  QString text_;
  QPixmap pix_;
};

void ShowStaticText(Ctl* c, const std::string& s) {
  if (auto* l = dynamic_cast<StaticText*>(c->w.data())) l->setText(wintext::ToQt(s));
}

QWidget* MakeStatic(HWND h, QWidget* host) {
  DWORD st = StyleOf(h);
  int t = int(st & SS_TYPEMASK);
  QWidget* w = nullptr;
  if (t == SS_BLACKRECT || t == SS_GRAYRECT || t == SS_WHITERECT || t == SS_BLACKFRAME ||
      t == SS_GRAYFRAME || t == SS_WHITEFRAME || t == SS_ETCHEDHORZ || t == SS_ETCHEDVERT ||
      t == SS_ETCHEDFRAME) {
    auto* f = new QFrame(host);
    // The etched lines are tested first because their values also satisfy the last test, t >=
    // SS_BLACKFRAME. The filled rectangles lie below that value and get no frame.
    if (t == SS_ETCHEDHORZ) f->setFrameStyle(QFrame::HLine | QFrame::Sunken);
    else if (t == SS_ETCHEDVERT) f->setFrameStyle(QFrame::VLine | QFrame::Sunken);
    else if (t >= SS_BLACKFRAME) f->setFrameStyle(QFrame::Box | QFrame::Plain);
    if (t == SS_BLACKRECT || t == SS_GRAYRECT || t == SS_WHITERECT) {
      f->setAutoFillBackground(true);
      QPalette p = f->palette();
      p.setColor(QPalette::Window, t == SS_BLACKRECT ? Qt::black : t == SS_GRAYRECT ? Qt::gray : Qt::white);
      f->setPalette(p);
    }
    w = f;
  } else {
    auto* l = new StaticText(h, host);
    if (st & SS_SUNKEN) l->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    w = l;
  }
  // Without SS_NOTIFY the mouse passes through to the widget beneath.
  w->setAttribute(Qt::WA_TransparentForMouseEvents, !(st & SS_NOTIFY));
  Ctl* c = Attach(h, Kind::Static, w);
  char text[1024] = "";
  // The text given at creation is already stored with the window, so it is fetched once here.
  // ShowStaticText ignores it for a plain frame, which is no StaticText.
  DefWindowProcA(h, WM_GETTEXT, sizeof text, LPARAM(text));
  ShowStaticText(c, text);
  return w;
}

LRESULT StaticProc(HWND h, UINT m, WPARAM wp, LPARAM lp) {
  Ctl* c = CtlOf(h);
  if (!c) return DefWindowProcA(h, m, wp, lp);
  LRESULT r = 0;
  if ((m == WM_SETFONT || m == WM_CREATE || m == WM_WINDOWPOSCHANGED) && Common(c, m, wp, lp, r)) return r;
  switch (m) {
    case WM_SETTEXT:
      // The default procedure stores the text first, so that a later WM_GETTEXT returns what is
      // shown.
      DefWindowProcA(h, m, wp, lp);
      ShowStaticText(c, TextArg(lp));
      return TRUE;
    case STM_SETIMAGE:
    case STM_SETICON: {
      HANDLE old = c->image;
      // STM_SETICON carries the handle in wParam, STM_SETIMAGE in lParam with the image type in
      // wParam. The previous handle is returned and not freed here, so its release is left to the
      // caller.
      c->image = reinterpret_cast<HANDLE>(m == STM_SETICON ? wp : WPARAM(lp));
      if (auto* l = dynamic_cast<StaticText*>(c->w.data())) {
        const QImage* img = m == STM_SETIMAGE && wp == 0 ? winui::BitmapImage(HBITMAP(lp)) : nullptr;
        if (img) l->setPixmap(QPixmap::fromImage(*img));
      }
      return LRESULT(old);
    }
    case STM_GETIMAGE:
    case STM_GETICON: return LRESULT(c->image);
    case WM_GETDLGCODE: return DLGC_STATIC;
    case WM_NCDESTROY: Ctls().erase(h); return DefWindowProcA(h, m, wp, lp);
    default: return DefWindowProcA(h, m, wp, lp);
  }
}

}  // namespace winctl::controls
