// Combo boxes.
#include "controls_impl.h"

#include <QComboBox>
#include <QLineEdit>
#include <QPainter>
#include <QPaintEvent>
#include <QPointer>
#include <QProxyStyle>
#include <QStyle>
#include <QStyleOptionComboBox>

#include <algorithm>
#include <cstring>
#include <vector>

namespace winctl::controls {

// The classic combo box: a sunken field with the arrow button at its right,
// and the list dropped below the box rather than over it.
class ComboStyle : public QProxyStyle {
 public:
  // Qt reads zero for this hint as "open the list beneath the box"; otherwise the list could cover
  // the field.
  int styleHint(StyleHint hint, const QStyleOption* o, const QWidget* w, QStyleHintReturn* r) const override {
    if (hint == QStyle::SH_ComboBox_Popup) return 0;
    return QProxyStyle::styleHint(hint, o, w, r);
  }
  QRect subControlRect(ComplexControl cc, const QStyleOptionComplex* o, SubControl sc,
                       const QWidget* w) const override {
    // Only combo boxes get their own geometry; other controls fall through to the base style.
    if (cc != CC_ComboBox) return QProxyStyle::subControlRect(cc, o, sc, w);
    QRect r = o->rect;
    // The arrow is as wide as a system scroll bar, but shrinks in a narrow box. With a bar of 17
    // and a box 100 wide at x 0, the arrow covers x 82 to 98 and the edit field x 3 to 79. The max
    // calls keep tiny boxes from giving negative sizes.
    int bw = std::min(GetSystemMetrics(SM_CXVSCROLL), std::max(0, r.width() - 4));
    switch (sc) {
      case SC_ComboBoxArrow: return QRect(r.right() - 1 - bw + 1, r.top() + 2, bw, std::max(0, r.height() - 4));
      case SC_ComboBoxEditField:
        return QRect(r.left() + 3, r.top() + 3, std::max(0, r.width() - 6 - bw), std::max(0, r.height() - 6));
      default: return r;
    }
  }
};


// Keeps only the window handle and looks the Ctl up by it at each use, because a notification sent
// to the parent may destroy the window in between.
class Combo : public QComboBox {
 public:
  Combo(HWND h, QWidget* parent) : QComboBox(parent), h_(h) {
    // One style object serves all boxes, since setStyle does not take ownership. The QPointer
    // turns null if Qt deletes the style, and the next box then makes a new one.
    static QPointer<QStyle> style;
    if (!style) style = new ComboStyle;
    setStyle(style);
  }
  void showPopup() override {
    Ctl* c = CtlOf(h_);
    if (!c) return;
    // Set before the parent is told, so that CB_GETDROPPEDSTATE already answers true inside the
    // CBN_DROPDOWN handler; paintEvent draws the pressed arrow from it too.
    c->dropped = true;
    update();
    // The list takes what the window's height gave beyond the closed box.
    int item = fontMetrics().height() + 2;
    // With a dropHeight of 120, a closed box of 24 and rows of 16, six rows show. At least one row
    // is kept even if no height is left over.
    setMaxVisibleItems(std::max(1, (c->dropHeight - height()) / item));
    winctl::NotifyParent(h_, CBN_DROPDOWN);
    // The parent may destroy the box while handling CBN_DROPDOWN. The lookup by handle is repeated
    // instead of reusing c, and the list opens only if the control still exists.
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
    // The style's own rectangle is used, so that the painted arrow and the area Qt tests for
    // clicks stay the same.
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
    // The triangle moves one pixel right and down while the list is open, which makes the flat
    // arrow button look pressed.
    QPoint mid = arrow.center() + (down ? QPoint(1, 1) : QPoint(0, 0));
    p.setPen(Qt::NoPen);
    p.setBrush(SysQColor(on ? COLOR_BTNTEXT : COLOR_GRAYTEXT));
    const QPoint tri[3] = {mid + QPoint(-3, -1), mid + QPoint(4, -1), mid + QPoint(0, 3)};
    p.drawPolygon(tri, 3);
    // In an editable box the child line edit draws the text, so painting it here as well would
    // show it twice.
    if (isEditable()) return;
    QRect field = style()->subControlRect(QStyle::CC_ComboBox, &o, QStyle::SC_ComboBoxEditField, this);
    p.setFont(font());
    p.setPen(SysQColor(on ? COLOR_WINDOWTEXT : COLOR_GRAYTEXT));
    p.drawText(field.adjusted(2, 0, -1, 0), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, currentText());
  }
  void hidePopup() override {
    QComboBox::hidePopup();
    // Qt may call this when no list is open. The flag limits CBN_CLOSEUP to one for each opening,
    // and it is cleared before the parent hears of it.
    if (Ctl* c = CtlOf(h_); c && c->dropped) {
      c->dropped = false;
      update();
      winctl::NotifyParent(h_, CBN_CLOSEUP);
    }
  }

