// The tab control.
// The control draws itself with the layer's own GDI into its window.
#include "commctrl_impl.h"

#include <win/uiqt.h>

#include <algorithm>
#include <cstring>

namespace winui::commctl {

// Keeps the tabs of each control in a map keyed by window handle, from WM_NCCREATE to
// WM_NCDESTROY, and answers the tab messages from it. TabProc changes the items and invalidates
// the window; the next WM_PAINT redraws everything in TabPaint. Tab rectangles are a cache that
// TabLayout rebuilds right before painting, hit testing or reporting them, so changes to the items
// need not update them. A change of selection by click or message goes through TabSelect, which
// can ask the parent first.
struct TabItem {
  std::string text;
  // Negative means no icon; the tab then reserves no room for one.
  int image = -1;
  LPARAM param = 0;
  DWORD state = 0;
};

struct TabData {
  std::vector<TabItem> items;
  // Index of the selected tab, -1 while there are no tabs.
  int cur = -1;
  // Only borrowed: the control never destroys the list, even when it is replaced or the window
  // goes.
  HIMAGELIST images = nullptr;
  // Matches items index for index only right after TabLayout.
  std::vector<RECT> rects;
};

// Allocated once and never freed, so it outlives static destruction. Indexing it with an unknown
// handle creates an empty entry, so look up live windows only.
std::map<HWND, TabData>& Tabs() {
  static auto* m = new std::map<HWND, TabData>;
  return *m;
}

int TabRowHeight(HWND h) {
  HDC dc = GetDC(h);
  HGDIOBJ old = SelectObject(dc, ControlFont(h));
  TEXTMETRICA tm;
  GetTextMetricsA(dc, &tm);
  SelectObject(dc, old);
  ReleaseDC(h, dc);
  int ih = 0, iw = 0;
  TabData& t = Tabs()[h];
  if (t.images) ImageList_GetIconSize(t.images, &iw, &ih);
  // The taller of text and icon plus 6 pixels: a 13-pixel font with 16-pixel icons gives 22.
  return std::max<int>(tm.tmHeight, ih) + 6;
}

void TabLayout(HWND h) {
  TabData& t = Tabs()[h];
  t.rects.clear();
  HDC dc = GetDC(h);
  HGDIOBJ old = SelectObject(dc, ControlFont(h));
  int row = TabRowHeight(h);
  int x = 2;
  int iw = 0, ih = 0;
  if (t.images) ImageList_GetIconSize(t.images, &iw, &ih);
  for (auto& it : t.items) {
    SIZE sz{0, 0};
    GetTextExtentPoint32A(dc, it.text.c_str(), int(it.text.size()), &sz);
    // 12 pixels of padding, plus the icon and a 4-pixel gap. A 40-pixel text with a 16-pixel icon
    // takes 40 + 12 + 20 = 72, so the first tab spans 2 to 74 and the next starts at 74.
    int w = sz.cx + 12 + (it.image >= 0 && t.images ? iw + 4 : 0);
    t.rects.push_back(RECT{x, 2, x + w, 2 + row});
    x += w;
  }
  SelectObject(dc, old);
  ReleaseDC(h, dc);
}

void TabPaint(HWND h) {
  PAINTSTRUCT ps;
  HDC dc = BeginPaint(h, &ps);
  TabData& t = Tabs()[h];
  // Must come before the drawing loop, which reads rects by item index.
  TabLayout(h);
  RECT cr;
  GetClientRect(h, &cr);
  FillRect(dc, &cr, GetSysColorBrush(COLOR_BTNFACE));
  int row = TabRowHeight(h);
  // The panel begins exactly where the tab rectangles end.
  RECT panel{cr.left, 2 + row, cr.right, cr.bottom};
  HBRUSH white = static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH));
  HBRUSH shadow = GetSysColorBrush(COLOR_BTNSHADOW);
  HBRUSH dark = static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH));
  // Right and bottom are exclusive, so an edge from x to x + 1 is one pixel wide. Later strips
  // paint over earlier ones where they meet at the corners.
  auto strip = [&](int l, int tp, int r, int b, HBRUSH br) {
    RECT s{l, tp, r, b};
    FillRect(dc, &s, br);
  };
  strip(panel.left, panel.top, panel.right - 1, panel.top + 1, white);
  strip(panel.left, panel.top, panel.left + 1, panel.bottom - 1, white);
  strip(panel.right - 1, panel.top, panel.right, panel.bottom, dark);
  strip(panel.right - 2, panel.top + 1, panel.right - 1, panel.bottom - 1, shadow);
  strip(panel.left, panel.bottom - 1, panel.right, panel.bottom, dark);
  strip(panel.left + 1, panel.bottom - 2, panel.right - 1, panel.bottom - 1, shadow);
  HGDIOBJ oldFont = SelectObject(dc, ControlFont(h));
  SetBkMode(dc, TRANSPARENT);
  SetTextColor(dc, GetSysColor(COLOR_BTNTEXT));
  for (size_t i = 0; i < t.items.size(); ++i) {
    RECT r = t.rects[i];
    bool sel = int(i) == t.cur;
    if (sel) {
      // The selected tab grows 2 pixels to each side and upwards, and 1 down. With a row of 22 its
      // bottom goes from 24 to 25, which covers the panel's white top line at 24 and joins tab and
      // panel.
      InflateRect(&r, 2, 0);
      r.top -= 2;
      r.bottom += 1;
      strip(r.left, r.top, r.right, r.bottom, GetSysColorBrush(COLOR_BTNFACE));
    }
    strip(r.left, r.top + 2, r.left + 1, r.bottom, white);
    strip(r.left + 1, r.top + 1, r.left + 2, r.top + 2, white);
    strip(r.left + 2, r.top, r.right - 2, r.top + 1, white);
    strip(r.right - 2, r.top + 1, r.right - 1, r.top + 2, dark);
    strip(r.right - 1, r.top + 2, r.right, r.bottom, dark);
    strip(r.right - 2, r.top + 2, r.right - 1, r.bottom, shadow);
    int x = r.left + 6;
    if (t.images && t.items[i].image >= 0) {
      int iw = 0, ih = 0;
      ImageList_GetIconSize(t.images, &iw, &ih);
      // Centred vertically: a 16-pixel icon in a 22-pixel tab sits 3 pixels below its top.
      ImageList_Draw(t.images, t.items[i].image, dc, x, r.top + (r.bottom - r.top - ih) / 2, ILD_TRANSPARENT);
      x += iw + 4;
    }
    RECT tr{x, r.top, r.right - 4, r.bottom};
    DrawTextA(dc, t.items[i].text.c_str(), int(t.items[i].text.size()), &tr,
              DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX | DT_LEFT);
  }
  SelectObject(dc, oldFont);
  EndPaint(h, &ps);
}

