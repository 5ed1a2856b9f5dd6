// Image lists, the tab control and the list view.
#include <gtest/gtest.h>
#include <windows.h>
#include <win/uiqt.h>

#include <QImage>

#include <vector>

namespace {

HBITMAP Strip(int n, int cx, int cy, COLORREF key) {
  // n images of cx by cy: image k is filled with colour k*40 red, with a
  // one-pixel frame of the mask colour.
  HDC dc = CreateCompatibleDC(nullptr);
  HBITMAP bm = CreateBitmap(n * cx, cy, 1, 32, nullptr);
  HGDIOBJ old = SelectObject(dc, bm);
  for (int k = 0; k < n; ++k) {
    RECT r{k * cx, 0, (k + 1) * cx, cy};
    HBRUSH kb = CreateSolidBrush(key), fb = CreateSolidBrush(RGB(40 * (k + 1), 0, 0));
    FillRect(dc, &r, kb);
    InflateRect(&r, -1, -1);
    FillRect(dc, &r, fb);
    DeleteObject(kb);
    DeleteObject(fb);
  }
  SelectObject(dc, old);
  DeleteDC(dc);
  return bm;
}

TEST(ImageList, GrowsByItsStepAndRemoves) {
  HIMAGELIST il = ImageList_Create(8, 6, ILC_MASK | ILC_COLORDDB, 2, 3);
  ASSERT_TRUE(il);
  EXPECT_EQ(winui::ImageListCapacity(il), 2);
  EXPECT_EQ(winui::ImageListGrowth(il), 3);
  HBITMAP s = Strip(3, 8, 6, RGB(255, 0, 255));
  EXPECT_EQ(ImageList_AddMasked(il, s, RGB(255, 0, 255)), 0);
  EXPECT_EQ(ImageList_GetImageCount(il), 3);
  EXPECT_EQ(winui::ImageListCapacity(il), 5);
  IMAGEINFO info;
  ASSERT_TRUE(ImageList_GetImageInfo(il, 2, &info));
  EXPECT_EQ(info.rcImage.left, 16);
  EXPECT_EQ(info.rcImage.bottom, 6);
  EXPECT_TRUE(ImageList_Remove(il, 1));
  EXPECT_EQ(ImageList_GetImageCount(il), 2);
  EXPECT_FALSE(ImageList_Remove(il, 5));
  EXPECT_TRUE(ImageList_Remove(il, -1));
  EXPECT_EQ(ImageList_GetImageCount(il), 0);
  EXPECT_EQ(ImageList_SetBkColor(il, RGB(1, 2, 3)), CLR_NONE);
  EXPECT_EQ(ImageList_GetBkColor(il), RGB(1, 2, 3));
  DeleteObject(s);
  ImageList_Destroy(il);
}

TEST(ImageList, DrawStylesNormalTransparentAndMask) {
  HIMAGELIST il = ImageList_Create(8, 6, ILC_MASK, 1, 1);
  HBITMAP s = Strip(1, 8, 6, RGB(255, 0, 255));
  ImageList_AddMasked(il, s, RGB(255, 0, 255));
  HDC dc = CreateCompatibleDC(nullptr);
  HBITMAP target = CreateBitmap(8, 6, 1, 32, nullptr);
  HGDIOBJ old = SelectObject(dc, target);
  struct Case {
    COLORREF bk;
    UINT style;
    COLORREF edge, inside;
  } cases[] = {
      {CLR_NONE, ILD_NORMAL, RGB(0, 200, 0), RGB(40, 0, 0)},
      {RGB(9, 9, 9), ILD_NORMAL, RGB(9, 9, 9), RGB(40, 0, 0)},
      {RGB(9, 9, 9), ILD_TRANSPARENT, RGB(0, 200, 0), RGB(40, 0, 0)},
      {CLR_NONE, ILD_MASK, RGB(255, 255, 255), RGB(0, 0, 0)},
  };
  for (auto& c : cases) {
    RECT r{0, 0, 8, 6};
    HBRUSH g = CreateSolidBrush(RGB(0, 200, 0));
    FillRect(dc, &r, g);
    DeleteObject(g);
    ImageList_SetBkColor(il, c.bk);
    ImageList_Draw(il, 0, dc, 0, 0, c.style);
    EXPECT_EQ(GetPixel(dc, 0, 0), c.edge) << c.style;
    EXPECT_EQ(GetPixel(dc, 3, 3), c.inside) << c.style;
  }
  // The mask into a monochrome bitmap: transparent pixels white.
  HBITMAP mono = CreateBitmap(8, 6, 1, 1, nullptr);
  SelectObject(dc, mono);
  ImageList_Draw(il, 0, dc, 0, 0, ILD_MASK);
  EXPECT_EQ(GetPixel(dc, 0, 0), RGB(255, 255, 255));
  EXPECT_EQ(GetPixel(dc, 3, 3), RGB(0, 0, 0));
  SelectObject(dc, old);
  DeleteObject(mono);
  DeleteObject(target);
  DeleteDC(dc);
  DeleteObject(s);
  ImageList_Destroy(il);
}

struct Note {
  UINT code;
  int item;
};
std::vector<Note> g_notes;
LRESULT g_changingAnswer = 0;

LRESULT CALLBACK ParentProc(HWND h, UINT m, WPARAM wp, LPARAM lp) {
  if (m == WM_NOTIFY) {
    auto* hdr = reinterpret_cast<NMHDR*>(lp);
    int item = -1;
    if (hdr->code == LVN_BEGINDRAG || hdr->code == LVN_ITEMCHANGED || hdr->code == LVN_INSERTITEM)
      item = reinterpret_cast<NMLISTVIEW*>(lp)->iItem;
    g_notes.push_back({hdr->code, item});
    if (hdr->code == TCN_SELCHANGING) return g_changingAnswer;
    return 0;
  }
  return DefWindowProcA(h, m, wp, lp);
}

HWND Parent() {
  static bool reg = false;
  if (!reg) {
    reg = true;
    WNDCLASSA wc{};
    wc.lpfnWndProc = ParentProc;
    wc.lpszClassName = "CtlTestParent";
    RegisterClassA(&wc);
  }
  return CreateWindowExA(0, "CtlTestParent", "", WS_POPUP | WS_VISIBLE, 0, 0, 400, 300, nullptr, nullptr, nullptr, nullptr);
}

TEST(TabControl, ItemsSelectionAndNotifications) {
  InitCommonControls();
  HWND p = Parent();
  HWND tab = CreateWindowExA(0, WC_TABCONTROLA, "Tab Ctrl", WS_CHILD | WS_VISIBLE, 0, 0, 300, 200, p, (HMENU)5, nullptr, nullptr);
  ASSERT_TRUE(tab);
  TCITEMA it{};
  it.mask = TCIF_TEXT;
  it.pszText = const_cast<char*>("System");
  EXPECT_EQ(TabCtrl_InsertItem(tab, 0, &it), 0);
  it.pszText = const_cast<char*>("Basic");
  EXPECT_EQ(TabCtrl_InsertItem(tab, 9, &it), 1);
  EXPECT_EQ(TabCtrl_GetItemCount(tab), 2);
  EXPECT_EQ(TabCtrl_GetCurSel(tab), 0);
  g_notes.clear();
  // Selection by message is silent; by a click it notifies and can be refused.
  EXPECT_EQ(TabCtrl_SetCurSel(tab, 1), 0);
  EXPECT_TRUE(g_notes.empty());
  RECT r0;
  TabCtrl_GetItemRect(tab, 0, &r0);
  g_changingAnswer = TRUE;
  SendMessageA(tab, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(r0.left + 3, r0.top + 3));
  EXPECT_EQ(TabCtrl_GetCurSel(tab), 1);
  g_changingAnswer = 0;
  SendMessageA(tab, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(r0.left + 3, r0.top + 3));
  EXPECT_EQ(TabCtrl_GetCurSel(tab), 0);
  ASSERT_EQ(g_notes.size(), 3u);
  EXPECT_EQ(g_notes[0].code, TCN_SELCHANGING);
  EXPECT_EQ(g_notes[2].code, TCN_SELCHANGE);
  EXPECT_EQ(int(TCN_SELCHANGE), -551);
  RECT a{0, 0, 300, 200};
  TabCtrl_AdjustRect(tab, FALSE, &a);
  RECT b = a;
  TabCtrl_AdjustRect(tab, TRUE, &b);
  EXPECT_EQ(b.top, 0);
  EXPECT_EQ(b.right, 300);
  EXPECT_GT(a.top, r0.bottom - 1);
  char buf[16];
  TCITEMA got{};
  got.mask = TCIF_TEXT;
  got.pszText = buf;
  got.cchTextMax = sizeof buf;
  ASSERT_TRUE(TabCtrl_GetItem(tab, 1, &got));
  EXPECT_STREQ(buf, "Basic");
  DestroyWindow(p);
}

TEST(ListView, LargeIconItemsAndBeginDrag) {
  InitCommonControls();
  HWND p = Parent();
  HWND lv = CreateWindowExA(0, WC_LISTVIEWA, "", WS_CHILD | WS_VISIBLE | LVS_ICON | LVS_SINGLESEL, 0, 0, 300, 200, p, (HMENU)6, nullptr, nullptr);
  ASSERT_TRUE(lv);
  HIMAGELIST il = ImageList_Create(40, 40, ILC_MASK, 2, 1);
  HBITMAP s = Strip(2, 40, 40, RGB(255, 0, 255));
  ImageList_AddMasked(il, s, RGB(255, 0, 255));
  EXPECT_EQ(ListView_SetImageList(lv, il, LVSIL_NORMAL), nullptr);
  g_notes.clear();
  for (int i = 0; i < 5; ++i) {
    LVITEMA it{};
    it.mask = LVIF_TEXT | LVIF_IMAGE;
    it.iItem = i;
    it.pszText = const_cast<char*>("Wait for Call");
    it.iImage = i % 2;
    EXPECT_EQ(ListView_InsertItem(lv, &it), i);
  }
  EXPECT_EQ(ListView_GetItemCount(lv), 5);
  // Cells are 83 pixels (icon + 43): three to a row in 300 pixels.
  POINT pos;
  SendMessageA(lv, LVM_GETITEMPOSITION, 3, LPARAM(&pos));
  EXPECT_EQ(pos.x, 0);
  EXPECT_EQ(pos.y, 83);
  RECT icon{LVIR_ICON, 0, 0, 0};
  SendMessageA(lv, LVM_GETITEMRECT, 1, LPARAM(&icon));
  LVHITTESTINFO hi{};
  hi.pt = POINT{icon.left + 5, icon.top + 5};
  EXPECT_EQ(ListView_HitTest(lv, &hi), 1);
  g_notes.clear();
  SendMessageA(lv, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(hi.pt.x, hi.pt.y));
  EXPECT_EQ(ListView_GetNextItem(lv, -1, LVNI_SELECTED), 1);
  EXPECT_EQ(GetCapture(), lv);
  SendMessageA(lv, WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(hi.pt.x + 1, hi.pt.y));  // within the drag rectangle
  SendMessageA(lv, WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(hi.pt.x + 20, hi.pt.y));
  bool drag = false;
  for (auto& n : g_notes)
    if (n.code == LVN_BEGINDRAG) {
      drag = true;
      EXPECT_EQ(n.item, 1);
    }
  EXPECT_TRUE(drag);
  EXPECT_EQ(int(LVN_BEGINDRAG), -109);
  EXPECT_EQ(GetCapture(), nullptr);
  // The icon is drawn when the window paints.
  UpdateWindow(lv);
  const QImage* img = winui::ClientImage(lv);
  ASSERT_TRUE(img);
  EXPECT_EQ(img->pixel(icon.left + 10, icon.top + 10) & 0xFFFFFF, 0x500000u);
  EXPECT_TRUE(ListView_DeleteAllItems(lv));
  EXPECT_EQ(ListView_GetItemCount(lv), 0);
  DestroyWindow(p);
  DeleteObject(s);
}

}  // namespace

