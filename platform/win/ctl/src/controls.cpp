// The standard controls over Qt widgets: what they share, and their
// registration. Each control is in a file of its own.
#include "controls_impl.h"

#include <QAbstractButton>
#include <QAbstractScrollArea>
#include <QComboBox>
#include <QEvent>
#include <QFont>
#include <QImage>
#include <QPainter>
#include <QPointer>
#include <QStyle>
#include <QStyleOptionButton>
#include <QStyleOptionComboBox>

#include <algorithm>
#include <cstring>
#include <map>
#include <memory>

namespace winctl::controls {

std::map<HWND, std::unique_ptr<Ctl>>& Ctls() {
  static std::map<HWND, std::unique_ptr<Ctl>> m;
  return m;
}

Ctl* CtlOf(HWND h) {
  auto it = Ctls().find(h);
  return it == Ctls().end() ? nullptr : it->second.get();
}

DWORD StyleOf(HWND h) { return DWORD(GetWindowLongA(h, GWL_STYLE)); }

std::string TextArg(LPARAM lp) {
  const char* s = reinterpret_cast<const char*>(lp);
  return s ? std::string(s) : std::string();
}

LRESULT GetTextInto(const std::string& s, WPARAM n, LPARAM lp) {
  return winctl::CopyOut(s, reinterpret_cast<LPSTR>(lp), int(n));
}

QColor ColorOf(COLORREF c) { return QColor(GetRValue(c), GetGValue(c), GetBValue(c)); }
QColor SysQColor(int i) { return ColorOf(GetSysColor(i)); }

int ButtonType(HWND h) { return int(StyleOf(h) & BS_TYPEMASK); }
bool IsRadio(int t) { return t == BS_RADIOBUTTON || t == BS_AUTORADIOBUTTON; }
bool IsCheck(int t) {
  return t == BS_CHECKBOX || t == BS_AUTOCHECKBOX || t == BS_3STATE || t == BS_AUTO3STATE;
}
bool IsPush(int t) { return t == BS_PUSHBUTTON || t == BS_DEFPUSHBUTTON; }
bool IsDropDown(HWND h) {
  int type = int(StyleOf(h) & 3);
  return type == CBS_DROPDOWN || type == CBS_DROPDOWNLIST;
}

// Statics and buttons take their background from the parent, as Windows
// asks it: WM_CTLCOLORBTN for push buttons, WM_CTLCOLORSTATIC for the rest.
// The answer's brush fills the control; the text colour and background mode
// set on the DC colour its text.
bool TakesParentBackground(Ctl* c, QWidget* w) {
  if (w->autoFillBackground()) return false;  // the filled static rectangles
  return c->kind == Kind::Static || c->kind == Kind::Button;
}

HBRUSH AskColors(Ctl* c) {
  HWND h = c->h;
  HWND parent = GetParent(h);
  UINT msg = c->kind == Kind::Button && IsPush(ButtonType(h)) ? WM_CTLCOLORBTN : WM_CTLCOLORSTATIC;
  HDC dc = GetDC(h);
  // What the default answer leaves on the DC.
  SetTextColor(dc, GetSysColor(COLOR_WINDOWTEXT));
  SetBkColor(dc, GetSysColor(COLOR_BTNFACE));
  SetBkMode(dc, OPAQUE);
  LRESULT r = parent ? SendMessageA(parent, msg, WPARAM(dc), LPARAM(h)) : 0;
  if (CtlOf(h) == c) {
    c->textColor = ColorOf(GetTextColor(dc));
    c->bkColor = ColorOf(GetBkColor(dc));
    c->opaqueText = GetBkMode(dc) == OPAQUE;
  }
  ReleaseDC(h, dc);
  HBRUSH br = reinterpret_cast<HBRUSH>(r);
  LOGBRUSH lb{};
  if (!br || !GetObjectA(br, sizeof lb, &lb)) br = GetSysColorBrush(COLOR_BTNFACE);
  return br;
}

// Paints the brush over the widget; a hollow brush shows the parent's
// pixels under the control.
void FillBackground(Ctl* c, QWidget* w, HBRUSH br) {
  LOGBRUSH lb{};
  GetObjectA(br, sizeof lb, &lb);
  QPainter p(w);
  c->seeThrough = lb.lbStyle == BS_NULL;
  if (lb.lbStyle == BS_SOLID) {
    p.fillRect(w->rect(), ColorOf(lb.lbColor));
    return;
  }
  if (lb.lbStyle == BS_NULL) {
    HWND parent = GetParent(c->h);
    const QImage* under = parent ? winui::ClientImage(parent) : nullptr;
    if (!under) return;
    POINT o{0, 0};
    ClientToScreen(c->h, &o);
    ScreenToClient(parent, &o);
    p.drawImage(0, 0, *under, o.x, o.y, w->width(), w->height());
    return;
  }
  // Patterns and hatches: the brush fills a bitmap of the control's size.
  HDC screen = GetDC(nullptr);
  HDC mem = CreateCompatibleDC(screen);
  HBITMAP bm = CreateCompatibleBitmap(screen, std::max(1, w->width()), std::max(1, w->height()));
  HGDIOBJ old = SelectObject(mem, bm);
  RECT r{0, 0, w->width(), w->height()};
  FillRect(mem, &r, br);
  SelectObject(mem, old);
  if (const QImage* img = winui::BitmapImage(bm)) p.drawImage(0, 0, *img);
  DeleteObject(bm);
  DeleteDC(mem);
  ReleaseDC(nullptr, screen);
}

// The dotted focus rectangle: every other pixel inverted.
void DrawFocusMark(QPainter& p, const QRect& r) {
  if (r.width() < 2 || r.height() < 2) return;
  QVector<QPoint> pts;
  for (int x = r.left(); x <= r.right(); x += 2) {
    pts.append(QPoint(x, r.top()));
    pts.append(QPoint(x + ((r.height() + 1) % 2), r.bottom()));
  }
  for (int y = r.top() + 2; y < r.bottom(); y += 2) {
    pts.append(QPoint(r.left(), y));
    pts.append(QPoint(r.right() - ((r.width() + 1) % 2), y));
  }
  p.save();
  p.setPen(QPen(Qt::white, 0));
  p.setCompositionMode(QPainter::RasterOp_SourceXorDestination);
  p.drawPoints(pts.constData(), int(pts.size()));
  p.restore();
}

QStyleOptionButton ButtonOption(QAbstractButton* b) {
  QStyleOptionButton o;
  o.initFrom(b);
  o.text = b->text();
  o.icon = b->icon();
  o.iconSize = b->iconSize();
  return o;
}

// The focus mark of a control that has the focus, drawn over what Qt drew.
void PaintFocus(Ctl* c, QWidget* w) {
  QPainter p(w);
  if (c->kind == Kind::Button) {
    auto* b = qobject_cast<QAbstractButton*>(w);
    if (!b) return;
    int t = ButtonType(c->h);
    QRect r = w->rect().adjusted(4, 4, -4, -4);  // inside a push button's edges
    if (!IsPush(t)) {
      QStyleOptionButton o = ButtonOption(b);
      r = w->style()->subElementRect(IsCheck(t) ? QStyle::SE_CheckBoxFocusRect : QStyle::SE_RadioButtonFocusRect, &o, w);
    }
    DrawFocusMark(p, r.intersected(w->rect()));
    return;
  }
  auto* cb = qobject_cast<QComboBox*>(w);
  if (!cb || cb->isEditable()) return;
  // A drop-down list shows its selection highlighted, with the dotted rectangle.
  QStyleOptionComboBox o;
  o.initFrom(cb);
  o.editable = false;
  o.frame = cb->hasFrame();
  o.currentText = cb->currentText();
  QRect field = w->style()->subControlRect(QStyle::CC_ComboBox, &o, QStyle::SC_ComboBoxEditField, w);
  QRect r = field.adjusted(1, 1, -1, -1);
  p.fillRect(r, cb->palette().color(QPalette::Highlight));
  p.setPen(cb->palette().color(QPalette::HighlightedText));
  p.setFont(cb->font());
  p.drawText(field.adjusted(2, 0, -1, 0), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, o.currentText);
  DrawFocusMark(p, r);
}

bool HasFocusMark(Ctl* c, QWidget* w) {
  if (c->kind == Kind::Button) return ButtonType(c->h) != BS_GROUPBOX;
  if (c->kind == Kind::ComboBox) return !qobject_cast<QComboBox*>(w)->isEditable();
  return false;
}

// Paints a control: the parent's background first, then the widget, then
// the focus mark.
bool PaintControl(HWND h, QWidget* w, QEvent* e) {
  Ctl* c = CtlOf(h);
  if (!c || c->w != w) return false;
  bool back = TakesParentBackground(c, w);
  bool mark = HasFocusMark(c, w);
  if (!back && !mark) return false;
  QPointer<QWidget> guard(w);
  if (back) {
    QColor before = c->textColor;
    HBRUSH br = AskColors(c);
    if (!guard || CtlOf(h) != c) return true;
    FillBackground(c, w, br);
    if (auto* b = qobject_cast<QAbstractButton*>(w); b && !IsPush(ButtonType(h)) && c->opaqueText) {
      // An opaque background mode fills the text's cells with the DC's background colour.
      QStyleOptionButton o = ButtonOption(b);
      QRect in = w->style()->subElementRect(
          IsRadio(ButtonType(h)) ? QStyle::SE_RadioButtonContents : QStyle::SE_CheckBoxContents, &o, w);
      QPainter p(w);
      p.fillRect(w->fontMetrics().boundingRect(in, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextShowMnemonic, b->text()),
                 c->bkColor);
    }
    if (c->kind == Kind::Button && !IsPush(ButtonType(h)) && c->textColor != before) {
      QPalette pal = w->palette();
      pal.setColor(QPalette::Active, QPalette::WindowText, c->textColor);
      pal.setColor(QPalette::Inactive, QPalette::WindowText, c->textColor);
      w->setPalette(pal);
    }
  }
  static_cast<QObject*>(w)->event(e);
  if (!guard || CtlOf(h) != c) return true;
  if (mark && GetFocus() == h) PaintFocus(c, w);
  return true;
}

// Keeps the layer's focus in step with Qt's when a hosted widget is clicked,
// and paints the layer's part of a control.
class CtlFilter : public QObject {
 public:
  explicit CtlFilter(HWND h, QObject* parent) : QObject(parent), h_(h) {}
  bool eventFilter(QObject* o, QEvent* e) override {
    if (e->type() == QEvent::FocusIn && IsWindow(h_) && GetFocus() != h_) SetFocus(h_);
    if (e->type() == QEvent::Paint && o == parent()) return PaintControl(h_, static_cast<QWidget*>(o), e);
    return false;
  }

