// Buttons: push buttons, check boxes, radio buttons and group boxes.
#include "controls_impl.h"

#include <QCheckBox>
#include <QIcon>
#include <QImage>
#include <QPainter>
#include <QPaintEvent>
#include <QPixmap>
#include <QPushButton>
#include <QRadioButton>
#include <QStyle>

#include <algorithm>
#include <vector>

namespace winctl::controls {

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
    // The empty rectangle tells paintEvent to leave the frame unbroken and draw no text.
    if (title_.isEmpty()) return QRect();
    QFontMetrics fm(font());
    int x = std::max(4, fm.averageCharWidth());
    QRect b = fm.boundingRect(QRect(x, 0, width() - 2 * x, fm.height()),
                              Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine | Qt::TextShowMnemonic,
                              title_);
    // Two spare pixels on each side keep the frame line off the letters. With text at x = 6 and 40
    // wide, the result starts at 4 and is 44 wide, then is cut to the widget.
    return QRect(b.left() - 2, 0, b.width() + 4, fm.height()).intersected(rect());
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    QFontMetrics fm(font());
    int top = fm.height() / 2;
    QRect cap = captionRect();
    p.save();
    // The caption's area is left out of the clip rather than painted over, so whatever lies behind
    // the frame still shows there when the text is not opaque.
    if (!cap.isEmpty()) p.setClipRegion(QRegion(rect()) - QRegion(cap));
    // drawRect with a one-pixel pen covers one pixel more than the rectangle's size. For a width
    // of 100 the shadow line ends at x = 98 and the highlight, shifted by one, at 99, the last
    // column.
    QRect f(0, top, width() - 2, height() - top - 2);
    p.setPen(SysQColor(COLOR_3DSHADOW));
    p.drawRect(f);
    p.setPen(SysQColor(COLOR_3DHIGHLIGHT));
    p.drawRect(f.translated(1, 1));
    p.restore();
    if (cap.isEmpty()) return;
    // Looked up at each paint, because MakeButton builds the frame before it attaches the record
    // and WM_NCDESTROY removes it; without one the system text colour is used.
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
    // The content moves one pixel right and down while pushed, along with the flat frame.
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

// Copies the stored check state to the widget. The record is the authority: Qt toggles the widget
// by itself on a click, and this puts it back in step. Group boxes are not QAbstractButtons and
// are left alone.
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
  // Walks back to the nearest WS_GROUP, or to the first sibling if there is none. With siblings A
  // (WS_GROUP), B, C, D (WS_GROUP) and h = C, it stops at A, and the loop below collects from A to
  // C.
  auto first = me;
  while (first != sibs.begin() && !(StyleOf(*first) & WS_GROUP)) --first;
  for (auto it = first; it != sibs.end(); ++it) {
    // The first button normally carries WS_GROUP itself, so only a later one ends the group.
    if (it != first && (StyleOf(*it) & WS_GROUP)) break;
    if (ButtonType(*it) == BS_AUTORADIOBUTTON) out.push_back(*it);
  }
  return out;
}

