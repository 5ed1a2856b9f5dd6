// The standard controls over Qt widgets.
#include "ctlimpl.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QEvent>
#include <QFont>
#include <QFrame>
#include <QIcon>
#include <QImage>
#include <QLineEdit>
#include <QListWidget>
#include <QPainter>
#include <QPaintEvent>
#include <QPixmap>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpressionValidator>
#include <QScrollBar>
#include <QProxyStyle>
#include <QStyle>
#include <QStyleOptionButton>
#include <QStyleOptionComboBox>
#include <QStyledItemDelegate>
#include <QTextBlock>
#include <QTextCursor>

#include <algorithm>
#include <cstring>
#include <map>
#include <memory>
#include <vector>

namespace {

enum class Kind { Button, Edit, Static, ListBox, ComboBox, ScrollBar };

struct Ctl {
  Kind kind;
  HWND h = nullptr;
  QPointer<QWidget> w;
  int check = BST_UNCHECKED;
  bool pushed = false;
  HANDLE image = nullptr;
  int imageType = 0;
  int programmatic = 0;  // > 0 while the program changes the widget
  int limit = 32767;
  bool dropped = false;
  int dropHeight = 0;  // drop-down combo boxes: the height with the list dropped
  int wantHeight = 0;  // list boxes: the height asked for, before whole lines
  std::vector<int> tabStops;  // list boxes: LB_SETTABSTOPS, in dialog units
  // What the parent's WM_CTLCOLOR* answer chose for the last paint.
  QColor textColor = Qt::black, bkColor = Qt::white;
  bool opaqueText = true;
  bool seeThrough = false;  // last painted with the parent's pixels
  // scroll bars
  int sbMin = 0, sbMax = 100, sbPage = 0, sbPos = 0;
};

std::map<HWND, std::unique_ptr<Ctl>>& Ctls() {
  static std::map<HWND, std::unique_ptr<Ctl>> m;
  return m;
}

Ctl* CtlOf(HWND h) {
  auto it = Ctls().find(h);
  return it == Ctls().end() ? nullptr : it->second.get();
}

DWORD StyleOf(HWND h) { return DWORD(GetWindowLongA(h, GWL_STYLE)); }

struct Quiet {
  explicit Quiet(Ctl* c) : c_(c) { ++c_->programmatic; }
  ~Quiet() { --c_->programmatic; }
  Ctl* c_;
};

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

// A text static: the text drawn with the DrawText rules of its style.
class StaticText : public QFrame {
 public:
  StaticText(HWND h, QWidget* parent) : QFrame(parent), h_(h) {}
  void setText(const QString& t) {
    text_ = t;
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
      QRect pr = (st & SS_CENTERIMAGE) ? QStyle::alignedRect(layoutDirection(), Qt::AlignCenter, pix_.size(), r)
                                       : QRect(r.topLeft(), pix_.size());
      p.drawPixmap(pr, pix_);
      return;
    }
    int t = int(st & SS_TYPEMASK);
    int flags = Qt::TextExpandTabs | MnemonicFlag(!(st & SS_NOPREFIX));
    flags |= t == SS_CENTER ? Qt::AlignHCenter : t == SS_RIGHT ? Qt::AlignRight : Qt::AlignLeft;
    flags |= (st & SS_CENTERIMAGE) ? Qt::AlignVCenter : Qt::AlignTop;
    if (t == SS_LEFT || t == SS_CENTER || t == SS_RIGHT) flags |= Qt::TextWordWrap;
    Ctl* c = CtlOf(h_);
    QColor color = c ? c->textColor : SysQColor(COLOR_WINDOWTEXT);
    p.setFont(font());
    if (c && c->opaqueText) p.fillRect(p.boundingRect(r, flags, text_).intersected(r), c->bkColor);
    DrawControlText(p, r, flags, text_, isEnabled(), color);
  }

 private:
  HWND h_;
  QString text_;
  QPixmap pix_;
};

// A group box: an etched frame whose top line runs through the caption.
class GroupFrame : public QWidget {
 public:
  GroupFrame(HWND h, const QString& title, QWidget* parent) : QWidget(parent), h_(h), title_(title) {}
  void setTitle(const QString& t) {
    title_ = t;
    update();
  }
  QString title() const { return title_; }
  // The caption's rectangle, empty when there is none.
  QRect captionRect() const {
    if (title_.isEmpty()) return QRect();
    QFontMetrics fm(font());
    int x = std::max(4, fm.averageCharWidth());
    QRect b = fm.boundingRect(QRect(x, 0, width() - 2 * x, fm.height()),
                              Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine | Qt::TextShowMnemonic,
                              title_);
    return QRect(b.left() - 2, 0, b.width() + 4, fm.height()).intersected(rect());
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    QFontMetrics fm(font());
    int top = fm.height() / 2;
    QRect cap = captionRect();
    p.save();
    if (!cap.isEmpty()) p.setClipRegion(QRegion(rect()) - QRegion(cap));
    QRect f(0, top, width() - 2, height() - top - 2);
    p.setPen(SysQColor(COLOR_3DSHADOW));
    p.drawRect(f);
    p.setPen(SysQColor(COLOR_3DHIGHLIGHT));
    p.drawRect(f.translated(1, 1));
    p.restore();
    if (cap.isEmpty()) return;
    Ctl* c = CtlOf(h_);
    if (c && c->opaqueText) p.fillRect(cap, c->bkColor);
    p.setFont(font());
    DrawControlText(p, cap.adjusted(2, 0, -2, 0), Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine | Qt::TextShowMnemonic,
                    title_, isEnabled(), c ? c->textColor : SysQColor(COLOR_WINDOWTEXT));
  }

 private:
  HWND h_;
  QString title_;
};

// A 1-pixel edge: top-left in one colour, bottom-right in another.
void Edge(QPainter& p, const QRect& e, const QColor& tl, const QColor& br) {
  p.setPen(tl);
  p.drawLine(e.topLeft(), e.topRight() - QPoint(1, 0));
  p.drawLine(e.topLeft(), e.bottomLeft() - QPoint(0, 1));
  p.setPen(br);
  p.drawLine(e.bottomLeft(), e.bottomRight());
  p.drawLine(e.topRight(), e.bottomRight());
}

// A push button in the classic look: a raised edge, a black frame when it
// is the default button, a flat frame while pushed.
class PushButton : public QPushButton {
 public:
  PushButton(const QString& text, QWidget* parent) : QPushButton(text, parent) {}

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    QRect r = rect();
    p.fillRect(r, SysQColor(COLOR_BTNFACE));
    if (isDefault()) {
      p.setPen(SysQColor(COLOR_3DDKSHADOW));
      p.drawRect(r.adjusted(0, 0, -1, -1));
      r.adjust(1, 1, -1, -1);
    }
    bool down = isDown() || isChecked();
    if (down) {
      p.setPen(SysQColor(COLOR_3DSHADOW));
      p.drawRect(r.adjusted(0, 0, -1, -1));
    } else {
      Edge(p, r, SysQColor(COLOR_3DLIGHT), SysQColor(COLOR_3DDKSHADOW));
      Edge(p, r.adjusted(1, 1, -1, -1), SysQColor(COLOR_3DHIGHLIGHT), SysQColor(COLOR_3DSHADOW));
    }
    QRect inside = r.adjusted(2, 2, -2, -2).translated(down ? 1 : 0, down ? 1 : 0);
    if (!icon().isNull()) {
      QPixmap px = icon().pixmap(iconSize(), isEnabled() ? QIcon::Normal : QIcon::Disabled);
      p.drawPixmap(QStyle::alignedRect(layoutDirection(), Qt::AlignCenter, px.size(), inside), px);
      return;
    }
    p.setFont(font());
    DrawControlText(p, inside, Qt::AlignCenter | Qt::TextSingleLine | Qt::TextShowMnemonic, text(), isEnabled(),
                    SysQColor(COLOR_BTNTEXT));
  }
};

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

// --- buttons ---------------------------------------------------------------

void ShowCheck(Ctl* c) {
  auto* b = qobject_cast<QAbstractButton*>(c->w.data());
  if (!b) return;
  Quiet q(c);
  const QSignalBlocker block(b);
  if (auto* cb = qobject_cast<QCheckBox*>(b))
    cb->setCheckState(c->check == BST_CHECKED         ? Qt::Checked
                      : c->check == BST_INDETERMINATE ? Qt::PartiallyChecked
                                                      : Qt::Unchecked);
  else
    b->setChecked(c->check == BST_CHECKED);
}