 private:
  HWND h_;
};

// The system colours as a Qt palette, so that what Qt draws of a control
// matches what the program draws with GetSysColor.
QPalette ClassicPalette() {
  QPalette p;
  struct Role {
    QPalette::ColorRole role;
    int color;
  } roles[] = {{QPalette::Window, COLOR_BTNFACE},          {QPalette::WindowText, COLOR_WINDOWTEXT},
               {QPalette::Base, COLOR_WINDOW},             {QPalette::AlternateBase, COLOR_WINDOW},
               {QPalette::Text, COLOR_WINDOWTEXT},         {QPalette::Button, COLOR_BTNFACE},
               {QPalette::ButtonText, COLOR_BTNTEXT},      {QPalette::Highlight, COLOR_HIGHLIGHT},
               {QPalette::HighlightedText, COLOR_HIGHLIGHTTEXT}, {QPalette::Light, COLOR_3DHIGHLIGHT},
               {QPalette::Midlight, COLOR_3DLIGHT},        {QPalette::Mid, COLOR_3DSHADOW},
               {QPalette::Dark, COLOR_3DSHADOW},           {QPalette::Shadow, COLOR_3DDKSHADOW},
               {QPalette::ToolTipBase, COLOR_INFOBK},      {QPalette::ToolTipText, COLOR_INFOTEXT}};
  for (const Role& r : roles) p.setColor(r.role, SysQColor(r.color));
  for (QPalette::ColorRole r : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
    p.setColor(QPalette::Disabled, r, SysQColor(COLOR_GRAYTEXT));
  p.setColor(QPalette::Disabled, QPalette::Base, SysQColor(COLOR_BTNFACE));
  return p;
}

Ctl* Attach(HWND h, Kind k, QWidget* w) {
  auto c = std::make_unique<Ctl>();
  c->kind = k;
  c->h = h;
  c->w = w;
  Ctl* raw = c.get();
  Ctls()[h] = std::move(c);
  w->setPalette(ClassicPalette());
  w->installEventFilter(new CtlFilter(h, w));
  winctl::EnsureKeyFilter();
  return raw;
}

void ApplyFont(Ctl* c, HFONT f) {
  if (!c->w || !f) return;
  LOGFONTA lf{};
  if (!GetObjectA(f, sizeof lf, &lf)) return;
  QFont q(wintext::ToQt(lf.lfFaceName));
  if (lf.lfHeight) q.setPixelSize(std::max(1, int(lf.lfHeight < 0 ? -lf.lfHeight : lf.lfHeight)));
  q.setBold(lf.lfWeight >= 600);
  q.setItalic(lf.lfItalic != 0);
  c->w->setFont(q);
}

// Text as DrawText shows it: '&' marks the next character's underline and
// "&&" is one '&', unless the control says SS_NOPREFIX.
int MnemonicFlag(bool prefix) { return prefix ? int(Qt::TextShowMnemonic) : 0; }

// Disabled text in the classic embossed look.
void DrawControlText(QPainter& p, const QRect& r, int flags, const QString& text, bool enabled,
                     const QColor& color) {
  if (enabled) {
    p.setPen(color);
    p.drawText(r, flags, text);
    return;
  }
  p.setPen(SysQColor(COLOR_3DHIGHLIGHT));
  p.drawText(r.translated(1, 1), flags, text);
  p.setPen(SysQColor(COLOR_GRAYTEXT));
  p.drawText(r, flags, text);
}

// A 1-pixel edge: top-left in one colour, bottom-right in another.
void Edge(QPainter& p, const QRect& e, const QColor& tl, const QColor& br) {
  p.setPen(tl);
  p.drawLine(e.topLeft(), e.topRight() - QPoint(1, 0));
  p.drawLine(e.topLeft(), e.bottomLeft() - QPoint(0, 1));
  p.setPen(br);
  p.drawLine(e.bottomLeft(), e.bottomRight());
  p.drawLine(e.topRight(), e.bottomRight());
}

// The widget covers the client area, inside the window's border or edge.
void PlaceInner(Ctl* c) {
  if (!c->w) return;
  RECT wr, cr;
  GetWindowRect(c->h, &wr);
  GetClientRect(c->h, &cr);
  POINT o{0, 0};
  ClientToScreen(c->h, &o);
  QRect g(o.x - wr.left, o.y - wr.top, cr.right, cr.bottom);
  if (c->w->geometry() != g) c->w->setGeometry(g);
}

void Repaint(Ctl* c) {
  if (!c->w) return;
  c->w->update();
  if (auto* a = qobject_cast<QAbstractScrollArea*>(c->w.data())) a->viewport()->update();
}

// Messages every control answers alike; returns true when handled.
bool Common(Ctl* c, UINT m, WPARAM wp, LPARAM lp, LRESULT& r) {
  switch (m) {
    case WM_CREATE:
    case WM_WINDOWPOSCHANGED: PlaceInner(c); return false;
    case WM_SETFONT:
      DefWindowProcA(c->h, m, wp, lp);
      ApplyFont(c, reinterpret_cast<HFONT>(wp));
      r = 0;
      return true;
    case WM_SETFOCUS: {
      HWND h = c->h;
      if (c->w && !c->w->hasFocus()) c->w->setFocus(Qt::OtherFocusReason);
      Repaint(c);
      winctl::DefaultFollowsFocus(h);
      r = 0;
      return true;
    }
    case WM_KILLFOCUS:
      Repaint(c);
      return false;
    default: return false;
  }
}

}  // namespace winctl::controls

namespace {

struct Registrar {
  Registrar() { winctl::RegisterControlClasses(); }
} registrar;

}  // namespace

namespace winctl {

using namespace winctl::controls;

void ParentPainted(HWND parent) {
  for (HWND h = GetWindow(parent, GW_CHILD); h; h = GetWindow(h, GW_HWNDNEXT))
    if (Ctl* c = CtlOf(h); c && c->seeThrough && c->w) c->w->update();
}

void RegisterControlClasses() {
  struct Def {
    const char* name;
    WNDPROC proc;
    winui::WidgetFactory factory;
    UINT style;
  };
  static const Def defs[] = {
      {WC_BUTTONA, ButtonProc, MakeButton, CS_DBLCLKS | CS_PARENTDC},
      {WC_EDITA, EditProc, MakeEdit, CS_DBLCLKS | CS_PARENTDC},
      {WC_STATICA, StaticProc, MakeStatic, CS_PARENTDC},
      {WC_LISTBOXA, ListBoxProc, MakeListBox, CS_DBLCLKS | CS_PARENTDC},
      {WC_COMBOBOXA, ComboBoxProc, MakeComboBox, CS_DBLCLKS | CS_PARENTDC},
      {WC_SCROLLBARA, ScrollBarProc, MakeScrollBar, CS_DBLCLKS | CS_PARENTDC},
  };
  for (const Def& d : defs) {
    WNDCLASSA wc{};
    if (!GetClassInfoA(nullptr, d.name, &wc)) {
      wc = WNDCLASSA{};
      wc.style = d.style | CS_GLOBALCLASS;
      wc.lpfnWndProc = d.proc;
      wc.lpszClassName = d.name;
      wc.hCursor = nullptr;
      RegisterClassA(&wc);
    }
    winui::SetClassWidgetFactory(d.name, d.factory);
  }
}

}  // namespace winctl