void TabSelect(HWND h, int i, bool notify) {
  TabData& t = Tabs()[h];
  // Choosing the current tab again does nothing and notifies nobody.
  if (i == t.cur) return;
  NMHDR hdr{};
  // A nonzero answer from the parent refuses the change.
  if (notify && Notify(h, TCN_SELCHANGING, &hdr)) return;
  // The parent may have destroyed the window while handling the notification. Going on would
  // create a new map entry for a dead handle.
  if (!IsWindow(h)) return;
  Tabs()[h].cur = i;
  InvalidateRect(h, nullptr, TRUE);
  if (notify) Notify(h, TCN_SELCHANGE, &hdr);
}

// Cases that break go on to DefWindowProcA, so creation and destruction still get the default
// handling.
LRESULT TabProc(HWND h, UINT m, WPARAM wp, LPARAM lp) {
  switch (m) {
    case WM_NCCREATE: Tabs()[h] = TabData(); break;
    case WM_NCDESTROY: Tabs().erase(h); break;
    case WM_PAINT: TabPaint(h); return 0;
    // Claims the background is erased, since TabPaint fills the whole client area itself.
    case WM_ERASEBKGND: return 1;
    case WM_LBUTTONDOWN: {
      TabLayout(h);
      POINT p{GET_X_LPARAM(lp), GET_Y_LPARAM(lp)};
      auto& rects = Tabs()[h].rects;
      for (size_t i = 0; i < rects.size(); ++i)
        if (PtInRect(&rects[i], p)) {
          TabSelect(h, int(i), true);
          break;
        }
      return 0;
    }
    case TCM_GETITEMCOUNT: return LRESULT(Tabs()[h].items.size());
    case TCM_GETCURSEL:
    case TCM_GETCURFOCUS: return Tabs()[h].cur;
    case TCM_SETCURSEL:
    // Both return the previous index, or -1 for one out of range. Only TCM_SETCURFOCUS notifies
    // the parent, so the parent can refuse that one alone.
    case TCM_SETCURFOCUS: {
      TabData& t = Tabs()[h];
      int old = t.cur;
      int i = int(wp);
      if (i < 0 || size_t(i) >= t.items.size()) return -1;
      TabSelect(h, i, m == TCM_SETCURFOCUS);
      return old;
    }
    case TCM_INSERTITEMA: {
      auto* it = reinterpret_cast<const TCITEMA*>(lp);
      if (!it) return -1;
      TabData& t = Tabs()[h];
      // A position past the end appends: 10 with three tabs becomes 3.
      int i = std::clamp<int>(int(wp), 0, int(t.items.size()));
      TabItem n;
      if ((it->mask & TCIF_TEXT) && it->pszText) n.text = it->pszText;
      if (it->mask & TCIF_IMAGE) n.image = it->iImage;
      if (it->mask & TCIF_PARAM) n.param = it->lParam;
      t.items.insert(t.items.begin() + i, n);
      // The first tab becomes current without a notification. Otherwise the same tab stays
      // selected: with tab 1 current, inserting at 0 makes it 2.
      if (t.cur < 0)
        t.cur = 0;
      else if (i <= t.cur)
        ++t.cur;
      InvalidateRect(h, nullptr, TRUE);
      return i;
    }
    case TCM_SETITEMA:
    case TCM_GETITEMA: {
      auto* it = reinterpret_cast<TCITEMA*>(lp);
      TabData& t = Tabs()[h];
      if (!it || wp >= t.items.size()) return FALSE;
      TabItem& ti = t.items[wp];
      if (m == TCM_SETITEMA) {
        if ((it->mask & TCIF_TEXT) && it->pszText) ti.text = it->pszText;
        if (it->mask & TCIF_IMAGE) ti.image = it->iImage;
        if (it->mask & TCIF_PARAM) ti.param = it->lParam;
        InvalidateRect(h, nullptr, TRUE);
      } else {
        if ((it->mask & TCIF_TEXT) && it->pszText && it->cchTextMax > 0) {
          // Leaves room for the terminator: a buffer of 5 gets 4 characters of a longer text and a
          // zero.
          size_t n = std::min(ti.text.size(), size_t(it->cchTextMax - 1));
          memcpy(it->pszText, ti.text.data(), n);
          it->pszText[n] = 0;
        }
        if (it->mask & TCIF_IMAGE) it->iImage = ti.image;
        if (it->mask & TCIF_PARAM) it->lParam = ti.param;
      }
      return TRUE;
    }
    case TCM_DELETEITEM: {
      TabData& t = Tabs()[h];
      if (wp >= t.items.size()) return FALSE;
      t.items.erase(t.items.begin() + int(wp));
      // Keeps the selection on the same tab when an earlier one goes: current 2, delete 0, gives
      // 1. Deleting the current tab selects the one that moves into its place, or the new last one
      // if it was at the end. The parent is not notified.
      if (int(wp) < t.cur || t.cur >= int(t.items.size())) --t.cur;
      if (t.items.empty()) t.cur = -1;
      InvalidateRect(h, nullptr, TRUE);
      return TRUE;
    }
    case TCM_DELETEALLITEMS: {
      TabData& t = Tabs()[h];
      t.items.clear();
      t.cur = -1;
      InvalidateRect(h, nullptr, TRUE);
      return TRUE;
    }
    case TCM_GETITEMRECT: {
      // Items, font or images may have changed since the last paint, so the rectangles are rebuilt
      // first.
      TabLayout(h);
      auto& rects = Tabs()[h].rects;
      auto* r = reinterpret_cast<RECT*>(lp);
      if (!r || wp >= rects.size()) return FALSE;
      *r = rects[wp];
      return TRUE;
    }
    case TCM_HITTEST: {
      TabLayout(h);
      auto* hi = reinterpret_cast<TCHITTESTINFO*>(lp);
      if (!hi) return -1;
      auto& rects = Tabs()[h].rects;
      for (size_t i = 0; i < rects.size(); ++i)
        if (PtInRect(&rects[i], hi->pt)) {
          hi->flags = TCHT_ONITEM;
          return LRESULT(i);
        }
      hi->flags = TCHT_NOWHERE;
      return -1;
    }
    case TCM_SETIMAGELIST: {
      HIMAGELIST old = Tabs()[h].images;
      Tabs()[h].images = reinterpret_cast<HIMAGELIST>(lp);
      InvalidateRect(h, nullptr, TRUE);
      return LRESULT(old);
    }
    case TCM_GETIMAGELIST: return LRESULT(Tabs()[h].images);
    case TCM_ADJUSTRECT: {
      auto* r = reinterpret_cast<RECT*>(lp);
      if (!r) return 0;
      // Nonzero wp turns a display area into the window rectangle around it, and zero does the
      // reverse by the same amounts. With a row height of 22, row is 24, so the top moves by 26
      // and the other sides by 4.
      int row = TabRowHeight(h) + 2;
      // The display area lies below the tab row inside a two-pixel frame.
      if (wp) {
        r->left -= 4;
        r->top -= row + 2;
        r->right += 4;
        r->bottom += 4;
      } else {
        r->left += 4;
        r->top += row + 2;
        r->right -= 4;
        r->bottom -= 4;
      }
      return 0;
    }
    default: break;
  }
  return DefWindowProcA(h, m, wp, lp);
}

}  // namespace winui::commctl
