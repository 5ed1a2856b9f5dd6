// Image lists, the tab control and the list view.
#include <gtest/gtest.h>
#include <windows.h>
#include <win/uiqt.h>

#include <QImage>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

// The caller owns the returned bitmap and deletes it. Fills start at red 40, so image 0 is 0x28
// and image 1 is 0x50, the values the pixel checks below look for.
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
    // Shrinking by one leaves the key colour as the frame. In an 8 by 6 image the fill covers x 1
    // to 6 and y 1 to 4, so (0, 0) tests the mask and (3, 3) the picture.
    InflateRect(&r, -1, -1);
    FillRect(dc, &r, fb);
    DeleteObject(kb);
    DeleteObject(fb);
  }
  // The bitmap has to leave the DC before it is handed out, since a bitmap can be selected into
  // only one DC at a time.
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
  // The strip is 24 pixels wide and an image 8, so one call adds three images and returns the
  // index of the first.
  EXPECT_EQ(ImageList_AddMasked(il, s, RGB(255, 0, 255)), 0);
  EXPECT_EQ(ImageList_GetImageCount(il), 3);
  // Three images do not fit the initial two, so the list grows by one step: 2 + 3 = 5.
  EXPECT_EQ(winui::ImageListCapacity(il), 5);
  IMAGEINFO info;
  ASSERT_TRUE(ImageList_GetImageInfo(il, 2, &info));
  // Image 2 sits in the third cell of the list's bitmap, at 2 * 8 = 16.
  EXPECT_EQ(info.rcImage.left, 16);
  EXPECT_EQ(info.rcImage.bottom, 6);
  EXPECT_TRUE(ImageList_Remove(il, 1));
  EXPECT_EQ(ImageList_GetImageCount(il), 2);
  // Only indexes 0 and 1 are left, so 5 is refused, while -1 on the next line means every image.
  EXPECT_FALSE(ImageList_Remove(il, 5));
  EXPECT_TRUE(ImageList_Remove(il, -1));
  EXPECT_EQ(ImageList_GetImageCount(il), 0);
  // The call returns the previous colour, which shows that a new list starts without a background.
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
  // Edge is the masked frame at (0, 0), inside the fill at (3, 3). ILD_NORMAL puts the list's
  // background colour behind masked pixels if there is one, ILD_TRANSPARENT leaves the target
  // showing there regardless, and ILD_MASK draws the mask itself.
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
    // Repainting the target green for each case keeps pixels of the previous case from passing as
    // the result of this one.
    FillRect(dc, &r, g);
    DeleteObject(g);
    ImageList_SetBkColor(il, c.bk);
    ImageList_Draw(il, 0, dc, 0, 0, c.style);
    EXPECT_EQ(GetPixel(dc, 0, 0), c.edge) << c.style;
    EXPECT_EQ(GetPixel(dc, 3, 3), c.inside) << c.style;
  }
  // The mask into a monochrome bitmap: transparent pixels white.
  HBITMAP mono = CreateBitmap(8, 6, 1, 1, nullptr);
  // This also takes target out of the DC. Putting old back afterwards frees mono too, so both
  // bitmaps can then be deleted.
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

// One WM_NOTIFY as ParentProc saw it. The item stays -1 for codes that are not read as NMLISTVIEW.
struct Note {
  UINT code;
  int item;
};
// Shared by the tests that use ParentProc, and nothing resets it between them. A test clears it
// just before the step whose notifications it checks.
std::vector<Note> g_notes;
// The answer to TCN_SELCHANGING: nonzero refuses the tab change. It outlives a test, so it has to
// go back to 0 after use.
LRESULT g_changingAnswer = 0;

LRESULT CALLBACK ParentProc(HWND h, UINT m, WPARAM wp, LPARAM lp) {
  if (m == WM_NOTIFY) {
    auto* hdr = reinterpret_cast<NMHDR*>(lp);
    int item = -1;
    // An NMHDR alone has no item. The cast to the longer structure is made only for codes that
    // carry it.
    if (hdr->code == LVN_BEGINDRAG || hdr->code == LVN_ITEMCHANGED || hdr->code == LVN_INSERTITEM)
      item = reinterpret_cast<NMLISTVIEW*>(lp)->iItem;
    g_notes.push_back({hdr->code, item});
    if (hdr->code == TCN_SELCHANGING) return g_changingAnswer;
    return 0;
  }
  return DefWindowProcA(h, m, wp, lp);
}