// The auto radio buttons of the group around h (WS_GROUP starts a group).
std::vector<HWND> RadioGroup(HWND h) {
  std::vector<HWND> out;
  HWND p = GetParent(h);
  if (!p) return out;
  std::vector<HWND> sibs;
  for (HWND s = GetWindow(p, GW_CHILD); s; s = GetWindow(s, GW_HWNDNEXT)) sibs.push_back(s);
  auto me = std::find(sibs.begin(), sibs.end(), h);
  if (me == sibs.end()) return out;
  auto first = me;
  while (first != sibs.begin() && !(StyleOf(*first) & WS_GROUP)) --first;
  for (auto it = first; it != sibs.end(); ++it) {
    if (it != first && (StyleOf(*it) & WS_GROUP)) break;
    if (ButtonType(*it) == BS_AUTORADIOBUTTON) out.push_back(*it);
  }
  return out;
}

void Click(Ctl* c) {
  HWND h = c->h;
  if (!IsWindowEnabled(h)) return;
  int t = ButtonType(h);
  switch (t) {
    case BS_AUTOCHECKBOX: c->check = c->check == BST_CHECKED ? BST_UNCHECKED : BST_CHECKED; break;
    case BS_AUTO3STATE: c->check = (c->check + 1) % 3; break;
    case BS_AUTORADIOBUTTON:
      for (HWND o : RadioGroup(h))
        if (Ctl* oc = CtlOf(o); oc && o != h && oc->check) {
          oc->check = BST_UNCHECKED;
          ShowCheck(oc);
        }
      c->check = BST_CHECKED;
      break;
    default: break;
  }
  ShowCheck(c);
  winctl::NotifyParent(h, BN_CLICKED);
}

QWidget* MakeButton(HWND h, QWidget* host) {
  DWORD st = StyleOf(h);
  int t = int(st & BS_TYPEMASK);
  char text[512] = "";
  DefWindowProcA(h, WM_GETTEXT, sizeof text, LPARAM(text));
  QString label = wintext::ToQt(text);
  QAbstractButton* b = nullptr;
  QWidget* w = nullptr;
  if (t == BS_GROUPBOX) {
    auto* g = new GroupFrame(h, label, host);
    g->setAttribute(Qt::WA_TransparentForMouseEvents);
    w = g;
  } else if (IsCheck(t)) {
    auto* cb = new QCheckBox(label, host);
    cb->setTristate(t == BS_3STATE || t == BS_AUTO3STATE);
    b = cb;
  } else if (IsRadio(t)) {
    auto* rb = new QRadioButton(label, host);
    rb->setAutoExclusive(false);
    b = rb;
  } else {
    auto* pb = new PushButton(label, host);
    pb->setAutoDefault(false);
    pb->setDefault(t == BS_DEFPUSHBUTTON);
    b = pb;
  }
  if (b) w = b;
  Ctl* c = Attach(h, Kind::Button, w);
  if (b) {
    b->setFocusPolicy(Qt::StrongFocus);
    QObject::connect(b, &QAbstractButton::clicked, b, [c]() {
      if (c->programmatic) return;
      Click(c);
    });
  }
  return w;
}

LRESULT ButtonProc(HWND h, UINT m, WPARAM wp, LPARAM lp) {
  Ctl* c = CtlOf(h);
  if (!c) return DefWindowProcA(h, m, wp, lp);
  LRESULT r = 0;
  if (Common(c, m, wp, lp, r)) return r;
  auto* b = qobject_cast<QAbstractButton*>(c->w.data());
  int t = ButtonType(h);
  switch (m) {
    case WM_SETTEXT:
      DefWindowProcA(h, m, wp, lp);
      if (auto* g = dynamic_cast<GroupFrame*>(c->w.data())) g->setTitle(wintext::ToQt(TextArg(lp)));
      if (b) b->setText(wintext::ToQt(TextArg(lp)));
      return TRUE;
    case BM_GETCHECK: return c->check;
    case BM_SETCHECK:
      if (IsCheck(t) || IsRadio(t)) {
        int v = int(wp);
        if (v == BST_INDETERMINATE && t != BS_3STATE && t != BS_AUTO3STATE) v = BST_CHECKED;
        c->check = v & 3;
        ShowCheck(c);
      }
      return 0;
    case BM_GETSTATE:
      return c->check | (c->pushed ? BST_PUSHED : 0) | (GetFocus() == h ? BST_FOCUS : 0);
    case BM_SETSTATE:
      c->pushed = wp != 0;
      if (b) b->setDown(c->pushed);
      return 0;
    case BM_CLICK: Click(c); return 0;
    case BM_SETSTYLE: {
      DWORD st = (StyleOf(h) & ~BS_TYPEMASK) | (DWORD(wp) & BS_TYPEMASK);
      SetWindowLongA(h, GWL_STYLE, LONG_PTR(st));
      if (auto* pb = qobject_cast<QPushButton*>(b)) pb->setDefault((wp & BS_TYPEMASK) == BS_DEFPUSHBUTTON);
      return 0;
    }
    case BM_GETIMAGE: return int(wp) == c->imageType ? LRESULT(c->image) : 0;
    case BM_SETIMAGE: {
      HANDLE old = c->image;
      c->image = reinterpret_cast<HANDLE>(lp);
      c->imageType = int(wp);
      if (b) {
        const QImage* img = wp == 0 /* IMAGE_BITMAP */ ? winui::BitmapImage(HBITMAP(lp)) : nullptr;
        if (img && !img->isNull()) {
          b->setIcon(QIcon(QPixmap::fromImage(*img)));
          b->setIconSize(img->size());
        } else {
          b->setIcon(QIcon());
        }
      }
      return LRESULT(old);
    }
    case WM_GETDLGCODE:
      if (t == BS_GROUPBOX) return DLGC_STATIC;
      if (IsRadio(t)) return DLGC_BUTTON | DLGC_RADIOBUTTON;
      if (IsCheck(t)) return DLGC_BUTTON;
      return DLGC_BUTTON | (t == BS_DEFPUSHBUTTON ? DLGC_DEFPUSHBUTTON : DLGC_UNDEFPUSHBUTTON);
    case WM_NCDESTROY: Ctls().erase(h); return DefWindowProcA(h, m, wp, lp);
    default: return DefWindowProcA(h, m, wp, lp);
  }
}

// --- edits -----------------------------------------------------------------
//
// A multi-line edit keeps "\n" line ends in its Qt document and reports CR LF
// to the program: every character index the program sees counts two
// characters per line end.

struct EditView {
  QPlainTextEdit* multi = nullptr;
  QLineEdit* single = nullptr;
};

EditView ViewOf(Ctl* c) {
  return EditView{qobject_cast<QPlainTextEdit*>(c->w.data()), qobject_cast<QLineEdit*>(c->w.data())};
}

QString QtText(Ctl* c) {
  EditView v = ViewOf(c);
  if (v.multi) return v.multi->toPlainText();
  if (v.single) return v.single->text();
  return QString();
}

std::string WinText(Ctl* c) {
  std::string s = wintext::FromQt(QtText(c));
  if (!ViewOf(c).multi) return s;
  std::string out;
  out.reserve(s.size() + s.size() / 16);
  for (char ch : s) {
    if (ch == '\n') out.push_back('\r');
    out.push_back(ch);
  }
  return out;
}

QString FromWin(const std::string& s, bool multi) {
  if (!multi) {
    std::string one;
    for (char ch : s)
      if (ch != '\r' && ch != '\n') one.push_back(ch);
    return wintext::ToQt(one);
  }
  std::string t;
  t.reserve(s.size());
  for (size_t i = 0; i < s.size(); ++i) {
    if (s[i] == '\r') {
      if (i + 1 < s.size() && s[i + 1] == '\n') continue;
      t.push_back('\n');
      continue;
    }
    t.push_back(s[i]);
  }
  return wintext::ToQt(t);
}

int ToWinIndex(Ctl* c, int qpos) {
  if (!ViewOf(c).multi) return qpos;
  QString t = QtText(c);
  qpos = std::clamp(qpos, 0, int(t.size()));
  return qpos + int(t.left(qpos).count('\n'));
}

int ToQtIndex(Ctl* c, int wpos) {
  QString t = QtText(c);
  if (!ViewOf(c).multi) return std::clamp(wpos, 0, int(t.size()));
  int w = 0;
  for (int i = 0; i < t.size(); ++i) {
    int step = t[i] == '\n' ? 2 : 1;
    if (w + step > wpos) return i;
    w += step;
  }
  return int(t.size());
}

void GetSel(Ctl* c, int& a, int& b) {
  EditView v = ViewOf(c);
  if (v.multi) {
    QTextCursor cur = v.multi->textCursor();
    a = cur.selectionStart();
    b = cur.selectionEnd();
  } else if (v.single) {
    if (v.single->hasSelectedText()) {
      a = v.single->selectionStart();
      b = a + int(v.single->selectedText().size());
    } else {
      a = b = v.single->cursorPosition();
    }
  } else {
    a = b = 0;
  }
  a = ToWinIndex(c, a);
  b = ToWinIndex(c, b);
}