// User clicks and BM_CLICK both end here. Types without an automatic state keep their check value,
// so ShowCheck undoes Qt's own toggle and the parent decides with BM_SETCHECK.
void Click(Ctl* c) {
  HWND h = c->h;
  if (!IsWindowEnabled(h)) return;
  int t = ButtonType(h);
  switch (t) {
    case BS_AUTOCHECKBOX: c->check = c->check == BST_CHECKED ? BST_UNCHECKED : BST_CHECKED; break;
    // Cycles unchecked, checked, indeterminate: 0, 1, 2, then 0 again.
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
  // Sent last, so a parent that asks for the state in its handler already gets the new one.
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
    // Lets the mouse reach the controls that lie inside the frame.
    g->setAttribute(Qt::WA_TransparentForMouseEvents);
    w = g;
  } else if (IsCheck(t)) {
    auto* cb = new QCheckBox(label, host);
    cb->setTristate(t == BS_3STATE || t == BS_AUTO3STATE);
    b = cb;
  } else if (IsRadio(t)) {
    auto* rb = new QRadioButton(label, host);
    // Qt would group radio buttons by parent widget; here Click does it by WS_GROUP, so several
    // groups can share one dialog.
    rb->setAutoExclusive(false);
    b = rb;
  } else {
    auto* pb = new PushButton(label, host);
    // Keeps Qt from choosing a default button by focus; only the button style decides.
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
  // Messages that arrive before MakeButton attaches the record, or after WM_NCDESTROY, get default
  // handling.
  if (!c) return DefWindowProcA(h, m, wp, lp);
  LRESULT r = 0;
  if (Common(c, m, wp, lp, r)) return r;
  auto* b = qobject_cast<QAbstractButton*>(c->w.data());
  int t = ButtonType(h);
  switch (m) {
    case WM_SETTEXT:
      // Stores the text first, since MakeButton and WM_GETTEXT read it from there; the widget only
      // shows a copy.
      DefWindowProcA(h, m, wp, lp);
      if (auto* g = dynamic_cast<GroupFrame*>(c->w.data())) g->setTitle(wintext::ToQt(TextArg(lp)));
      if (b) b->setText(wintext::ToQt(TextArg(lp)));
      return TRUE;
    case BM_GETCHECK: return c->check;
    case BM_SETCHECK:
      if (IsCheck(t) || IsRadio(t)) {
        int v = int(wp);
        // Only three-state boxes can be indeterminate: a value of 2 sent to a BS_AUTOCHECKBOX is
        // stored as 1. Setting the state this way sends no BN_CLICKED.
        if (v == BST_INDETERMINATE && t != BS_3STATE && t != BS_AUTO3STATE) v = BST_CHECKED;
        c->check = v & 3;
        ShowCheck(c);
      }
      return 0;
    case BM_GETSTATE:
      // The flags combine: a checked button with the focus gives 1 | 8 = 9.
      return c->check | (c->pushed ? BST_PUSHED : 0) | (GetFocus() == h ? BST_FOCUS : 0);
    case BM_SETSTATE:
      c->pushed = wp != 0;
      if (b) b->setDown(c->pushed);
      return 0;
    case BM_CLICK: Click(c); return 0;
    case BM_SETSTYLE: {
      // Replaces the type bits alone, so WS_GROUP, which RadioGroup relies on, survives.
      DWORD st = (StyleOf(h) & ~BS_TYPEMASK) | (DWORD(wp) & BS_TYPEMASK);
      SetWindowLongA(h, GWL_STYLE, LONG_PTR(st));
      if (auto* pb = qobject_cast<QPushButton*>(b)) pb->setDefault((wp & BS_TYPEMASK) == BS_DEFPUSHBUTTON);
      return 0;
    }
    case BM_GETIMAGE: return int(wp) == c->imageType ? LRESULT(c->image) : 0;
    case BM_SETIMAGE: {
      // The previous handle goes back to the caller; neither it nor the new one is freed here.
      HANDLE old = c->image;
      c->image = reinterpret_cast<HANDLE>(lp);
      c->imageType = int(wp);
      if (b) {
        const QImage* img = wp == 0 /* IMAGE_BITMAP */ ? winui::BitmapImage(HBITMAP(lp)) : nullptr;
        if (img && !img->isNull()) {
          b->setIcon(QIcon(QPixmap::fromImage(*img)));
          b->setIconSize(img->size());
        } else {
          // Without an icon, PushButton paints its text again.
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
    // The record is gone after the erase, so only h may be used from here on.
    case WM_NCDESTROY: Ctls().erase(h); return DefWindowProcA(h, m, wp, lp);
    default: return DefWindowProcA(h, m, wp, lp);
  }
}

}  // namespace winctl::controls