// Makes a new visible popup on each call, but registers the class once, because a second
// registration of the same name fails. The test destroys the window, and its child controls go
// with it.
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
  // Index 9 lies past the end, so the tab is appended and its real index, 1, comes back.
  EXPECT_EQ(TabCtrl_InsertItem(tab, 9, &it), 1);
  EXPECT_EQ(TabCtrl_GetItemCount(tab), 2);
  // The first tab became the selected one without being asked for, and adding the second did not
  // change that.
  EXPECT_EQ(TabCtrl_GetCurSel(tab), 0);
  g_notes.clear();
  // Selection by message is silent; by a click it notifies and can be refused.
  EXPECT_EQ(TabCtrl_SetCurSel(tab, 1), 0);
  EXPECT_TRUE(g_notes.empty());
  RECT r0;
  TabCtrl_GetItemRect(tab, 0, &r0);
  // Tab 1 is selected here, so a click three pixels into tab 0 is a real change that the parent
  // can refuse.
  g_changingAnswer = TRUE;
  SendMessageA(tab, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(r0.left + 3, r0.top + 3));
  EXPECT_EQ(TabCtrl_GetCurSel(tab), 1);
  g_changingAnswer = 0;
  SendMessageA(tab, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(r0.left + 3, r0.top + 3));
  EXPECT_EQ(TabCtrl_GetCurSel(tab), 0);
  // The refused click leaves one TCN_SELCHANGING. The accepted one leaves TCN_SELCHANGING and
  // TCN_SELCHANGE, which makes three, with the change itself last.
  ASSERT_EQ(g_notes.size(), 3u);
  EXPECT_EQ(g_notes[0].code, TCN_SELCHANGING);
  EXPECT_EQ(g_notes[2].code, TCN_SELCHANGE);
  // The notification codes are unsigned in the headers, so the cast is needed to compare with the
  // negative number.
  EXPECT_EQ(int(TCN_SELCHANGE), -551);
  RECT a{0, 0, 300, 200};
  // FALSE turns the window rectangle into the display area below the tabs, TRUE turns a display
  // area back. Doing both has to give the starting top and right again.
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
    // Images alternate, so item 1 shows image 1 with red 80. The pixel check near the end relies
    // on this.
    it.iImage = i % 2;
    EXPECT_EQ(ListView_InsertItem(lv, &it), i);
  }
  EXPECT_EQ(ListView_GetItemCount(lv), 5);
  // Cells are 83 pixels (icon + 43): three to a row in 300 pixels.
  POINT pos;
  // With three cells to a row, item 3 is the first of the second row: column 3 % 3 = 0 and row 3 /
  // 3 = 1, hence x 0 and y 83.
  SendMessageA(lv, LVM_GETITEMPOSITION, 3, LPARAM(&pos));
  EXPECT_EQ(pos.x, 0);
  EXPECT_EQ(pos.y, 83);
  // The left field goes in as the part wanted and comes back as a coordinate, so the rectangle
  // must be set up again for each request.
  RECT icon{LVIR_ICON, 0, 0, 0};
  SendMessageA(lv, LVM_GETITEMRECT, 1, LPARAM(&icon));
  LVHITTESTINFO hi{};
  hi.pt = POINT{icon.left + 5, icon.top + 5};
  EXPECT_EQ(ListView_HitTest(lv, &hi), 1);
  // The insertions notified the parent too. Clearing here leaves only what the mouse causes.
  g_notes.clear();
  SendMessageA(lv, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(hi.pt.x, hi.pt.y));
  EXPECT_EQ(ListView_GetNextItem(lv, -1, LVNI_SELECTED), 1);
  // The press takes the capture so that moves reach the list even outside it. Starting the drag
  // gives it up again, as checked below.
  EXPECT_EQ(GetCapture(), lv);
  SendMessageA(lv, WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(hi.pt.x + 1, hi.pt.y));  // within the drag rectangle
  // Twenty pixels is beyond the drag rectangle, so this move starts the drag, and the notification
  // names the pressed item.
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
  // The image shows the icon only after UpdateWindow has made the window paint at once.
  const QImage* img = winui::ClientImage(lv);
  ASSERT_TRUE(img);
  // The mask drops the alpha byte. Ten pixels into the icon is past the frame, so the fill of
  // image 1 shows: 40 * 2 = 80 = 0x50.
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
  // A deep copy is needed: the drag image is drawn into the window's own image, which would change
  // along with it.
  QImage before = winui::ClientImage(p)->copy();
  // The hot spot (2, 2) is subtracted from each drag position, so the image's corner is at 20 - 2
  // = 18 first and at 40 - 2 = 38 after the move.
  ASSERT_TRUE(ImageList_BeginDrag(il, 0, 2, 2));
  ASSERT_TRUE(ImageList_DragEnter(p, 20, 20));
  const QImage* img = winui::ClientImage(p);
  EXPECT_EQ(img->pixel(18 + 3, 18 + 3) & 0xFFFFFF, 0x280000u);  // the image's inside
  EXPECT_EQ(img->pixel(18, 18), before.pixel(18, 18));        // its transparent frame
  ImageList_DragMove(40, 40);
  // (21, 21) was covered by the image's fill before the move, so it must show the saved window
  // content again.
  EXPECT_EQ(img->pixel(21, 21), before.pixel(21, 21));
  EXPECT_EQ(img->pixel(38 + 3, 38 + 3) & 0xFFFFFF, 0x280000u);
  ImageList_DragLeave(p);
  ImageList_EndDrag();
  // Compares all pixels, so anything left behind by the move or the leave fails here.
  EXPECT_EQ(*img, before);
  DeleteObject(s);
  ImageList_Destroy(il);
  DestroyWindow(p);
}

}  // namespace