void SetSel(Ctl* c, int start, int end) {
  EditView v = ViewOf(c);
  int len = int(QtText(c).size());
  if (start == -1) {
    // Removes the selection, keeping the caret.
    if (v.multi) {
      QTextCursor cur = v.multi->textCursor();
      cur.clearSelection();
      v.multi->setTextCursor(cur);
    } else if (v.single) {
      v.single->deselect();
    }
    return;
  }
  int a = start < 0 ? len : ToQtIndex(c, start);
  int b = end < 0 ? len : ToQtIndex(c, end);
  if (v.multi) {
    QTextCursor cur = v.multi->textCursor();
    cur.setPosition(a);
    cur.setPosition(b, QTextCursor::KeepAnchor);
    v.multi->setTextCursor(cur);
  } else if (v.single) {
    v.single->setSelection(a, b - a);
  }
}

void EditChanged(Ctl* c) {
  winctl::NotifyParent(c->h, EN_UPDATE);
  winctl::NotifyParent(c->h, EN_CHANGE);
}

void SetEditText(Ctl* c, const std::string& s) {
  EditView v = ViewOf(c);
  {
    Quiet q(c);
    if (v.multi) v.multi->setPlainText(FromWin(s, true));
    if (v.single) v.single->setText(FromWin(s, false));
  }
  if (v.multi) v.multi->document()->setModified(false);
  if (v.single) v.single->setModified(false);
}

void ReplaceSel(Ctl* c, const std::string& s) {
  EditView v = ViewOf(c);
  QString t = FromWin(s, v.multi != nullptr);
  if (v.multi) v.multi->textCursor().insertText(t);
  if (v.single) v.single->insert(t);
}

int WinLength(Ctl* c) { return int(WinText(c).size()); }

// A user's change that passes the limit is taken back.
void UserChanged(Ctl* c) {
  if (c->programmatic) return;
  EditView v = ViewOf(c);
  if (v.multi && WinLength(c) > c->limit) {
    {
      Quiet q(c);
      v.multi->undo();
    }
    winctl::NotifyParent(c->h, EN_MAXTEXT);
    return;
  }
  EditChanged(c);
}

// An edit without the focus hides its selection unless ES_NOHIDESEL.
void ShowSelection(Ctl* c, bool show) {
  if (!c->w || (StyleOf(c->h) & ES_NOHIDESEL)) return;
  QPalette p = ClassicPalette();
  if (show) {
    c->w->setPalette(p);
    return;
  }
  for (QPalette::ColorGroup g : {QPalette::Active, QPalette::Inactive}) {
    p.setColor(g, QPalette::Highlight, p.color(g, QPalette::Base));
    p.setColor(g, QPalette::HighlightedText, p.color(g, QPalette::Text));
  }
  c->w->setPalette(p);
}

QWidget* MakeEdit(HWND h, QWidget* host) {
  DWORD st = StyleOf(h);
  char text[1] = "";
  (void)text;
  QWidget* w = nullptr;
  if (st & ES_MULTILINE) {
    auto* e = new QPlainTextEdit(host);
    bool wrap = !(st & (ES_AUTOHSCROLL | WS_HSCROLL));
    e->setLineWrapMode(wrap ? QPlainTextEdit::WidgetWidth : QPlainTextEdit::NoWrap);
    e->setVerticalScrollBarPolicy((st & WS_VSCROLL) ? Qt::ScrollBarAlwaysOn : Qt::ScrollBarAlwaysOff);
    e->setHorizontalScrollBarPolicy((st & WS_HSCROLL) ? Qt::ScrollBarAlwaysOn : Qt::ScrollBarAlwaysOff);
    e->setReadOnly(st & ES_READONLY);
    e->setTabChangesFocus(false);
    e->setFrameShape(QFrame::NoFrame);  // the window's border or edge is the frame
    w = e;
  } else {
    auto* e = new QLineEdit(host);
    if (st & ES_PASSWORD) e->setEchoMode(QLineEdit::Password);
    if (st & ES_CENTER) e->setAlignment(Qt::AlignHCenter);
    if (st & ES_RIGHT) e->setAlignment(Qt::AlignRight);
    e->setReadOnly(st & ES_READONLY);
    if (st & ES_NUMBER) e->setValidator(new QRegularExpressionValidator(QRegularExpression("[0-9]*"), e));
    e->setFrame(false);  // the window's border or edge is the frame
    e->setMaxLength(32767);
    w = e;
  }
  w->setFocusPolicy(Qt::StrongFocus);
  Ctl* c = Attach(h, Kind::Edit, w);
  ShowSelection(c, false);
  if (auto* e = qobject_cast<QPlainTextEdit*>(w)) {
    QObject::connect(e, &QPlainTextEdit::textChanged, e, [c]() { UserChanged(c); });
  } else if (auto* e = qobject_cast<QLineEdit*>(w)) {
    QObject::connect(e, &QLineEdit::textChanged, e, [c]() { UserChanged(c); });
  }
  // The creation text.
  char buf[4096] = "";
  int n = int(DefWindowProcA(h, WM_GETTEXTLENGTH, 0, 0));
  if (n > 0) {
    std::string s(size_t(n) + 1, '\0');
    DefWindowProcA(h, WM_GETTEXT, WPARAM(n + 1), LPARAM(s.data()));
    s.resize(size_t(n));
    SetEditText(c, s);
  }
  (void)buf;
  return w;
}

int LineCount(Ctl* c) {
  EditView v = ViewOf(c);
  return v.multi ? v.multi->document()->blockCount() : 1;
}

int LineOfQt(Ctl* c, int qpos) {
  EditView v = ViewOf(c);
  if (!v.multi) return 0;
  return v.multi->document()->findBlock(qpos).blockNumber();
}

int CaretQt(Ctl* c) {
  EditView v = ViewOf(c);
  if (v.multi) return v.multi->textCursor().position();
  if (v.single) return v.single->cursorPosition();
  return 0;
}