 private:
  HWND h_;
};

// Collects the strings stored under kTextRole rather than the labels Qt shows, so that searches
// compare the text the program passed in.
std::vector<std::string> ComboTexts(QComboBox* b) {
  std::vector<std::string> v;
  for (int i = 0; i < b->count(); ++i) v.push_back(ItemText(b->itemData(i, kTextRole)));
  return v;
}

QWidget* MakeComboBox(HWND h, QWidget* host) {
  DWORD st = StyleOf(h);
  // The low two bits hold the combo type as a number, not as separate flags, so they are masked
  // and compared whole. CBS_DROPDOWNLIST is the one type left without an edit field.
  int type = int(st & 3);
  auto* b = new Combo(h, host);
  b->setEditable(type == CBS_SIMPLE || type == CBS_DROPDOWN);
  // Without this, pressing Enter in the edit field would add the typed text to the list.
  b->setInsertPolicy(QComboBox::NoInsert);
  b->setFocusPolicy(Qt::StrongFocus);
  if (b->lineEdit()) b->lineEdit()->setMaxLength(32767);
  Ctl* c = Attach(h, Kind::ComboBox, b);
  // Qt emits activated for a choice made by the user. The programmatic flag also holds back
  // notifications while a change comes from a message.
  QObject::connect(b, &QComboBox::activated, b, [c](int) {
    if (c->programmatic) return;
    winctl::NotifyParent(c->h, CBN_SELCHANGE);
    winctl::NotifyParent(c->h, CBN_SELENDOK);
  });
  // textEdited fires for typing but not for setText, so text set by the program is not reported as
  // an edit.
  if (b->lineEdit())
    QObject::connect(b->lineEdit(), &QLineEdit::textEdited, b, [c](const QString&) {
      if (c->programmatic) return;
      winctl::NotifyParent(c->h, CBN_EDITUPDATE);
      winctl::NotifyParent(c->h, CBN_EDITCHANGE);
    });
  return b;
}

// Works in stages: sizing messages first, then what Common handles for all controls, then the
// combo messages with notifications held back. A message that Common takes never reaches the
// second switch.
LRESULT ComboBoxProc(HWND h, UINT m, WPARAM wp, LPARAM lp) {
  Ctl* c = CtlOf(h);
  auto* b = c ? qobject_cast<QComboBox*>(c->w.data()) : nullptr;
  if (!c || !b) return DefWindowProcA(h, m, wp, lp);
  LRESULT r = 0;
  switch (m) {
    case WM_CREATE: {
      PlaceInner(c);
      auto* cs = reinterpret_cast<CREATESTRUCTA*>(lp);
      // The height given at creation includes the open list, so it goes to Refit as the full
      // height, not as that of the closed box.
      if (cs && IsDropDown(h)) Refit(c, cs->cy);
      return 0;
    }
    case WM_WINDOWPOSCHANGING: FitHeight(c, reinterpret_cast<WINDOWPOS*>(lp)); return 0;
    case WM_SETFONT:
      Common(c, m, wp, lp, r);
      // A new font changes the height of the closed box, so the box is fitted again from the full
      // height remembered in dropHeight.
      if (IsDropDown(h)) Refit(c, c->dropHeight);
      return 0;
    default: break;
  }
  if (Common(c, m, wp, lp, r)) {
    if (m == WM_SETFOCUS) winctl::NotifyParent(h, CBN_SETFOCUS);
    return r;
  }
  // Must stay ahead of Quiet, which works on c: the entry behind c is removed here.
  if (m == WM_NCDESTROY) {
    Ctls().erase(h);
    return DefWindowProcA(h, m, wp, lp);
  }
  int n = b->count();
  int i = int(wp);
  Quiet q(c);
  // With signals blocked, changes made by messages do not come back to the parent as
  // CBN_SELCHANGE, just as in Win32.
  const QSignalBlocker block(b);
  switch (m) {
    case CB_ADDSTRING:
    case CB_INSERTSTRING: {
      std::string s = TextArg(lp);
      int pos = n;
      if (m == CB_ADDSTRING && (StyleOf(h) & CBS_SORT))
        pos = SortedPos(n, [&](int k) { return TextBefore(s, b->itemData(k, kTextRole)); });
      if (m == CB_INSERTSTRING) {
        // CB_INSERTSTRING ignores CBS_SORT. An index of -1 appends, an index equal to the count is
        // still valid, and one beyond it fails.
        if (i > n) return CB_ERR;
        pos = i < 0 ? n : i;
      }
      // Inserting can change the edit field, so the text already typed is saved here and put back
      // afterwards.
      QString edit = b->isEditable() ? b->currentText() : QString();
      b->insertItem(pos, Display(s, false));
      // The original bytes are kept beside the label, so that CB_GETLBTEXT returns exactly what
      // was added.
      b->setItemData(pos, QByteArray::fromStdString(s), kTextRole);
      b->setItemData(pos, qlonglong(0), kDataRole);
      // Qt selects the first item added to an empty box, while a Win32 combo keeps no selection
      // until one is set.
      if (n == 0) b->setCurrentIndex(-1);
      if (b->isEditable()) b->setEditText(edit);
      return pos;
    }
    case CB_DELETESTRING:
      if (i < 0 || i >= n) return CB_ERR;
      b->removeItem(i);
      // Returns how many items remain; n was read before the removal.
      return n - 1;
    case CB_RESETCONTENT: b->clear(); return CB_OKAY;
    case CB_GETCOUNT: return n;
    case CB_GETLBTEXT: {
      if (i < 0 || i >= n || !lp) return CB_ERR;
      std::string s = ItemText(b->itemData(i, kTextRole));
      // The message carries no buffer size. The caller must provide CB_GETLBTEXTLEN bytes plus one
      // for the ending zero.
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
      // An index of -1 is the usual way to clear the selection, and it returns CB_ERR although the
      // clearing worked.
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
      // When scripted, only the flag changes: no list opens and no notification is sent, yet
      // CB_GETDROPPEDSTATE still answers as expected.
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
        // Without a selection both ends are the cursor position. With "cd" selected in "abcdef"
        // the result is 2 and 4.
        a = le->hasSelectedText() ? le->selectionStart() : le->cursorPosition();
        e = a + int(le->selectedText().size());
      }
      if (wp) *reinterpret_cast<DWORD*>(wp) = DWORD(a);
      if (lp) *reinterpret_cast<DWORD*>(lp) = DWORD(e);
      return MAKELONG(a, e);
    }
    case CB_SETEDITSEL:
      if (QLineEdit* le = b->lineEdit()) {
        // The casts to short turn 0xFFFF into -1. A start of -1 removes the selection and an end
        // of -1 means the end of the text: 2 and -1 in "abcdef" select four characters from 2.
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
    // The same row height that showPopup divides by, so the two must change together.
    case CB_GETITEMHEIGHT: return b->fontMetrics().height() + 2;
    case WM_SETTEXT: {
      DefWindowProcA(h, m, wp, lp);
      std::string s = TextArg(lp);
      if (b->isEditable()) {
        b->setEditText(wintext::ToQt(s));
        return TRUE;
      }
      // A box without an edit field can only show one of its items, so the text must match an item
      // exactly or the selection stays as it was.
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

}  // namespace winctl::controls