// --- the list view in report form ----------------------------------------------------

namespace {

// One notification as ReportParentProc logs it. Fields the code does not carry keep their
// defaults, -1 for item and sub and 0 for the others.
struct LvNote {
  UINT code;
  int item, sub;
  UINT oldState, newState;
  WORD key;
};
// The ReportList constructor resets this log and the three switches below, so a test need not undo
// what an earlier one set.
std::vector<LvNote> g_lv;
int g_refuseItem = -1;   // LVN_ITEMCHANGING answers TRUE for this item
bool g_unterminated = false;  // display texts fill the buffer without a terminator
bool g_clearOnDispInfo = false;  // the parent empties the list when asked for a text

// Text requests are answered and not logged, so reading a callback text adds nothing to the
// notification order the tests compare.
LRESULT CALLBACK ReportParentProc(HWND h, UINT m, WPARAM wp, LPARAM lp) {
  if (m != WM_NOTIFY) return DefWindowProcA(h, m, wp, lp);
  auto* hdr = reinterpret_cast<NMHDR*>(lp);
  if (hdr->code == LVN_GETDISPINFOA) {
    auto* di = reinterpret_cast<NMLVDISPINFOA*>(lp);
    // The list is emptied before the text is written, so by then the item that asked no longer
    // exists and only the request structure is left to work with.
    if (g_clearOnDispInfo) SendMessageA(hdr->hwndFrom, LVM_DELETEALLITEMS, 0, 0);
    if (g_unterminated) {
      memset(di->item.pszText, 'x', size_t(di->item.cchTextMax));
    } else {
      // The text shows which parameter and sub-item the control passed: parameter 12 and sub-item
      // 2 give "p12.2".
      snprintf(di->item.pszText, size_t(di->item.cchTextMax), "p%ld.%d", long(di->item.lParam), di->item.iSubItem);
    }
    return 0;
  }
  LvNote n{hdr->code, -1, -1, 0, 0, 0};
  if (hdr->code == LVN_KEYDOWN) {
    n.key = reinterpret_cast<NMLVKEYDOWN*>(lp)->wVKey;
  } else if (hdr->code == NM_CLICK || hdr->code == NM_DBLCLK) {
    n.item = reinterpret_cast<NMITEMACTIVATE*>(lp)->iItem;
  } else {
    auto* nm = reinterpret_cast<NMLISTVIEW*>(lp);
    n.item = nm->iItem;
    n.sub = nm->iSubItem;
    n.oldState = nm->uOldState;
    n.newState = nm->uNewState;
  }
  g_lv.push_back(n);
  // The note is logged before the answer, so a refused change still appears in g_lv as
  // LVN_ITEMCHANGING. TRUE refuses it.
  return hdr->code == LVN_ITEMCHANGING && n.item == g_refuseItem ? TRUE : 0;
}

HWND ReportParent() {
  static bool reg = false;
  if (!reg) {
    reg = true;
    WNDCLASSA wc{};
    wc.lpfnWndProc = ReportParentProc;
    wc.lpszClassName = "LvReportParent";
    RegisterClassA(&wc);
  }
  return CreateWindowExA(0, "LvReportParent", "", WS_POPUP | WS_VISIBLE, 0, 0, 400, 300, nullptr, nullptr, nullptr, nullptr);
}

// A report list of `n` items named "Item k" with parameter 10 + k, under the
// columns Name (100), ID (50) and In use (50).
struct ReportList {
  HWND parent = nullptr, lv = nullptr;
  explicit ReportList(int n, DWORD style = 0) {
    InitCommonControls();
    parent = ReportParent();
    lv = CreateWindowExA(0, WC_LISTVIEWA, "", WS_CHILD | WS_VISIBLE | LVS_REPORT | LVS_SHOWSELALWAYS | style, 0, 0,
                         300, 200, parent, (HMENU)7, nullptr, nullptr);
    const char* heads[] = {"Name", "ID", "In use"};
    for (int c = 0; c < 3; ++c) {
      LVCOLUMNA col{};
      col.mask = LVCF_FMT | LVCF_WIDTH | LVCF_TEXT | LVCF_SUBITEM;
      col.fmt = LVCFMT_LEFT;
      // The columns take 100 + 50 + 50 = 200 of the control's 300 pixels, which leaves a strip on
      // the right that belongs to no column.
      col.cx = c == 0 ? 100 : 50;
      col.pszText = const_cast<char*>(heads[c]);
      col.iSubItem = c;
      ListView_InsertColumn(lv, c, &col);
    }
    for (int k = 0; k < n; ++k) {
      std::string name = "Item " + std::to_string(k);
      LVITEMA it{};
      it.mask = LVIF_TEXT | LVIF_PARAM;
      it.iItem = k;
      // The string lives for one pass of the loop only, so the tests also rely on the control
      // keeping its own copy of the text.
      it.pszText = name.data();
      it.lParam = 10 + k;
      ListView_InsertItem(lv, &it);
      // The IDs fall while the names rise: item 1 is "Item 1" with ID "99". The In use column is
      // left unset for the test of empty sub-items.
      std::string id = std::to_string(100 - k);
      ListView_SetItemText(lv, k, 1, id.data());
    }
    // This comes last because building the list notifies the parent as well.
    g_lv.clear();
    g_refuseItem = -1;
    g_unterminated = false;
    g_clearOnDispInfo = false;
  }
  ~ReportList() { DestroyWindow(parent); }
  // For a callback text the parent is asked during this call, so the result depends on the
  // switches as they are now.
  std::string Text(int i, int sub) {
    char buf[300] = {0};
    ListView_GetItemText(lv, i, sub, buf, sizeof buf);
    return buf;
  }
  LPARAM Param(int i) {
    LVITEMA it{};
    it.mask = LVIF_PARAM;
    it.iItem = i;
    ListView_GetItem(lv, &it);
    return it.lParam;
  }
  // The x values 20, 125 and 175 lie in the columns only at the starting widths of 100, 50 and 50.
  // The row's height is taken from the control.
  POINT Cell(int i, int col) {
    RECT r{};
    ListView_GetItemRect(lv, i, &r, LVIR_BOUNDS);
    int x = col == 0 ? 20 : col == 1 ? 125 : 175;
    return POINT{x, (r.top + r.bottom) / 2};
  }
  std::vector<UINT> Codes() {
    std::vector<UINT> v;
    for (auto& n : g_lv) v.push_back(n.code);
    return v;
  }
};

// Counts pixels darker than grey level 100, as a sign that text was drawn. The right and bottom
// edges are excluded, and the rectangle must lie inside the image.
int DarkPixels(const QImage& img, const RECT& r) {
  int n = 0;
  for (int y = r.top; y < r.bottom; ++y)
    for (int x = r.left; x < r.right; ++x)
      if (qGray(img.pixel(x, y)) < 100) ++n;
  return n;
}

TEST(ListViewReport, ColumnsItemsSubItemsAndDisplayTexts) {
  ReportList l(3);
  LVCOLUMNA col{};
  char buf[32];
  col.mask = LVCF_TEXT | LVCF_WIDTH | LVCF_SUBITEM;
  col.pszText = buf;
  col.cchTextMax = sizeof buf;
  ASSERT_TRUE(ListView_GetColumn(l.lv, 2, &col));
  EXPECT_STREQ(buf, "In use");
  EXPECT_EQ(col.cx, 50);
  EXPECT_EQ(col.iSubItem, 2);
  EXPECT_FALSE(ListView_GetColumn(l.lv, 3, &col));

  EXPECT_EQ(l.Text(1, 0), "Item 1");
  EXPECT_EQ(l.Text(1, 1), "99");
  EXPECT_EQ(l.Text(1, 2), "") << "never set";
  // Setting a sub-item leaves the label alone; a sub-item with no column is refused.
  EXPECT_EQ(l.Text(0, 0), "Item 0");
  LVITEMA bad{};
  bad.mask = LVIF_TEXT;
  bad.iItem = 0;
  bad.iSubItem = 7;
  bad.pszText = const_cast<char*>("nowhere");
  // The columns are 0 to 2. The label is read again afterwards because a refused sub-item must not
  // end up in it.
  EXPECT_FALSE(ListView_SetItem(l.lv, &bad));
  EXPECT_EQ(l.Text(0, 0), "Item 0");

  // Callback texts are asked for with the item's parameter and the sub-item.
  ListView_SetItemText(l.lv, 2, 2, LPSTR_TEXTCALLBACKA);
  ListView_SetItemText(l.lv, 2, 0, LPSTR_TEXTCALLBACKA);
  EXPECT_EQ(l.Text(2, 2), "p12.2");
  EXPECT_EQ(l.Text(2, 0), "p12.0");
  EXPECT_EQ(l.Text(2, 1), "98");
  // A parent that fills the whole buffer gets its text cut, never read past.
  g_unterminated = true;
  // The buffer in Text could take 299 characters, so the cut at 259 is made by the control and not
  // by the test.
  EXPECT_EQ(l.Text(2, 2).size(), 259u);
  g_unterminated = false;

  // Rows stack under the header; the bounds span every column.
  RECT r0{}, r1{}, lab{};
  ListView_GetItemRect(l.lv, 0, &r0, LVIR_BOUNDS);
  ListView_GetItemRect(l.lv, 1, &r1, LVIR_BOUNDS);
  ListView_GetItemRect(l.lv, 0, &lab, LVIR_LABEL);
  EXPECT_GT(r0.top, 0) << "the header comes first";
  EXPECT_EQ(r1.top, r0.bottom);
  EXPECT_EQ(r0.right - r0.left, 200);
  EXPECT_EQ(lab.right, 100);
  LVHITTESTINFO hi{};
  hi.pt = l.Cell(1, 2);
  EXPECT_EQ(ListView_HitTest(l.lv, &hi), 1);
  EXPECT_TRUE(hi.flags & LVHT_ONITEM);
  // Two pixels above the first row is still inside the header.
  hi.pt = POINT{20, r0.top - 2};
  EXPECT_EQ(ListView_HitTest(l.lv, &hi), -1) << "the header is no item";
  hi.pt = POINT{250, r0.top + 2};
  EXPECT_EQ(ListView_HitTest(l.lv, &hi), -1) << "right of the last column";

  // Widths: set, and sized to the widest text of the column or its header.
  EXPECT_TRUE(ListView_SetColumnWidth(l.lv, 1, 80));
  EXPECT_EQ(ListView_GetColumnWidth(l.lv, 1), 80);
  ListView_SetItemText(l.lv, 0, 1, const_cast<char*>("a much longer identifier text"));
  // This mode measures the texts of the column, so the long text widens it and the later "1" texts
  // narrow it again. The margin of 50 keeps the check independent of the exact font.
  ASSERT_TRUE(ListView_SetColumnWidth(l.lv, 1, LVSCW_AUTOSIZE));
  int wide = ListView_GetColumnWidth(l.lv, 1);
  for (int i = 0; i < 3; ++i) ListView_SetItemText(l.lv, i, 1, const_cast<char*>("1"));
  ASSERT_TRUE(ListView_SetColumnWidth(l.lv, 1, LVSCW_AUTOSIZE));
  int narrow = ListView_GetColumnWidth(l.lv, 1);
  EXPECT_GT(wide, narrow + 50);
  ASSERT_TRUE(ListView_SetColumnWidth(l.lv, 1, LVSCW_AUTOSIZE_USEHEADER));
  EXPECT_GT(ListView_GetColumnWidth(l.lv, 1), narrow) << "the header \"ID\" is wider than \"1\"";
  // For the last column the header mode takes what the others leave of the control's 300 pixels,
  // so the three widths add up to 300.
  ASSERT_TRUE(ListView_SetColumnWidth(l.lv, 2, LVSCW_AUTOSIZE_USEHEADER));
  int right = 0;
  for (int c = 0; c < 3; ++c) right += ListView_GetColumnWidth(l.lv, c);
  EXPECT_EQ(right, 300) << "the last column fills the rest";
  EXPECT_FALSE(ListView_SetColumnWidth(l.lv, 5, 10));
}

TEST(ListViewReport, PaintsHeaderLabelsAndSubItems) {
  ReportList l(2);
  ListView_SetItemText(l.lv, 1, 1, const_cast<char*>("MMMM"));
  UpdateWindow(l.lv);
  const QImage* img = winui::ClientImage(l.lv);
  ASSERT_TRUE(img);
  RECT r0{}, r1{};
  ListView_GetItemRect(l.lv, 0, &r0, LVIR_BOUNDS);
  ListView_GetItemRect(l.lv, 1, &r1, LVIR_BOUNDS);
  // The rectangles stay a pixel or two inside their cells, so that lines along the edges are not
  // counted as text.
  EXPECT_GT(DarkPixels(*img, RECT{2, 2, 98, r0.top - 2}), 5) << "the heading Name";
  EXPECT_GT(DarkPixels(*img, RECT{2, r1.top, 98, r1.bottom}), 5) << "the label";
  EXPECT_GT(DarkPixels(*img, RECT{101, r1.top, 149, r1.bottom}), 5) << "the sub-item";
  EXPECT_EQ(DarkPixels(*img, RECT{151, r1.top, 199, r1.bottom}), 0) << "an empty sub-item";
  EXPECT_EQ(DarkPixels(*img, RECT{2, r1.bottom + 2, 298, 198}), 0) << "below the last row";
}

// The control passes the items' parameters, not their indexes. With a = 10 and b = 14, d is -1; a
// sort value of 0 turns it into 1, which puts 14 first.
int CALLBACK ByParam(LPARAM a, LPARAM b, LPARAM sort) {
  int d = int(a) < int(b) ? -1 : int(a) > int(b) ? 1 : 0;
  return sort ? d : -d;
}
// Items of the same parity compare equal, so 10, 12, 14 and 11, 13 must each keep the order they
// were inserted in.
int CALLBACK ByParity(LPARAM a, LPARAM b, LPARAM) { return int(a % 2) - int(b % 2); }
// Claims that a comes before b and also b before a. No order satisfies it, so the test only asks
// that the items survive.
int CALLBACK AlwaysBefore(LPARAM, LPARAM, LPARAM) { return -1; }

TEST(ListViewReport, SortItemsUsesTheCallersCompare) {
  struct {
    const char* name;
    PFNLVCOMPARE f;
    LPARAM sort;
    std::vector<LPARAM> want;  // empty: any order of the same items
  } cases[] = {
      {"descending", ByParam, 0, {14, 13, 12, 11, 10}},
      {"ascending", ByParam, 1, {10, 11, 12, 13, 14}},
      {"stable for equal items", ByParity, 0, {10, 12, 14, 11, 13}},
      {"an inconsistent compare keeps every item", AlwaysBefore, 0, {}},
  };
  for (auto& c : cases) {
    ReportList l(5);
    // The items are inserted in ascending order, so a sort that did nothing would pass the
    // ascending case. Reversing them first rules that out.
    if (c.f == ByParam && c.sort == 1) ListView_SortItems(l.lv, ByParam, 0);
    ASSERT_TRUE(ListView_SortItems(l.lv, c.f, c.sort)) << c.name;
    std::vector<LPARAM> got;
    for (int i = 0; i < ListView_GetItemCount(l.lv); ++i) {
      // The parameter gives back the original number: 13 means item 3, whose texts are "Item 3"
      // and "97" wherever the sort put it.
      got.push_back(l.Param(i));
      // Labels and sub-items travel with their item.
      EXPECT_EQ(l.Text(i, 0), "Item " + std::to_string(got.back() - 10)) << c.name;
      EXPECT_EQ(l.Text(i, 1), std::to_string(100 - (got.back() - 10))) << c.name;
    }
    if (c.want.empty()) {
      // With no order to expect, sorting a copy shows whether an item was lost or doubled.
      std::vector<LPARAM> sorted = got;
      std::sort(sorted.begin(), sorted.end());
      EXPECT_EQ(sorted, (std::vector<LPARAM>{10, 11, 12, 13, 14})) << c.name;
    } else {
      EXPECT_EQ(got, c.want) << c.name;
    }
  }
  ReportList l(2);
  EXPECT_FALSE(ListView_SortItems(l.lv, nullptr, 0));
}

TEST(ListViewReport, MouseAndKeyNotificationsComeInOrder) {
  ReportList l(4);
  // A full click in the Name column. Modifier keys travel in the message's wParam, so the real
  // keyboard state is not involved.
  auto click = [&](int i, WPARAM keys = 0) {
    POINT p = l.Cell(i, 0);
    SendMessageA(l.lv, WM_LBUTTONDOWN, MK_LBUTTON | keys, MAKELPARAM(p.x, p.y));
    SendMessageA(l.lv, WM_LBUTTONUP, keys, MAKELPARAM(p.x, p.y));
  };
  // Item 0 has to be selected first, or the click on item 1 would have no old item to report.
  click(0);
  g_lv.clear();
  click(1);
  // The old item loses selection and focus, then the new one gains them, then the click.
  std::vector<UINT> want{LVN_ITEMCHANGING, LVN_ITEMCHANGED, LVN_ITEMCHANGING, LVN_ITEMCHANGED, NM_CLICK};
  EXPECT_EQ(l.Codes(), want);
  ASSERT_EQ(g_lv.size(), 5u);
  EXPECT_EQ(g_lv[1].item, 0);
  EXPECT_EQ(g_lv[1].oldState, UINT(LVIS_SELECTED | LVIS_FOCUSED));
  EXPECT_EQ(g_lv[1].newState, 0u);
  EXPECT_EQ(g_lv[3].item, 1);
  EXPECT_EQ(g_lv[3].newState, UINT(LVIS_SELECTED | LVIS_FOCUSED));
  EXPECT_EQ(g_lv[4].item, 1);

  // A header click names the column and changes no item.
  g_lv.clear();
  RECT r0{};
  ListView_GetItemRect(l.lv, 0, &r0, LVIR_BOUNDS);
  // Half of r0.top is the middle of the header, and 120 and 122 both lie in column 1, which spans
  // 100 to 149. A small move between press and release still counts as a click.
  SendMessageA(l.lv, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(120, r0.top / 2));
  SendMessageA(l.lv, WM_LBUTTONUP, 0, MAKELPARAM(122, r0.top / 2));
  ASSERT_EQ(l.Codes(), std::vector<UINT>{LVN_COLUMNCLICK});
  EXPECT_EQ(g_lv[0].sub, 1);
  EXPECT_EQ(g_lv[0].item, -1);
  // Released over another column: no click.
  g_lv.clear();
  SendMessageA(l.lv, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(120, r0.top / 2));
  SendMessageA(l.lv, WM_LBUTTONUP, 0, MAKELPARAM(20, r0.top / 2));
  EXPECT_TRUE(g_lv.empty());

  // A key is reported before the control acts on it.
  g_lv.clear();
  // Item 1 still has the focus from the click above, since the header clicks changed no item, so
  // the key moves to item 2.
  SendMessageA(l.lv, WM_KEYDOWN, VK_DOWN, 0);
  want = {LVN_KEYDOWN, LVN_ITEMCHANGING, LVN_ITEMCHANGED, LVN_ITEMCHANGING, LVN_ITEMCHANGED};
  EXPECT_EQ(l.Codes(), want);
  EXPECT_EQ(g_lv[0].key, VK_DOWN);
  EXPECT_EQ(ListView_GetNextItem(l.lv, -1, LVNI_FOCUSED), 2);
  EXPECT_EQ(ListView_GetNextItem(l.lv, -1, LVNI_SELECTED), 2);
  SendMessageA(l.lv, WM_KEYDOWN, VK_END, 0);
  EXPECT_EQ(ListView_GetNextItem(l.lv, -1, LVNI_SELECTED), 3);
  SendMessageA(l.lv, WM_KEYDOWN, VK_DOWN, 0);
  EXPECT_EQ(ListView_GetNextItem(l.lv, -1, LVNI_SELECTED), 3) << "stays on the last";
  SendMessageA(l.lv, WM_KEYDOWN, VK_HOME, 0);
  EXPECT_EQ(ListView_GetNextItem(l.lv, -1, LVNI_SELECTED), 0);

  // A double click: the selection, then NM_DBLCLK.
  g_lv.clear();
  // A point in the ID column shows that a double click beside the label still finds the row.
  POINT p = l.Cell(2, 1);
  SendMessageA(l.lv, WM_LBUTTONDBLCLK, MK_LBUTTON, MAKELPARAM(p.x, p.y));
  ASSERT_FALSE(g_lv.empty());
  EXPECT_EQ(g_lv.back().code, NM_DBLCLK);
  EXPECT_EQ(g_lv.back().item, 2);

  // Control adds to the selection, shift takes the range from the anchor.
  click(0);
  // This click also moves the anchor to item 2. The shift click on 3 then selects 2 to 3 and drops
  // item 0, which is why the count stays at two.
  click(2, MK_CONTROL);
  EXPECT_EQ(ListView_GetSelectedCount(l.lv), 2u);
  EXPECT_EQ(ListView_GetNextItem(l.lv, -1, LVNI_FOCUSED), 2);
  click(3, MK_SHIFT);
  EXPECT_EQ(ListView_GetSelectedCount(l.lv), 2u) << "items 2 and 3";
  EXPECT_EQ(ListView_GetNextItem(l.lv, -1, LVNI_SELECTED), 2);

  // A refused change leaves the state and sends no ITEMCHANGED for it.
  click(0);
  // Set only after item 0 is selected, so the refusal meets a list in a known state.
  g_refuseItem = 1;
  g_lv.clear();
  click(1);
  EXPECT_EQ(ListView_GetItemState(l.lv, 1, LVIS_SELECTED), 0u);
  for (auto& n : g_lv) EXPECT_FALSE(n.code == LVN_ITEMCHANGED && n.item == 1);
}

TEST(ListViewReport, SingleSelectionIgnoresModifiers) {
  ReportList l(3, LVS_SINGLESEL);
  for (WPARAM keys : {WPARAM(0), WPARAM(MK_CONTROL), WPARAM(MK_SHIFT)}) {
    // The remainder picks a different item for each modifier: 0 gives item 0, MK_CONTROL (8) gives
    // item 2 and MK_SHIFT (4) gives item 1. Each click would thus add to the selection if
    // modifiers counted.
    POINT p = l.Cell(int(keys % 3), 0);
    SendMessageA(l.lv, WM_LBUTTONDOWN, MK_LBUTTON | keys, MAKELPARAM(p.x, p.y));
    SendMessageA(l.lv, WM_LBUTTONUP, keys, MAKELPARAM(p.x, p.y));
    EXPECT_EQ(ListView_GetSelectedCount(l.lv), 1u) << keys;
  }
}

TEST(ListViewReport, StateImagesAreShownAndNotified) {
  ReportList l(2);
  HIMAGELIST il = ImageList_Create(12, 12, ILC_MASK, 2, 1);
  HBITMAP s = Strip(2, 12, 12, RGB(255, 0, 255));
  ImageList_AddMasked(il, s, RGB(255, 0, 255));
  ListView_SetImageList(l.lv, il, LVSIL_STATE);
  g_lv.clear();
  // State images are numbered from 1, with 0 for none, so 2 shows image 1 of the list. The mask
  // limits the change to these bits and leaves the selection alone.
  ListView_SetItemState(l.lv, 1, INDEXTOSTATEIMAGEMASK(2), LVIS_STATEIMAGEMASK);
  EXPECT_EQ(ListView_GetItemState(l.lv, 1, LVIS_STATEIMAGEMASK), INDEXTOSTATEIMAGEMASK(2));
  EXPECT_EQ(ListView_GetItemState(l.lv, 1, LVIS_SELECTED), 0u);
  ASSERT_EQ(l.Codes(), (std::vector<UINT>{LVN_ITEMCHANGING, LVN_ITEMCHANGED}));
  EXPECT_EQ(g_lv[1].newState, INDEXTOSTATEIMAGEMASK(2));
  // The label moves right of the state image, which is drawn from the list.
  RECT lab{}, st{};
  ListView_GetItemRect(l.lv, 1, &lab, LVIR_LABEL);
  ListView_GetItemRect(l.lv, 1, &st, LVIR_BOUNDS);
  // The state image is 12 pixels wide, so the label starts at 12, and x = 6 below is the middle of
  // the image.
  EXPECT_EQ(lab.left, 12);
  UpdateWindow(l.lv);
  const QImage* img = winui::ClientImage(l.lv);
  ASSERT_TRUE(img);
  int y = st.top + (st.bottom - st.top) / 2;
  EXPECT_EQ(img->pixel(6, y) & 0xFFFFFF, 0x500000u) << "state image 2";
  RECT r0{};
  ListView_GetItemRect(l.lv, 0, &r0, LVIR_BOUNDS);
  EXPECT_EQ(img->pixel(6, (r0.top + r0.bottom) / 2) & 0xFFFFFF, 0xFFFFFFu) << "no state image";
  LVHITTESTINFO hi{};
  hi.pt = POINT{6, y};
  EXPECT_EQ(ListView_HitTest(l.lv, &hi), 1);
  EXPECT_EQ(hi.flags, UINT(LVHT_ONITEMSTATEICON));
  DeleteObject(s);
}

}  // namespace

