// List boxes.
#include "controls_impl.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QFrame>
#include <QListWidget>
#include <QPainter>
#include <QPaintEvent>
#include <QStyle>
#include <QStyledItemDelegate>

#include <algorithm>
#include <cstring>
#include <vector>

namespace winctl::controls {

// Answers the Win32 list box messages with a QListWidget: MakeListBox builds the widget and ties
// it to its window, and ListBoxProc reads and changes its items. An item carries its shown text,
// its raw bytes under kTextRole for searches and LB_GETTEXT, and its item data under kDataRole.
// LineDelegate and ListBox do the drawing and look up styles, tab stops and focus from the window
// handle at paint time. The Ctl record holds what outlasts one message, such as the tab stops and
// the wanted height.
std::vector<std::string> ListTexts(QListWidget* l) {
  std::vector<std::string> v;
  for (int i = 0; i < l->count(); ++i) v.push_back(ItemText(l->item(i)->data(kTextRole)));
  return v;
}

// Horizontal dialog units of the list box's dialog in pixels (a unit is a
// quarter of the average character width); the system's base units where the
// parent is no dialog.
int DialogUnitsToPixels(HWND lb, int du) {
  // MapDialogRect converts in place, so right comes back in pixels. Otherwise the low word of the
  // base units, the average character width, is used: at 8 pixels, 32 units give 32 * 8 / 4 = 64.
  RECT r{0, 0, du, 0};
  if (MapDialogRect(GetParent(lb), &r)) return r.right;
  return du * int(LOWORD(GetDialogBaseUnits())) / 4;
}

// A list box's tab stops in pixels from the text's start: the positions
// (or with one value the distance between them) LB_SETTABSTOPS gave, else
// one every 32 dialog units.
std::vector<int> TabPixels(HWND lb) {
  // The result has at least one entry, which LineDelegate::paint relies on when it takes
  // stops.front().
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
    // Drops the padding the style adds in height, so that rows match the font line height
    // FitHeight counts whole lines with.
    return QSize(s.width(), o.fontMetrics.height());
  }
  // With tab stops the style draws an item whose text was emptied, and the pieces between the tabs
  // are then drawn by hand over it.
  void paint(QPainter* p, const QStyleOptionViewItem& o, const QModelIndex& i) const override {
    QStyleOptionViewItem opt(o);
    initStyleOption(&opt, i);
    if (!(StyleOf(h_) & LBS_USETABSTOPS)) {
      QStyledItemDelegate::paint(p, o, i);
      return;
    }
    const QWidget* w = opt.widget;
    QStyle* style = w ? w->style() : QApplication::style();
    // Taken while opt still has its text, since a style may lay the item out by that text.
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
    // The margin plus one pixel is the inset Qt's common style puts before item text.
    const int origin = text.left() + style->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, w) + 1;
    // drawText at a point wants the baseline: in a rectangle 20 high, a font 16 high with ascent
    // 12 gets 2 + 12 = 14 below the top.
    const int baseline = text.top() + (text.height() - fm.height()) / 2 + fm.ascent();
    int x = origin;
    const QStringList parts = full.split('\t');
    for (qsizetype k = 0; k < parts.size(); ++k) {
      // The first part starts at the origin, each later one follows a tab. Two tabs in a row give
      // an empty part, which still moves x on by a stop.
      if (k > 0) {
        int next = winui::NextTabStop(x, origin, int(stops.size()), stops.data(), stops.front());
        // A stop that is not to the right of x would draw over the last part, so a space's width
        // is used then.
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
    // The items are painted first, so that the focus mark lies on top of them.
    QListWidget::paintEvent(e);
    if (GetFocus() != h_) return;
    QPainter p(viewport());
    // currentRow() is -1 while no item is current; the mark then goes to the first row.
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

// The index must be valid, because the item is used without a null test.
ULONG_PTR DataAt(QListWidget* l, int i) { return ULONG_PTR(l->item(i)->data(kDataRole).toLongLong()); }

// The first entry after `start`, wrapping, whose item data is `data`.
int FindData(QListWidget* l, int start, ULONG_PTR data) {
  int n = l->count();
  // The search begins after start and reaches start itself last: with four entries and start 2 the
  // order is 3, 0, 1, 2. Both -1 and an index out of range begin at 0.
  int from = (start < -1 || start >= n) ? 0 : start + 1;
  for (int k = 0; k < n; ++k)
    if (DataAt(l, (from + k) % n) == data) return (from + k) % n;
  return -1;
}

QWidget* MakeListBox(HWND h, QWidget* host) {
  DWORD st = StyleOf(h);
  auto* l = new ListBox(h, host);
  // The order decides when styles are combined: LBS_NOSEL wins over LBS_EXTENDEDSEL, and that over
  // LBS_MULTIPLESEL.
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
    // A selection change made while programmatic is set is not reported to the parent.
    if (!c->programmatic && (StyleOf(c->h) & LBS_NOTIFY)) winctl::NotifyParent(c->h, LBN_SELCHANGE);
  });
  QObject::connect(l, &QListWidget::itemDoubleClicked, l, [c]() {
    if (StyleOf(c->h) & LBS_NOTIFY) winctl::NotifyParent(c->h, LBN_DBLCLK);
  });
  return l;
}

// Creation, sizing and font messages come first, then what Common handles, and last the list
// messages. A window without its record or widget gets the default procedure.
LRESULT ListBoxProc(HWND h, UINT m, WPARAM wp, LPARAM lp) {
  Ctl* c = CtlOf(h);
  auto* l = c ? qobject_cast<QListWidget*>(c->w.data()) : nullptr;
  if (!c || !l) return DefWindowProcA(h, m, wp, lp);
  LRESULT r = 0;
  switch (m) {
    case WM_CREATE: {
      PlaceInner(c);
      auto* cs = reinterpret_cast<CREATESTRUCTA*>(lp);
      // Setting the created height again sends it through WM_WINDOWPOSCHANGING, where FitHeight
      // cuts it to whole lines.
      if (cs) Refit(c, cs->cy);
      return 0;
    }
    case WM_WINDOWPOSCHANGING: FitHeight(c, reinterpret_cast<WINDOWPOS*>(lp)); return 0;
    case WM_SETFONT:
      Common(c, m, wp, lp, r);
      // Starts from the height last asked for, not the cut one, so that repeated font changes do
      // not shrink the box step by step.
      Refit(c, c->wantHeight);
      return 0;
    default: break;
  }
  if (Common(c, m, wp, lp, r)) {
    if (m == WM_SETFOCUS && (StyleOf(h) & LBS_NOTIFY)) winctl::NotifyParent(h, LBN_SETFOCUS);
    return r;
  }
  if (m == WM_NCDESTROY) {
    // Done before Quiet takes c, because the window's record leaves the table here.
    Ctls().erase(h);
    return DefWindowProcA(h, m, wp, lp);
  }
  // The count before the message is carried out; i is signed so that a WPARAM of -1 arrives as -1.
  int n = l->count();
  int i = int(wp);
  bool tabs = StyleOf(h) & LBS_USETABSTOPS;
  Quiet q(c);
  switch (m) {
    case LB_ADDSTRING:
    case LB_INSERTSTRING: {
      const bool data = NoStrings(h);
      // Without strings lp is the item data itself and must not be read as a text pointer.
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
        // The list may have shrunk while the parent compared, so a position based on the old count
        // is cut to the present one.
        pos = std::min(pos, l->count());
      }
      if (m == LB_INSERTSTRING) {
        // With three entries, index 3 appends, 4 fails and a negative index appends.
        if (i > n) return LB_ERR;
        pos = i < 0 ? n : i;
      }
      auto* it = new QListWidgetItem(Display(s, tabs));
      // The shown text may have spaces for tabs; the bytes kept here let LB_GETTEXT give the text
      // back unchanged.
      it->setData(kTextRole, QByteArray::fromStdString(s));
      it->setData(kDataRole, qlonglong(data ? lp : 0));
      l->insertItem(pos, it);
      return pos;
    }
    case LB_DELETESTRING:
      if (i < 0 || i >= n) return LB_ERR;
      // takeItem hands the item over to the caller, so it has to be deleted here.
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
      // Copies the closing null too but does not count it: "abc" writes four bytes and returns 3.
      // The caller's buffer must have room for both.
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
      // An index of -1 clears the selection and still returns LB_ERR, like any other index out of
      // range.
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
        // Asks the selection, not the current row, since LB_SETCARETINDEX moves the current row
        // without selecting it.
        auto sel = l->selectedItems();
        return sel.isEmpty() ? LB_ERR : l->row(sel.front());
      }
    case LB_SETSEL: {
      if (!MultiSel(h)) return LB_ERR;
      // Here lp is the index and wp the new state; index -1 sets every item.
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
      // i is the room in the caller's array: with rows 1, 3 and 4 selected and room for two, it
      // writes 1 and 3 and returns 2.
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
      // Kept in dialog units and converted at each paint. A count of zero empties the list, which
      // brings back the default stops.
      c->tabStops.assign(v, v + int(wp));
      l->viewport()->update();
      return TRUE;
    }
    case LB_SETTOPINDEX:
      // Index 0 is accepted on an empty list too.
      if (i < 0 || i >= std::max(n, 1)) return LB_ERR;
      if (n) l->scrollToItem(l->item(i), QAbstractItemView::PositionAtTop);
      return 0;
    case LB_GETTOPINDEX: {
      QListWidgetItem* it = l->itemAt(2, 2);
      return it ? l->row(it) : 0;
    }
    case LB_SETCARETINDEX:
      if (i < 0 || i >= n) return LB_ERR;
      // NoUpdate moves the caret and leaves the selection alone.
      l->setCurrentRow(i, QItemSelectionModel::NoUpdate);
      return 0;
    case LB_GETCARETINDEX: return l->currentRow() < 0 ? 0 : l->currentRow();
    case LB_GETITEMHEIGHT: return l->fontMetrics().height();
    case LB_SETITEMHEIGHT: return 0;
    case LB_GETITEMRECT: {
      if (i < 0 || i >= n || !lp) return LB_ERR;
      // QRect's right and bottom lie inside the rectangle, RECT's just outside, hence the + 1: a
      // row at 16, 16 high, has bottom 31 and gives 32.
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

}  // namespace winctl::controls