LRESULT EditProc(HWND h, UINT m, WPARAM wp, LPARAM lp) {
  Ctl* c = CtlOf(h);
  if (!c) return DefWindowProcA(h, m, wp, lp);
  LRESULT r = 0;
  if (Common(c, m, wp, lp, r)) {
    if (m == WM_SETFOCUS && CtlOf(h) == c) ShowSelection(c, true);
    if (m == WM_SETFOCUS) winctl::NotifyParent(h, EN_SETFOCUS);
    return r;
  }
  EditView v = ViewOf(c);
  switch (m) {
    case WM_SETTEXT: {
      std::string s = TextArg(lp);
      DefWindowProcA(h, WM_SETTEXT, 0, LPARAM(""));
      SetEditText(c, s);
      EditChanged(c);
      return TRUE;
    }
    case WM_GETTEXT: return GetTextInto(WinText(c), wp, lp);
    case WM_GETTEXTLENGTH: return WinLength(c);
    case WM_KILLFOCUS:
      ShowSelection(c, false);
      winctl::NotifyParent(h, EN_KILLFOCUS);
      return 0;
    case EM_GETSEL: {
      int a, b;
      GetSel(c, a, b);
      if (wp) *reinterpret_cast<DWORD*>(wp) = DWORD(a);
      if (lp) *reinterpret_cast<DWORD*>(lp) = DWORD(b);
      return MAKELONG(std::min(a, 0xFFFF), std::min(b, 0xFFFF));
    }
    case EM_SETSEL: SetSel(c, int(wp), int(lp)); return 0;
    case EM_REPLACESEL: ReplaceSel(c, TextArg(lp)); return 0;
    case EM_GETLINECOUNT: return LineCount(c);
    case EM_LINEINDEX: {
      int line = int(wp);
      if (line < 0) line = LineOfQt(c, CaretQt(c));
      if (line >= LineCount(c)) return -1;
      if (!v.multi) return 0;
      return ToWinIndex(c, v.multi->document()->findBlockByNumber(line).position());
    }
    case EM_LINEFROMCHAR: {
      int i = int(wp);
      int q = i < 0 ? CaretQt(c) : ToQtIndex(c, i);
      return LineOfQt(c, q);
    }
    case EM_LINELENGTH: {
      int i = int(wp);
      if (!v.multi) return int(wintext::FromQt(QtText(c)).size());
      int q = i < 0 ? CaretQt(c) : ToQtIndex(c, i);
      return int(v.multi->document()->findBlock(q).text().size());
    }
    case EM_GETLINE: {
      int line = int(wp);
      auto* buf = reinterpret_cast<char*>(lp);
      if (!buf || line < 0 || line >= LineCount(c)) return 0;
      WORD cap;
      std::memcpy(&cap, buf, sizeof cap);
      std::string s = v.multi ? wintext::FromQt(v.multi->document()->findBlockByNumber(line).text())
                              : wintext::FromQt(QtText(c));
      size_t n = std::min<size_t>(cap, s.size());
      std::memcpy(buf, s.data(), n);
      return LRESULT(n);
    }
    case EM_LIMITTEXT: {
      int n = int(wp);
      c->limit = n <= 0 ? 0x7FFFFFFE : n;
      if (v.single) v.single->setMaxLength(std::min(c->limit, 32767 * 1024));
      return 0;
    }
    case EM_GETLIMITTEXT: return c->limit;
    case EM_CANUNDO:
      if (v.multi) return v.multi->document()->isUndoAvailable();
      if (v.single) return v.single->isUndoAvailable();
      return FALSE;
    case EM_UNDO:
    case WM_UNDO:
      if (v.multi) v.multi->undo();
      if (v.single) v.single->undo();
      return TRUE;
    case EM_EMPTYUNDOBUFFER:
      if (v.multi) v.multi->document()->clearUndoRedoStacks();
      return 0;
    case EM_GETMODIFY:
      if (v.multi) return v.multi->document()->isModified();
      if (v.single) return v.single->isModified();
      return FALSE;
    case EM_SETMODIFY:
      if (v.multi) v.multi->document()->setModified(wp != 0);
      if (v.single) v.single->setModified(wp != 0);
      return 0;
    case EM_SETREADONLY: {
      DWORD st = StyleOf(h);
      SetWindowLongA(h, GWL_STYLE, LONG_PTR(wp ? st | ES_READONLY : st & ~ES_READONLY));
      if (v.multi) v.multi->setReadOnly(wp != 0);
      if (v.single) v.single->setReadOnly(wp != 0);
      return TRUE;
    }
    case EM_SETPASSWORDCHAR:
      if (v.single) v.single->setEchoMode(wp ? QLineEdit::Password : QLineEdit::Normal);
      return 0;
    case EM_GETPASSWORDCHAR:
      return v.single && v.single->echoMode() == QLineEdit::Password ? '*' : 0;
    case EM_SCROLLCARET:
      if (v.multi) v.multi->ensureCursorVisible();
      return TRUE;
    case EM_GETFIRSTVISIBLELINE:
      if (v.multi) return v.multi->cursorForPosition(QPoint(2, 2)).blockNumber();
      return 0;
    case EM_SETTABSTOPS: return TRUE;
    case WM_CUT:
      if (v.multi) v.multi->cut();
      if (v.single) v.single->cut();
      return 0;
    case WM_COPY:
      if (v.multi) v.multi->copy();
      if (v.single) v.single->copy();
      return 0;
    case WM_PASTE:
      if (v.multi) v.multi->paste();
      if (v.single) v.single->paste();
      return 0;
    case WM_CLEAR:
      if (v.multi) v.multi->textCursor().removeSelectedText();
      if (v.single) v.single->del();
      return 0;
    case WM_KEYDOWN:
      // Keys the program sends (the Delete key of a menu command).
      if (wp == VK_DELETE) {
        if (v.multi) {
          QTextCursor cur = v.multi->textCursor();
          if (cur.hasSelection())
            cur.removeSelectedText();
          else
            cur.deleteChar();
          v.multi->setTextCursor(cur);
        }
        if (v.single) v.single->del();
      }
      return 0;
    case WM_CHAR: {
      if (v.multi && v.multi->isReadOnly()) return 0;
      if (v.single && v.single->isReadOnly()) return 0;
      if (wp == VK_BACK) {
        if (v.multi) v.multi->textCursor().deletePreviousChar();
        if (v.single) v.single->backspace();
        return 0;
      }
      char ch = char(wp);
      if (wp == VK_RETURN && v.multi) ch = '\n';
      if (static_cast<unsigned char>(ch) < 0x20 && ch != '\t' && ch != '\n') return 0;
      std::string s(1, ch);
      ReplaceSel(c, ch == '\n' ? std::string("\r\n") : s);
      return 0;
    }
    case WM_GETDLGCODE: {
      LRESULT code = DLGC_WANTCHARS | DLGC_HASSETSEL | DLGC_WANTARROWS;
      if (v.multi && (StyleOf(h) & ES_WANTRETURN)) code |= DLGC_WANTALLKEYS;
      return code;
    }
    case WM_NCDESTROY: Ctls().erase(h); return DefWindowProcA(h, m, wp, lp);
    default: return DefWindowProcA(h, m, wp, lp);
  }
}