namespace {

// Tells ClearingCompare which list to empty; it must be set before the sort starts.
HWND g_sortTarget = nullptr;
int CALLBACK ClearingCompare(LPARAM, LPARAM, LPARAM) {
  SendMessageA(g_sortTarget, LVM_DELETEALLITEMS, 0, 0);
  return 0;
}

TEST(ListViewReport, ParentChangingTheListInsideACallbackIsSafe) {
  ReportList l(3);
  // Asked for a callback text, the parent empties the list: the item's own
  // fields were read before, and nothing reads the deleted item.
  ListView_SetItemText(l.lv, 1, 0, LPSTR_TEXTCALLBACKA);
  g_clearOnDispInfo = true;
  char buf[32] = "";
  LVITEMA it{};
  it.mask = LVIF_TEXT | LVIF_PARAM;
  it.iItem = 1;
  it.pszText = buf;
  it.cchTextMax = sizeof buf;
  // The call succeeds although the item is deleted while it runs: the parameter 10 + 1 = 11 still
  // arrives, and the list is empty afterwards.
  EXPECT_TRUE(ListView_GetItem(l.lv, &it));
  EXPECT_EQ(it.lParam, 11);
  EXPECT_EQ(ListView_GetItemCount(l.lv), 0);
  g_clearOnDispInfo = false;
  // A compare function that empties the list: the sort is dropped.
  ReportList m(3);
  g_sortTarget = m.lv;
  // A dropped sort reports FALSE and must not write its items back, so the list stays empty.
  EXPECT_FALSE(ListView_SortItems(m.lv, ClearingCompare, 0));
  EXPECT_EQ(ListView_GetItemCount(m.lv), 0);
}

}  // namespace
