// The items list boxes and combo boxes share.
#include "controls_impl.h"

#include <QComboBox>
#include <QListWidget>

#include <algorithm>
#include <vector>

namespace winctl::controls {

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

}  // namespace winctl::controls