// --- statics ---------------------------------------------------------------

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
  w->setAttribute(Qt::WA_TransparentForMouseEvents, !(st & SS_NOTIFY));
  Ctl* c = Attach(h, Kind::Static, w);
  char text[1024] = "";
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
      DefWindowProcA(h, m, wp, lp);
      ShowStaticText(c, TextArg(lp));
      return TRUE;
    case STM_SETIMAGE:
    case STM_SETICON: {
      HANDLE old = c->image;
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

// --- list items shared by list and combo boxes -----------------------------

constexpr int kTextRole = Qt::UserRole + 1;
constexpr int kDataRole = Qt::UserRole + 2;

std::string ItemText(const QVariant& v) { return v.toByteArray().toStdString(); }

// Case-insensitive prefix / exact search from after `start`, wrapping.
int FindIn(const std::vector<std::string>& items, int start, const std::string& s, bool exact) {
  int n = int(items.size());
  if (n == 0) return -1;
  int from = (start < -1 || start >= n) ? 0 : start + 1;
  for (int k = 0; k < n; ++k) {
    int i = (from + k) % n;
    const std::string& t = items[size_t(i)];
    if (exact) {
      if (lstrcmpiA(t.c_str(), s.c_str()) == 0) return i;
    } else if (t.size() >= s.size()) {
      std::string head = t.substr(0, s.size());
      if (lstrcmpiA(head.c_str(), s.c_str()) == 0) return i;
    }
  }
  return -1;
}

// The place a sorted list gives a new entry among n: after every entry it
// does not sort before, found by halving; before(i) says whether the new
// entry sorts before entry i.
template <class Before>
int SortedPos(int n, Before before) {
  int lo = 0, hi = n;
  while (lo < hi) {
    int mid = lo + (hi - lo) / 2;
    if (before(mid))
      hi = mid;
    else
      lo = mid + 1;
  }
  return lo;
}

// Whether text s sorts before an entry's text: the word sort, without case.
bool TextBefore(const std::string& s, const QVariant& entry) {
  const QByteArray t = entry.toByteArray();
  return lstrcmpiA(s.c_str(), t.constData()) < 0;
}

// Whether the parent of control h puts item data `data`, not yet in the
// list, before entry i with item data `other` (WM_COMPAREITEM).
bool ParentPutsBefore(HWND h, UINT type, ULONG_PTR data, int i, ULONG_PTR other) {
  COMPAREITEMSTRUCT cis{type, UINT(GetDlgCtrlID(h)), h, UINT(-1), data, UINT(i), other, 0};
  HWND parent = GetParent(h);
  return parent && int(SendMessageA(parent, WM_COMPAREITEM, WPARAM(cis.CtlID), LPARAM(&cis))) < 0;
}

// An item's text as shown: tabs stay for the list box to expand at its tab
// stops, or show as spaces where it does not expand them.
QString Display(const std::string& s, bool tabs) {
  QString q = wintext::ToQt(s);
  if (!tabs) q.replace('\t', ' ');
  return q;
}

// A closed drop-down combo box is one text line high.
int ClosedHeight(QComboBox* b) { return b->fontMetrics().height() + 8; }

// Windows treats the height given to a drop-down combo box as the height
// with the list dropped, and to a list box as a limit cut to whole lines.
void FitHeight(Ctl* c, WINDOWPOS* p) {
  if (!p || (p->flags & SWP_NOSIZE)) return;
  if (c->kind == Kind::ComboBox) {
    auto* b = qobject_cast<QComboBox*>(c->w.data());
    if (!b || !IsDropDown(c->h)) return;
    c->dropHeight = p->cy;
    p->cy = ClosedHeight(b);
    return;
  }
  auto* l = qobject_cast<QListWidget*>(c->w.data());
  if (!l) return;
  c->wantHeight = p->cy;
  if (StyleOf(c->h) & LBS_NOINTEGRALHEIGHT) return;
  RECT wr, cr;
  GetWindowRect(c->h, &wr);
  GetClientRect(c->h, &cr);
  int frame = 2 * l->frameWidth() + (wr.bottom - wr.top) - cr.bottom;  // the frame and the border
  int item = std::max(1, l->fontMetrics().height());
  int lines = std::max(1, (p->cy - frame) / item);
  p->cy = std::min(p->cy, lines * item + frame);
}

// Sizes the window again after its font changed.
void Refit(Ctl* c, int height) {
  RECT r;
  GetWindowRect(c->h, &r);
  SetWindowPos(c->h, nullptr, 0, 0, r.right - r.left, height, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
}

// --- list boxes ------------------------------------------------------------

std::vector<std::string> ListTexts(QListWidget* l) {
  std::vector<std::string> v;
  for (int i = 0; i < l->count(); ++i) v.push_back(ItemText(l->item(i)->data(kTextRole)));
  return v;
}

// Horizontal dialog units of the list box's dialog in pixels (a unit is a
// quarter of the average character width); the system's base units where the
// parent is no dialog.
int DialogUnitsToPixels(HWND lb, int du) {
  RECT r{0, 0, du, 0};
  if (MapDialogRect(GetParent(lb), &r)) return r.right;
  return du * int(LOWORD(GetDialogBaseUnits())) / 4;
}

// A list box's tab stops in pixels from the text's start: the positions
// (or with one value the distance between them) LB_SETTABSTOPS gave, else
// one every 32 dialog units.
std::vector<int> TabPixels(HWND lb) {
  std::vector<int> px;
  if (Ctl* c = CtlOf(lb))
    for (int du : c->tabStops) px.push_back(DialogUnitsToPixels(lb, du));
  if (px.empty()) px.push_back(DialogUnitsToPixels(lb, 32));
  return px;
}

// List items one font line high, as a list box draws them; with
// LBS_USETABSTOPS a tab moves the text on to the next tab stop.
class LineDelegate : public QStyledItemDelegate {
 public:
  LineDelegate(HWND h, QObject* parent) : QStyledItemDelegate(parent), h_(h) {}
  QSize sizeHint(const QStyleOptionViewItem& o, const QModelIndex& i) const override {
    QSize s = QStyledItemDelegate::sizeHint(o, i);
    return QSize(s.width(), o.fontMetrics.height());
  }
  void paint(QPainter* p, const QStyleOptionViewItem& o, const QModelIndex& i) const override {
    QStyleOptionViewItem opt(o);
    initStyleOption(&opt, i);
    if (!(StyleOf(h_) & LBS_USETABSTOPS)) {
      QStyledItemDelegate::paint(p, o, i);
      return;
    }
    const QWidget* w = opt.widget;
    QStyle* style = w ? w->style() : QApplication::style();
    QRect text = style->subElementRect(QStyle::SE_ItemViewItemText, &opt, w);
    const QString full = opt.text;
    opt.text.clear();
    style->drawControl(QStyle::CE_ItemViewItem, &opt, p, w);  // background, selection, focus
    QPalette::ColorGroup cg = !(opt.state & QStyle::State_Enabled) ? QPalette::Disabled
                              : (opt.state & QStyle::State_Active) ? QPalette::Normal
                                                                   : QPalette::Inactive;
    p->save();
    p->setFont(opt.font);
    p->setPen(opt.palette.color(cg, (opt.state & QStyle::State_Selected) ? QPalette::HighlightedText
                                                                         : QPalette::Text));
    const QFontMetrics fm(opt.font);
    const std::vector<int> stops = TabPixels(h_);
    const int origin = text.left() + style->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, w) + 1;
    const int baseline = text.top() + (text.height() - fm.height()) / 2 + fm.ascent();
    int x = origin;
    const QStringList parts = full.split('\t');
    for (qsizetype k = 0; k < parts.size(); ++k) {
      if (k > 0) {
        int next = winui::NextTabStop(x, origin, int(stops.size()), stops.data(), stops.front());
        x = next > x ? next : x + fm.horizontalAdvance(' ');
      }
      const QString& part = parts[k];
      p->drawText(QPoint(x, baseline), part);
      x += fm.horizontalAdvance(part);
    }
    p->restore();
  }

 private:
  HWND h_;
};

// A list box with the focus marks its caret item (the first line when empty).
class ListBox : public QListWidget {
 public:
  ListBox(HWND h, QWidget* parent) : QListWidget(parent), h_(h) {}

 protected:
  void paintEvent(QPaintEvent* e) override {
    QListWidget::paintEvent(e);
    if (GetFocus() != h_) return;
    QPainter p(viewport());
    int row = std::max(0, currentRow());
    QRect r = count() ? visualItemRect(item(row)) : QRect(0, 0, viewport()->width(), fontMetrics().height());
    DrawFocusMark(p, r.intersected(viewport()->rect()));
  }

 private:
  HWND h_;
};

bool MultiSel(HWND h) { return StyleOf(h) & (LBS_MULTIPLESEL | LBS_EXTENDEDSEL); }

// An owner-drawn list box without LBS_HASSTRINGS keeps item data, not
// strings: what is added or searched for is that data.
bool NoStrings(HWND h) {
  DWORD st = StyleOf(h);
  return (st & (LBS_OWNERDRAWFIXED | LBS_OWNERDRAWVARIABLE)) && !(st & LBS_HASSTRINGS);
}

ULONG_PTR DataAt(QListWidget* l, int i) { return ULONG_PTR(l->item(i)->data(kDataRole).toLongLong()); }

// The first entry after `start`, wrapping, whose item data is `data`.
int FindData(QListWidget* l, int start, ULONG_PTR data) {
  int n = l->count();
  int from = (start < -1 || start >= n) ? 0 : start + 1;
  for (int k = 0; k < n; ++k)
    if (DataAt(l, (from + k) % n) == data) return (from + k) % n;
  return -1;
}

QWidget* MakeListBox(HWND h, QWidget* host) {
  DWORD st = StyleOf(h);
  auto* l = new ListBox(h, host);
  l->setSelectionMode((st & LBS_NOSEL)            ? QAbstractItemView::NoSelection
                      : (st & LBS_EXTENDEDSEL)    ? QAbstractItemView::ExtendedSelection
                      : (st & LBS_MULTIPLESEL)    ? QAbstractItemView::MultiSelection
                                                  : QAbstractItemView::SingleSelection);
  l->setVerticalScrollBarPolicy((st & WS_VSCROLL) ? Qt::ScrollBarAsNeeded : Qt::ScrollBarAlwaysOff);
  l->setFocusPolicy(Qt::StrongFocus);
  l->setItemDelegate(new LineDelegate(h, l));
  l->setFrameShape(QFrame::NoFrame);  // the window's border or edge is the frame
  l->setUniformItemSizes(true);
  Ctl* c = Attach(h, Kind::ListBox, l);
  QObject::connect(l, &QListWidget::itemSelectionChanged, l, [c]() {
    if (!c->programmatic && (StyleOf(c->h) & LBS_NOTIFY)) winctl::NotifyParent(c->h, LBN_SELCHANGE);
  });
  QObject::connect(l, &QListWidget::itemDoubleClicked, l, [c]() {
    if (StyleOf(c->h) & LBS_NOTIFY) winctl::NotifyParent(c->h, LBN_DBLCLK);
  });
  return l;
}

LRESULT ListBoxProc(HWND h, UINT m, WPARAM wp, LPARAM lp) {
  Ctl* c = CtlOf(h);
  auto* l = c ? qobject_cast<QListWidget*>(c->w.data()) : nullptr;
  if (!c || !l) return DefWindowProcA(h, m, wp, lp);
  LRESULT r = 0;
  switch (m) {
    case WM_CREATE: {
      PlaceInner(c);
      auto* cs = reinterpret_cast<CREATESTRUCTA*>(lp);
      if (cs) Refit(c, cs->cy);
      return 0;
    }
    case WM_WINDOWPOSCHANGING: FitHeight(c, reinterpret_cast<WINDOWPOS*>(lp)); return 0;
    case WM_SETFONT:
      Common(c, m, wp, lp, r);
      Refit(c, c->wantHeight);
      return 0;
    default: break;
  }
  if (Common(c, m, wp, lp, r)) {
    if (m == WM_SETFOCUS && (StyleOf(h) & LBS_NOTIFY)) winctl::NotifyParent(h, LBN_SETFOCUS);
    return r;
  }
  if (m == WM_NCDESTROY) {
    Ctls().erase(h);
    return DefWindowProcA(h, m, wp, lp);
  }
  int n = l->count();
  int i = int(wp);
  bool tabs = StyleOf(h) & LBS_USETABSTOPS;
  Quiet q(c);
  switch (m) {
    case LB_ADDSTRING:
    case LB_INSERTSTRING: {
      const bool data = NoStrings(h);
      std::string s = data ? std::string() : TextArg(lp);
      int pos = n;
      if (m == LB_ADDSTRING && (StyleOf(h) & LBS_SORT)) {
        if (data)
          pos = SortedPos(n, [&](int k) {
            // The parent may change the list while it answers.
            return k >= l->count() || ParentPutsBefore(h, ODT_LISTBOX, ULONG_PTR(lp), k, DataAt(l, k));
          });
        else
          pos = SortedPos(n, [&](int k) { return TextBefore(s, l->item(k)->data(kTextRole)); });
        pos = std::min(pos, l->count());
      }
      if (m == LB_INSERTSTRING) {
        if (i > n) return LB_ERR;
        pos = i < 0 ? n : i;
      }
      auto* it = new QListWidgetItem(Display(s, tabs));
      it->setData(kTextRole, QByteArray::fromStdString(s));
      it->setData(kDataRole, qlonglong(data ? lp : 0));
      l->insertItem(pos, it);
      return pos;
    }
    case LB_DELETESTRING:
      if (i < 0 || i >= n) return LB_ERR;
      delete l->takeItem(i);
      return n - 1;
    case LB_RESETCONTENT: l->clear(); return 0;
    case LB_GETCOUNT: return n;
    case LB_GETTEXT: {
      if (i < 0 || i >= n || !lp) return LB_ERR;
      if (NoStrings(h)) {
        ULONG_PTR d = DataAt(l, i);
        std::memcpy(reinterpret_cast<void*>(lp), &d, sizeof d);
        return LRESULT(sizeof d);
      }
      std::string s = ItemText(l->item(i)->data(kTextRole));
      std::memcpy(reinterpret_cast<char*>(lp), s.c_str(), s.size() + 1);
      return LRESULT(s.size());
    }
    case LB_GETTEXTLEN:
      if (i < 0 || i >= n) return LB_ERR;
      if (NoStrings(h)) return LRESULT(sizeof(ULONG_PTR));
      return LRESULT(ItemText(l->item(i)->data(kTextRole)).size());
    case LB_SETITEMDATA:
      if (i < 0 || i >= n) return LB_ERR;
      l->item(i)->setData(kDataRole, qlonglong(lp));
      return TRUE;
    case LB_GETITEMDATA:
      if (i < 0 || i >= n) return LB_ERR;
      return LRESULT(l->item(i)->data(kDataRole).toLongLong());
    case LB_SETCURSEL:
      if (MultiSel(h)) return LB_ERR;
      if (i < 0 || i >= n) {
        l->clearSelection();
        l->setCurrentRow(-1);
        return LB_ERR;
      }
      l->setCurrentRow(i);
      l->scrollToItem(l->item(i));
      return i;
    case LB_GETCURSEL:
      if (MultiSel(h)) return l->currentRow() < 0 ? LB_ERR : l->currentRow();
      {
        auto sel = l->selectedItems();
        return sel.isEmpty() ? LB_ERR : l->row(sel.front());
      }
    case LB_SETSEL: {
      if (!MultiSel(h)) return LB_ERR;
      int idx = int(lp);
      if (idx == -1) {
        for (int k = 0; k < n; ++k) l->item(k)->setSelected(wp != 0);
        return 0;
      }
      if (idx < 0 || idx >= n) return LB_ERR;
      l->item(idx)->setSelected(wp != 0);
      return 0;
    }
    case LB_GETSEL:
      if (i < 0 || i >= n) return LB_ERR;
      return l->item(i)->isSelected() ? 1 : 0;
    case LB_GETSELCOUNT: return MultiSel(h) ? LRESULT(l->selectedItems().size()) : LB_ERR;
    case LB_GETSELITEMS: {
      if (!MultiSel(h)) return LB_ERR;
      auto* out = reinterpret_cast<int*>(lp);
      int k = 0;
      for (int j = 0; j < n && k < i; ++j)
        if (l->item(j)->isSelected()) {
          if (out) out[k] = j;
          ++k;
        }
      return k;
    }
    case LB_FINDSTRING:
    case LB_FINDSTRINGEXACT:
    case LB_SELECTSTRING: {
      int f = NoStrings(h) ? FindData(l, i, ULONG_PTR(lp))
                           : FindIn(ListTexts(l), i, TextArg(lp), m == LB_FINDSTRINGEXACT);
      if (f < 0) return LB_ERR;
      if (m == LB_SELECTSTRING && !MultiSel(h)) l->setCurrentRow(f);
      return f;
    }
    case LB_SETTABSTOPS: {
      if (!tabs || int(wp) < 0 || (wp && !lp)) return FALSE;
      const auto* v = reinterpret_cast<const INT*>(lp);
      c->tabStops.assign(v, v + int(wp));
      l->viewport()->update();
      return TRUE;
    }
    case LB_SETTOPINDEX:
      if (i < 0 || i >= std::max(n, 1)) return LB_ERR;
      if (n) l->scrollToItem(l->item(i), QAbstractItemView::PositionAtTop);
      return 0;
    case LB_GETTOPINDEX: {
      QListWidgetItem* it = l->itemAt(2, 2);
      return it ? l->row(it) : 0;
    }
    case LB_SETCARETINDEX:
      if (i < 0 || i >= n) return LB_ERR;
      l->setCurrentRow(i, QItemSelectionModel::NoUpdate);
      return 0;
    case LB_GETCARETINDEX: return l->currentRow() < 0 ? 0 : l->currentRow();
    case LB_GETITEMHEIGHT: return l->fontMetrics().height();
    case LB_SETITEMHEIGHT: return 0;
    case LB_GETITEMRECT: {
      if (i < 0 || i >= n || !lp) return LB_ERR;
      QRect rr = l->visualItemRect(l->item(i));
      *reinterpret_cast<RECT*>(lp) = RECT{rr.left(), rr.top(), rr.right() + 1, rr.bottom() + 1};
      return 0;
    }
    case WM_KILLFOCUS:
      if (StyleOf(h) & LBS_NOTIFY) winctl::NotifyParent(h, LBN_KILLFOCUS);
      return 0;
    case WM_GETDLGCODE: return DLGC_WANTARROWS | DLGC_WANTCHARS;
    case WM_NCDESTROY: Ctls().erase(h); return DefWindowProcA(h, m, wp, lp);
    default: return DefWindowProcA(h, m, wp, lp);
  }
}

// --- combo boxes -----------------------------------------------------------

// The classic combo box: a sunken field with the arrow button at its right,
// and the list dropped below the box rather than over it.
class ComboStyle : public QProxyStyle {
 public:
  int styleHint(StyleHint hint, const QStyleOption* o, const QWidget* w, QStyleHintReturn* r) const override {
    if (hint == QStyle::SH_ComboBox_Popup) return 0;
    return QProxyStyle::styleHint(hint, o, w, r);
  }
  QRect subControlRect(ComplexControl cc, const QStyleOptionComplex* o, SubControl sc,
                       const QWidget* w) const override {
    if (cc != CC_ComboBox) return QProxyStyle::subControlRect(cc, o, sc, w);
    QRect r = o->rect;
    int bw = std::min(GetSystemMetrics(SM_CXVSCROLL), std::max(0, r.width() - 4));
    switch (sc) {
      case SC_ComboBoxArrow: return QRect(r.right() - 1 - bw + 1, r.top() + 2, bw, std::max(0, r.height() - 4));
      case SC_ComboBoxEditField:
        return QRect(r.left() + 3, r.top() + 3, std::max(0, r.width() - 6 - bw), std::max(0, r.height() - 6));
      default: return r;
    }
  }
};


class Combo : public QComboBox {
 public:
  Combo(HWND h, QWidget* parent) : QComboBox(parent), h_(h) {
    static QPointer<QStyle> style;
    if (!style) style = new ComboStyle;
    setStyle(style);
  }
  void showPopup() override {
    Ctl* c = CtlOf(h_);
    if (!c) return;
    c->dropped = true;
    update();
    // The list takes what the window's height gave beyond the closed box.
    int item = fontMetrics().height() + 2;
    setMaxVisibleItems(std::max(1, (c->dropHeight - height()) / item));
    winctl::NotifyParent(h_, CBN_DROPDOWN);
    if (!CtlOf(h_)) return;
    QComboBox::showPopup();
  }
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    QStyleOptionComboBox o;
    initStyleOption(&o);
    QRect r = rect();
    bool on = isEnabled();
    p.fillRect(r.adjusted(2, 2, -2, -2), SysQColor(on ? COLOR_WINDOW : COLOR_BTNFACE));
    Edge(p, r, SysQColor(COLOR_3DSHADOW), SysQColor(COLOR_3DHIGHLIGHT));
    Edge(p, r.adjusted(1, 1, -1, -1), SysQColor(COLOR_3DDKSHADOW), SysQColor(COLOR_3DLIGHT));
    QRect arrow = style()->subControlRect(QStyle::CC_ComboBox, &o, QStyle::SC_ComboBoxArrow, this);
    p.fillRect(arrow, SysQColor(COLOR_BTNFACE));
    Ctl* c = CtlOf(h_);
    bool down = c && c->dropped;
    if (down) {
      p.setPen(SysQColor(COLOR_3DSHADOW));
      p.drawRect(arrow.adjusted(0, 0, -1, -1));
    } else {
      Edge(p, arrow, SysQColor(COLOR_3DLIGHT), SysQColor(COLOR_3DDKSHADOW));
      Edge(p, arrow.adjusted(1, 1, -1, -1), SysQColor(COLOR_3DHIGHLIGHT), SysQColor(COLOR_3DSHADOW));
    }
    QPoint mid = arrow.center() + (down ? QPoint(1, 1) : QPoint(0, 0));
    p.setPen(Qt::NoPen);
    p.setBrush(SysQColor(on ? COLOR_BTNTEXT : COLOR_GRAYTEXT));
    const QPoint tri[3] = {mid + QPoint(-3, -1), mid + QPoint(4, -1), mid + QPoint(0, 3)};
    p.drawPolygon(tri, 3);
    if (isEditable()) return;
    QRect field = style()->subControlRect(QStyle::CC_ComboBox, &o, QStyle::SC_ComboBoxEditField, this);
    p.setFont(font());
    p.setPen(SysQColor(on ? COLOR_WINDOWTEXT : COLOR_GRAYTEXT));
    p.drawText(field.adjusted(2, 0, -1, 0), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, currentText());
  }
  void hidePopup() override {
    QComboBox::hidePopup();
    if (Ctl* c = CtlOf(h_); c && c->dropped) {
      c->dropped = false;
      update();
      winctl::NotifyParent(h_, CBN_CLOSEUP);
    }
  }

 private:
  HWND h_;
};

