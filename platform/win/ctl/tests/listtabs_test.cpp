// Tab stops of list boxes, read from the pixels of the drawn items: where
// each tabbed column starts for the stops LB_SETTABSTOPS gives, and the
// columns of the "Name Conflicts" dialog under their headings.
#include "fixture.h"
#include "ctltest_ids.h"

#include <kxdlg_ids.h>

#include <QFontMetrics>
#include <QImage>
#include <QListWidget>
#include <QPixmap>
#include <QWidget>

#include <algorithm>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

namespace {

constexpr int kListId = 900;

INT_PTR QuietProc(HWND, UINT m, WPARAM, LPARAM) { return m == WM_INITDIALOG ? TRUE : FALSE; }

QImage ViewImage(QListWidget* view) {
  ctltest::Pump();
  return view->viewport()->grab().toImage().convertToFormat(QImage::Format_RGB32);
}

QRect ItemRect(HWND lb, int i) {
  RECT r{};
  EXPECT_NE(SendMessageA(lb, LB_GETITEMRECT, WPARAM(i), LPARAM(&r)), LB_ERR);
  return QRect(r.left, r.top, r.right - r.left, r.bottom - r.top);
}

bool Ink(QRgb p, QRgb back) { return std::abs(qGray(p) - qGray(back)) > 60; }

// The first x at which item `a` shows ink that item `b` (null: the
// background) does not; -1 when there is none.
int FirstDifference(const QImage& img, const QRect& a, const std::optional<QRect>& b) {
  QRgb back = img.pixel(a.right(), a.top());
  for (int x = a.left(); x <= a.right(); ++x)
    for (int dy = 0; dy < a.height(); ++dy) {
      QRgb pa = img.pixel(x, a.top() + dy);
      bool differs = b ? (pa != img.pixel(x, b->top() + dy) && Ink(pa, back)) : Ink(pa, back);
      if (differs) return x;
    }
  return -1;
}

int DialogUnits(HWND dlg, int du) {
  RECT r{0, 0, du, 0};
  EXPECT_TRUE(MapDialogRect(dlg, &r));
  return r.right;
}

// Where each column of `parts` joined by tabs starts, relative to the first:
// item k shows parts 0..k, so column k starts where item k first differs
// from item k-1. Every part begins with the same letter.
std::vector<int> ColumnStarts(HWND lb, QListWidget* view, const std::vector<std::string>& parts) {
  SendMessageA(lb, LB_RESETCONTENT, 0, 0);
  std::string line;
  for (size_t k = 0; k < parts.size(); ++k) {
    line += (k ? "\t" : "") + parts[k];
    SendMessageA(lb, LB_ADDSTRING, 0, LPARAM(line.c_str()));
  }
  QImage img = ViewImage(view);
  std::vector<int> starts;
  int first = FirstDifference(img, ItemRect(lb, 0), std::nullopt);
  for (size_t k = 1; k < parts.size(); ++k) {
    int x = FirstDifference(img, ItemRect(lb, int(k)), ItemRect(lb, int(k) - 1));
    starts.push_back(x < 0 || first < 0 ? -1 : x - first);
  }
  return starts;
}

class ListTabs : public ctltest::Test {
 protected:
  void SetUp() override {
    ctltest::Test::SetUp();
    dlg = CreateDialogParamA(nullptr, MAKEINTRESOURCEA(IDD_FORM), nullptr, QuietProc, 0);
    ASSERT_NE(dlg, nullptr);
    ShowWindow(dlg, SW_SHOWNORMAL);
  }
  void TearDown() override {
    if (IsWindow(dlg)) DestroyWindow(dlg);
    ctltest::Test::TearDown();
  }
  HWND MakeList(DWORD style) {
    HWND lb = CreateWindowExA(0, "LISTBOX", "", WS_CHILD | WS_VISIBLE | WS_BORDER | LBS_NOINTEGRALHEIGHT | style,
                              0, 0, 620, 120, dlg, HMENU(INT_PTR(kListId)), nullptr, nullptr);
    EXPECT_NE(lb, nullptr);
    SendMessageA(lb, WM_SETFONT, SendMessageA(dlg, WM_GETFONT, 0, 0), FALSE);
    return lb;
  }
  QFontMetrics Metrics(HWND lb) const { return winui::InnerWidgetOf(lb)->fontMetrics(); }
  HWND dlg = nullptr;
};

TEST_F(ListTabs, ColumnsStartAtTheStopsSet) {
  // Stops in dialog units; a column past the first stop moves to the next,
  // a tab past the last stop is one space wide.
  struct Case {
    const char* name;
    std::optional<std::vector<INT>> stops;  // none: LB_SETTABSTOPS is not sent
    std::vector<std::string> parts;
    DWORD style = 0;  // besides LBS_USETABSTOPS
  };
  const Case cases[] = {
      {"default", std::nullopt, {"I", "I", "I"}},
      {"no stops", std::vector<INT>{}, {"I", "I", "I"}},
      {"one distance", std::vector<INT>{20}, {"I", "I", "I"}},
      {"one distance, long first column", std::vector<INT>{12}, {"IWWWWW", "I"}},
      {"positions", std::vector<INT>{154, 302}, {"I", "I", "I"}},
      {"first column past the first position", std::vector<INT>{4, 100}, {"IWW", "I"}},
      {"past the last position", std::vector<INT>{20, 40}, {"I", "I", "I", "I"}},
      {"owner-drawn with strings", std::vector<INT>{154, 302}, {"I", "I", "I"},
       LBS_OWNERDRAWFIXED | LBS_HASSTRINGS},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    HWND lb = MakeList(LBS_USETABSTOPS | c.style);
    auto* view = qobject_cast<QListWidget*>(winui::InnerWidgetOf(lb));
    ASSERT_NE(view, nullptr);
    if (c.stops) {
      EXPECT_TRUE(SendMessageA(lb, LB_SETTABSTOPS, WPARAM(c.stops->size()),
                               LPARAM(c.stops->empty() ? nullptr : c.stops->data())));
    }
    const QFontMetrics fm = Metrics(lb);
    std::vector<INT> du = c.stops && !c.stops->empty() ? *c.stops : std::vector<INT>{32};
    // What each column should start at, in pixels after the first.
    std::vector<int> want;
    int x = 0;
    for (size_t k = 0; k + 1 < c.parts.size(); ++k) {
      x += fm.horizontalAdvance(QString::fromStdString(c.parts[k]));
      if (du.size() == 1) {
        int step = DialogUnits(dlg, du[0]);
        x = (x / step + 1) * step;
      } else {
        size_t j = 0;
        while (j < du.size() && DialogUnits(dlg, du[j]) <= x) ++j;
        x = j < du.size() ? DialogUnits(dlg, du[j]) : x + fm.horizontalAdvance(' ');
      }
      want.push_back(x);
    }
    EXPECT_EQ(ColumnStarts(lb, view, c.parts), want);
    DestroyWindow(lb);
  }
}

TEST_F(ListTabs, WithoutTheStyleTabsAreNotExpanded) {
  HWND lb = MakeList(0);
  auto* view = qobject_cast<QListWidget*>(winui::InnerWidgetOf(lb));
  ASSERT_NE(view, nullptr);
  INT stops[] = {100};
  EXPECT_FALSE(SendMessageA(lb, LB_SETTABSTOPS, 1, LPARAM(stops)));
  // A tab shows as one space.
  SendMessageA(lb, LB_ADDSTRING, 0, LPARAM("I I"));
  SendMessageA(lb, LB_ADDSTRING, 0, LPARAM("I\tI"));
  QImage img = ViewImage(view);
  QRect spaced = ItemRect(lb, 0), tabbed = ItemRect(lb, 1);
  EXPECT_EQ(img.copy(spaced), img.copy(tabbed.translated(0, spaced.top() - tabbed.top())));
  EXPECT_GE(FirstDifference(img, spaced, std::nullopt), 0);
  char text[16] = {};
  SendMessageA(lb, LB_GETTEXT, 1, LPARAM(text));
  EXPECT_STREQ(text, "I\tI");  // the item keeps its tab
}

TEST_F(ListTabs, BadStopArgumentsAreRefused) {
  HWND lb = MakeList(LBS_USETABSTOPS);
  INT stops[] = {40, 80};
  struct Case {
    const char* name;
    WPARAM count;
    const INT* values;
    BOOL result;
  };
  const Case cases[] = {
      {"count without values", 2, nullptr, FALSE},
      {"negative count", WPARAM(-1), stops, FALSE},
      {"two stops", 2, stops, TRUE},
      {"no stops, no values", 0, nullptr, TRUE},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(SendMessageA(lb, LB_SETTABSTOPS, c.count, LPARAM(c.values)), c.result);
  }
}

// The "Name Conflicts" dialog with three lines: each column starts under
// its heading. The picture is saved as PNG in the test's work folder.
class ConflictsList : public ctltest::Test {};

TEST_F(ConflictsList, ColumnsLineUpUnderTheirHeadings) {
  HMODULE mod = LoadLibraryA("kxdlg");
  ASSERT_NE(mod, nullptr);
  HWND dlg = CreateDialogParamA(mod, "DIALOG_CONFLICTS", nullptr, QuietProc, 0);
  ASSERT_NE(dlg, nullptr);
  ShowWindow(dlg, SW_SHOWNORMAL);
  HWND lb = GetDlgItem(dlg, IDC_CLIP_LIST);
  INT tabs[2] = {154, 302};
  EXPECT_TRUE(SendMessageA(lb, LB_SETTABSTOPS, 2, LPARAM(tabs)));
  const char* const lines[] = {"Greeting(Voice Sentence)\tGreeting(Voice Sentence)\tRename",
                               "Counter(Variable)\tCounter(Variable)\tUse Existing",
                               "Main Menu(Prompt)\tMain Menu(Prompt)\tDon't Copy"};
  for (const char* s : lines) SendMessageA(lb, LB_ADDSTRING, 0, LPARAM(s));
  SendMessageA(lb, LB_SETCURSEL, 2, 0);  // the picture shows a selected line; the check reads the others
  ctltest::Pump();
  QWidget* w = winui::WidgetOf(dlg);
  QImage shot = w->grab().toImage().convertToFormat(QImage::Format_RGB32);
  const char* dir = std::getenv("CORVALA_TEST_WORK");
  std::string path = std::string(dir ? dir : ".") + "/name-conflicts-list.png";
  EXPECT_TRUE(shot.save(QString::fromStdString(path))) << path;

  // Where ink starts in a window's rectangle, in the dialog's client area.
  auto inkStart = [&](HWND h, int fromX, int rows) {
    RECT r;
    GetWindowRect(h, &r);
    POINT tl{r.left, r.top};
    ScreenToClient(dlg, &tl);
    QRect box(tl.x, tl.y, r.right - r.left, r.bottom - r.top);
    if (rows > 0) box.setHeight(std::min(box.height(), 4 + rows * int(SendMessageA(h, LB_GETITEMHEIGHT, 0, 0))));
    QRgb back = shot.pixel(box.right() - 3, box.top() + 3);
    for (int x = std::max(box.left(), fromX); x < box.right() - 2; ++x)
      for (int y = box.top() + 2; y < box.bottom() - 1; ++y)
        if (Ink(shot.pixel(x, y), back)) return x;
    return -1;
  };
  RECT cl;
  GetWindowRect(lb, &cl);
  POINT ltl{cl.left, cl.top};
  ScreenToClient(dlg, &ltl);
  const int heads[] = {IDC_CLIP_HEAD1, IDC_CLIP_HEAD2, IDC_CLIP_HEAD3};
  const int cols[] = {ltl.x + 4, ltl.x + DialogUnits(dlg, 154), ltl.x + DialogUnits(dlg, 302)};
  const int slack = DialogUnits(dlg, 4);  // one character
  for (int k = 0; k < 3; ++k) {
    SCOPED_TRACE(k);
    int head = inkStart(GetDlgItem(dlg, heads[k]), 0, 0);
    int col = inkStart(lb, cols[k], 2);
    ASSERT_GE(head, 0);
    ASSERT_GE(col, 0);
    EXPECT_LE(std::abs(col - head), slack) << "heading at " << head << ", column at " << col;
  }
  DestroyWindow(dlg);
}

}  // namespace