namespace {

TEST(ImageList, DragImageShowsOverTheWindowAndRestoresIt) {
  HWND p = Parent();
  HIMAGELIST il = ImageList_Create(8, 6, ILC_MASK, 1, 1);
  HBITMAP s = Strip(1, 8, 6, RGB(255, 0, 255));
  ImageList_AddMasked(il, s, RGB(255, 0, 255));
  QImage before = winui::ClientImage(p)->copy();
  ASSERT_TRUE(ImageList_BeginDrag(il, 0, 2, 2));
  ASSERT_TRUE(ImageList_DragEnter(p, 20, 20));
  const QImage* img = winui::ClientImage(p);
  EXPECT_EQ(img->pixel(18 + 3, 18 + 3) & 0xFFFFFF, 0x280000u);  // the image's inside
  EXPECT_EQ(img->pixel(18, 18), before.pixel(18, 18));        // its transparent frame
  ImageList_DragMove(40, 40);
  EXPECT_EQ(img->pixel(21, 21), before.pixel(21, 21));
  EXPECT_EQ(img->pixel(38 + 3, 38 + 3) & 0xFFFFFF, 0x280000u);
  ImageList_DragLeave(p);
  ImageList_EndDrag();
  EXPECT_EQ(*img, before);
  DeleteObject(s);
  ImageList_Destroy(il);
  DestroyWindow(p);
}

}  // namespace