std::vector<std::string> ComboTexts(QComboBox* b) {
  std::vector<std::string> v;
  for (int i = 0; i < b->count(); ++i) v.push_back(ItemText(b->itemData(i, kTextRole)));
  return v;
}

QWidget* MakeComboBox(HWND h, QWidget* host) {
  DWORD st = StyleOf(h);
  int type = int(st & 3);
  auto* b = new Combo(h, host);
  b->setEditable(type == CBS_SIMPLE || type == CBS_DROPDOWN);
  b->setInsertPolicy(QComboBox::NoInsert);
  b->setFocusPolicy(Qt::StrongFocus);
  if (b->lineEdit()) b->lineEdit()->setMaxLength(32767);
  Ctl* c = Attach(h, Kind::ComboBox, b);
  QObject::connect(b, &QComboBox::activated, b, [c](int) {
    if (c->programmatic) return;
    winctl::NotifyParent(c->h, CBN_SELCHANGE);
    winctl::NotifyParent(c->h, CBN_SELENDOK);
  });
  if (b->lineEdit())
    QObject::connect(b->lineEdit(), &QLineEdit::textEdited, b, [c](const QString&) {
      if (c->programmatic) return;
      winctl::NotifyParent(c->h, CBN_EDITUPDATE);
      winctl::NotifyParent(c->h, CBN_EDITCHANGE);
    });
  return b;
}

LRESULT ComboBoxProc(HWND h, UINT m, WPARAM wp, LPARAM lp) {
  Ctl* c = CtlOf(h);
  auto* b = c ? qobject_cast<QComboBox*>(c->w.data()) : nullptr;
  if (!c || !b) return DefWindowProcA(h, m, wp, lp);
  LRESULT r = 0;
  switch (m) {
    case WM_CREATE: {
      PlaceInner(c);
      auto* cs = reinterpret_cast<CREATESTRUCTA*>(lp);
      if (cs && IsDropDown(h)) Refit(c, cs->cy);
      return 0;
    }
    case WM_WINDOWPOSCHANGING: FitHeight(c, reinterpret_cast<WINDOWPOS*>(lp)); return 0;
    case WM_SETFONT:
      Common(c, m, wp, lp, r);
      if (IsDropDown(h)) Refit(c, c->dropHeight);
      return 0;
    default: break;
  }
  if (Common(c, m, wp, lp, r)) {
    if (m == WM_SETFOCUS) winctl::NotifyParent(h, CBN_SETFOCUS);
    return r;
  }
  if (m == WM_NCDESTROY) {
    Ctls().erase(h);
    return DefWindowProcA(h, m, wp, lp);
  }
  int n = b->count();
  int i = int(wp);
  Quiet q(c);
  const QSignalBlocker block(b);
  switch (m) {
    case CB_ADDSTRING:
    case CB_INSERTSTRING: {
      std::string s = TextArg(lp);
      int pos = n;
      if (m == CB_ADDSTRING && (StyleOf(h) & CBS_SORT))
        pos = SortedPos(n, [&](int k) { return TextBefore(s, b->itemData(k, kTextRole)); });
      if (m == CB_INSERTSTRING) {
        if (i > n) return CB_ERR;
        pos = i < 0 ? n : i;
      }
      QString edit = b->isEditable() ? b->currentText() : QString();
      b->insertItem(pos, Display(s, false));
      b->setItemData(pos, QByteArray::fromStdString(s), kTextRole);
      b->setItemData(pos, qlonglong(0), kDataRole);
      if (n == 0) b->setCurrentIndex(-1);
      if (b->isEditable()) b->setEditText(edit);
      return pos;
    }
    case CB_DELETESTRING:
      if (i < 0 || i >= n) return CB_ERR;
      b->removeItem(i);
      return n - 1;
    case CB_RESETCONTENT: b->clear(); return CB_OKAY;
    case CB_GETCOUNT: return n;
    case CB_GETLBTEXT: {
      if (i < 0 || i >= n || !lp) return CB_ERR;
      std::string s = ItemText(b->itemData(i, kTextRole));
      std::memcpy(reinterpret_cast<char*>(lp), s.c_str(), s.size() + 1);
      return LRESULT(s.size());
    }
    case CB_GETLBTEXTLEN:
      if (i < 0 || i >= n) return CB_ERR;
      return LRESULT(ItemText(b->itemData(i, kTextRole)).size());
    case CB_SETITEMDATA:
      if (i < 0 || i >= n) return CB_ERR;
      b->setItemData(i, qlonglong(lp), kDataRole);
      return TRUE;
    case CB_GETITEMDATA:
      if (i < 0 || i >= n) return CB_ERR;
      return LRESULT(b->itemData(i, kDataRole).toLongLong());
    case CB_SETCURSEL:
      if (i < 0 || i >= n) {
        b->setCurrentIndex(-1);
        if (b->isEditable()) b->setEditText(QString());
        return CB_ERR;
      }
      b->setCurrentIndex(i);
      return i;
    case CB_GETCURSEL: return b->currentIndex() < 0 ? CB_ERR : b->currentIndex();
    case CB_FINDSTRING:
    case CB_FINDSTRINGEXACT:
    case CB_SELECTSTRING: {
      int f = FindIn(ComboTexts(b), i, TextArg(lp), m == CB_FINDSTRINGEXACT);
      if (f < 0) return CB_ERR;
      if (m == CB_SELECTSTRING) b->setCurrentIndex(f);
      return f;
    }
    case CB_LIMITTEXT:
      if (b->lineEdit()) b->lineEdit()->setMaxLength(wp ? int(wp) : 32767 * 1024);
      return TRUE;
    case CB_SHOWDROPDOWN:
      if (winctl::Scripted()) {
        c->dropped = wp != 0;
      } else if (wp) {
        b->showPopup();
      } else {
        b->hidePopup();
      }
      return TRUE;
    case CB_GETDROPPEDSTATE: return c->dropped;
    case CB_GETEDITSEL: {
      int a = 0, e = 0;
      if (QLineEdit* le = b->lineEdit()) {
        a = le->hasSelectedText() ? le->selectionStart() : le->cursorPosition();
        e = a + int(le->selectedText().size());
      }
      if (wp) *reinterpret_cast<DWORD*>(wp) = DWORD(a);
      if (lp) *reinterpret_cast<DWORD*>(lp) = DWORD(e);
      return MAKELONG(a, e);
    }
    case CB_SETEDITSEL:
      if (QLineEdit* le = b->lineEdit()) {
        int a = short(LOWORD(lp)), e = short(HIWORD(lp));
        int len = int(le->text().size());
        if (a < 0) {
          le->deselect();
          return TRUE;
        }
        if (e < 0) e = len;
        le->setSelection(a, e - a);
        return TRUE;
      }
      return CB_ERR;
    case CB_SETEXTENDEDUI:
    case CB_GETEXTENDEDUI:
    case CB_SETITEMHEIGHT: return CB_OKAY;
    case CB_GETITEMHEIGHT: return b->fontMetrics().height() + 2;
    case WM_SETTEXT: {
      DefWindowProcA(h, m, wp, lp);
      std::string s = TextArg(lp);
      if (b->isEditable()) {
        b->setEditText(wintext::ToQt(s));
        return TRUE;
      }
      int f = FindIn(ComboTexts(b), -1, s, true);
      if (f < 0) return CB_ERR;
      b->setCurrentIndex(f);
      return TRUE;
    }
    case WM_GETTEXT:
    case WM_GETTEXTLENGTH: {
      std::string s;
      if (b->isEditable())
        s = wintext::FromQt(b->currentText());
      else if (b->currentIndex() >= 0)
        s = ItemText(b->itemData(b->currentIndex(), kTextRole));
      return m == WM_GETTEXT ? GetTextInto(s, wp, lp) : LRESULT(s.size());
    }
    case WM_KILLFOCUS: winctl::NotifyParent(h, CBN_KILLFOCUS); return 0;
    case WM_GETDLGCODE: return DLGC_WANTCHARS | DLGC_WANTARROWS;
    case WM_NCDESTROY: Ctls().erase(h); return DefWindowProcA(h, m, wp, lp);
    default: return DefWindowProcA(h, m, wp, lp);
  }
}

// --- scroll bars -----------------------------------------------------------

void ShowScroll(Ctl* c) {
  auto* s = qobject_cast<QScrollBar*>(c->w.data());
  if (!s) return;
  Quiet q(c);
  const QSignalBlocker block(s);
  int page = std::max(c->sbPage, 0);
  int top = std::max(c->sbMin, c->sbMax - std::max(page - 1, 0));
  s->setRange(c->sbMin, top);
  s->setPageStep(std::max(page, 1));
  s->setValue(c->sbPos);
}

int ClampPos(Ctl* c, int pos) {
  int top = std::max(c->sbMin, c->sbMax - std::max(c->sbPage - 1, 0));
  return std::clamp(pos, c->sbMin, top);
}

QWidget* MakeScrollBar(HWND h, QWidget* host) {
  auto* s = new QScrollBar((StyleOf(h) & SBS_VERT) ? Qt::Vertical : Qt::Horizontal, host);
  Ctl* c = Attach(h, Kind::ScrollBar, s);
  ShowScroll(c);
  QObject::connect(s, &QAbstractSlider::actionTriggered, s, [c, s](int action) {
    if (c->programmatic) return;
    int code = -1;
    switch (action) {
      case QAbstractSlider::SliderSingleStepSub: code = SB_LINEUP; break;
      case QAbstractSlider::SliderSingleStepAdd: code = SB_LINEDOWN; break;
      case QAbstractSlider::SliderPageStepSub: code = SB_PAGEUP; break;
      case QAbstractSlider::SliderPageStepAdd: code = SB_PAGEDOWN; break;
      case QAbstractSlider::SliderToMinimum: code = SB_TOP; break;
      case QAbstractSlider::SliderToMaximum: code = SB_BOTTOM; break;
      case QAbstractSlider::SliderMove: code = SB_THUMBTRACK; break;
      default: break;
    }
    if (code < 0) return;
    HWND h = c->h;
    UINT msg = (StyleOf(h) & SBS_VERT) ? WM_VSCROLL : WM_HSCROLL;
    int pos = s->sliderPosition();
    SendMessageA(GetParent(h), msg, MAKEWPARAM(code, pos), LPARAM(h));
    if (!CtlOf(h)) return;
    SendMessageA(GetParent(h), msg, MAKEWPARAM(SB_ENDSCROLL, 0), LPARAM(h));
    if (!CtlOf(h)) return;
    // The program moves the bar; Qt's own step is undone.
    s->setSliderPosition(c->sbPos);
  });
  return s;
}

LRESULT ScrollBarProc(HWND h, UINT m, WPARAM wp, LPARAM lp) {
  Ctl* c = CtlOf(h);
  if (!c) return DefWindowProcA(h, m, wp, lp);
  if (m == WM_CREATE || m == WM_WINDOWPOSCHANGED) PlaceInner(c);
  switch (m) {
    case SBM_SETPOS: {
      int old = c->sbPos;
      c->sbPos = ClampPos(c, int(wp));
      ShowScroll(c);
      return old;
    }
    case SBM_GETPOS: return c->sbPos;
    case WM_GETDLGCODE: return DLGC_WANTARROWS;
    case SBM_SETRANGE:
    case SBM_SETRANGEREDRAW: {
      c->sbMin = int(wp);
      c->sbMax = int(lp);
      if (c->sbMax < c->sbMin) std::swap(c->sbMin, c->sbMax);
      int old = c->sbPos;
      c->sbPos = ClampPos(c, c->sbPos);
      ShowScroll(c);
      return old;
    }
    case SBM_GETRANGE:
      if (wp) *reinterpret_cast<int*>(wp) = c->sbMin;
      if (lp) *reinterpret_cast<int*>(lp) = c->sbMax;
      return 0;
    case SBM_SETSCROLLINFO: {
      auto* si = reinterpret_cast<const SCROLLINFO*>(lp);
      if (!si) return c->sbPos;
      if (si->fMask & SIF_RANGE) {
        c->sbMin = si->nMin;
        c->sbMax = std::max(si->nMin, si->nMax);
      }
      if (si->fMask & SIF_PAGE)
        c->sbPage = int(std::min<UINT>(si->nPage, UINT(c->sbMax - c->sbMin + 1)));
      if (si->fMask & SIF_POS) c->sbPos = si->nPos;
      c->sbPos = ClampPos(c, c->sbPos);
      ShowScroll(c);
      return c->sbPos;
    }
    case SBM_GETSCROLLINFO: {
      auto* si = reinterpret_cast<SCROLLINFO*>(lp);
      if (!si) return FALSE;
      if (si->fMask & SIF_RANGE) {
        si->nMin = c->sbMin;
        si->nMax = c->sbMax;
      }
      if (si->fMask & SIF_PAGE) si->nPage = UINT(c->sbPage);
      if (si->fMask & SIF_POS) si->nPos = c->sbPos;
      if (si->fMask & SIF_TRACKPOS) {
        auto* s = qobject_cast<QScrollBar*>(c->w.data());
        si->nTrackPos = s ? s->sliderPosition() : c->sbPos;
      }
      return TRUE;
    }
    case WM_NCDESTROY: Ctls().erase(h); return DefWindowProcA(h, m, wp, lp);
    default: return DefWindowProcA(h, m, wp, lp);
  }
}

// Scroll data of windows' own bars: kept so that the calls answer
// consistently; the bars themselves belong to the window half.
struct BarData {
  int min = 0, max = 100, page = 0, pos = 0;
};
std::map<std::pair<HWND, int>, BarData>& WindowBars() {
  static std::map<std::pair<HWND, int>, BarData> m;
  return m;
}

struct Registrar {
  Registrar() { winctl::RegisterControlClasses(); }
} registrar;

}  // namespace

namespace winctl {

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

int SetScrollInfo(HWND h, int bar, LPCSCROLLINFO si, BOOL redraw) {
  if (!si || !IsWindow(h)) return 0;
  if (bar == SB_CTL) return int(SendMessageA(h, SBM_SETSCROLLINFO, WPARAM(redraw), LPARAM(si)));
  BarData& d = WindowBars()[{h, bar}];
  if (si->fMask & SIF_RANGE) {
    d.min = si->nMin;
    d.max = std::max(si->nMin, si->nMax);
  }
  if (si->fMask & SIF_PAGE) d.page = int(si->nPage);
  if (si->fMask & SIF_POS) d.pos = si->nPos;
  int top = std::max(d.min, d.max - std::max(d.page - 1, 0));
  d.pos = std::clamp(d.pos, d.min, top);
  return d.pos;
}

BOOL GetScrollInfo(HWND h, int bar, LPSCROLLINFO si) {
  if (!si || !IsWindow(h)) return FALSE;
  if (bar == SB_CTL) return BOOL(SendMessageA(h, SBM_GETSCROLLINFO, 0, LPARAM(si)));
  BarData d = WindowBars()[{h, bar}];
  if (si->fMask & SIF_RANGE) {
    si->nMin = d.min;
    si->nMax = d.max;
  }
  if (si->fMask & SIF_PAGE) si->nPage = UINT(d.page);
  if (si->fMask & SIF_POS) si->nPos = d.pos;
  if (si->fMask & SIF_TRACKPOS) si->nTrackPos = d.pos;
  return TRUE;
}

int SetScrollPos(HWND h, int bar, int pos, BOOL redraw) {
  SCROLLINFO old{sizeof(SCROLLINFO), SIF_POS, 0, 0, 0, 0, 0};
  GetScrollInfo(h, bar, &old);
  SCROLLINFO si{sizeof(SCROLLINFO), SIF_POS, 0, 0, 0, pos, 0};
  SetScrollInfo(h, bar, &si, redraw);
  return old.nPos;
}

int GetScrollPos(HWND h, int bar) {
  SCROLLINFO si{sizeof(SCROLLINFO), SIF_POS, 0, 0, 0, 0, 0};
  return GetScrollInfo(h, bar, &si) ? si.nPos : 0;
}

BOOL SetScrollRange(HWND h, int bar, int lo, int hi, BOOL redraw) {
  SCROLLINFO si{sizeof(SCROLLINFO), SIF_RANGE, lo, hi, 0, 0, 0};
  if (!IsWindow(h)) return FALSE;
  SetScrollInfo(h, bar, &si, redraw);
  return TRUE;
}

BOOL GetScrollRange(HWND h, int bar, LPINT lo, LPINT hi) {
  SCROLLINFO si{sizeof(SCROLLINFO), SIF_RANGE, 0, 0, 0, 0, 0};
  if (!GetScrollInfo(h, bar, &si)) return FALSE;
  if (lo) *lo = si.nMin;
  if (hi) *hi = si.nMax;
  return TRUE;
}
