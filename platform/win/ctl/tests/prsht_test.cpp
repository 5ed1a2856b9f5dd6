// Property sheets: pages made when first shown and the PSN_ order.
#include "fixture.h"
#include "ctltest_ids.h"

#include <string>
#include <vector>

namespace {

// Two-page property sheets are run here and the exact order of the calls their pages get is
// compared. PageProc adds an entry such as "p1:set" to the log behind gLog and answers with the
// values the test has put there, which is how a page refuses to be left or applied. Pages count
// from 1 and the arrays from 0. A modal sheet holds the test inside PropertySheetA, so the steps
// are handed to ExpectDialog beforehand.
struct PageLog {
  std::vector<std::string> events;
  LRESULT refuseKill[2] = {0, 0};
  LRESULT applyResult[2] = {PSNRET_NOERROR, PSNRET_NOERROR};
  LRESULT queryCancel = 0;
};
// The page procedure is a plain function and cannot see the fixture, so it gets the log here. It
// is set only between SetUp and TearDown and owns nothing.
PageLog* gLog = nullptr;

INT_PTR PageProc(HWND dlg, UINT m, WPARAM, LPARAM lp) {
  // This is 0 until WM_INITDIALOG has stored the number, so notifications that index with page - 1
  // must come later.
  int page = int(GetWindowLongPtrA(dlg, DWLP_USER));
  if (m == WM_INITDIALOG) {
    // A page's WM_INITDIALOG brings its PROPSHEETPAGEA, whose lParam the fixture set to 1 or 2.
    page = int(reinterpret_cast<PROPSHEETPAGEA*>(lp)->lParam);
    SetWindowLongPtrA(dlg, DWLP_USER, page);
    gLog->events.push_back("p" + std::to_string(page) + ":init");
    return TRUE;
  }
  if (m != WM_NOTIFY) return FALSE;
  auto* n = reinterpret_cast<PSHNOTIFY*>(lp);
  std::string p = "p" + std::to_string(page) + ":";
  LRESULT r = 0;
  switch (n->hdr.code) {
    case PSN_SETACTIVE: p += "set"; break;
    case PSN_KILLACTIVE: p += "kill"; r = gLog->refuseKill[page - 1]; break;
    // lParam is nonzero when the sheet closes by OK and zero for the Apply button.
    case PSN_APPLY: p += n->lParam ? "apply-ok" : "apply"; r = gLog->applyResult[page - 1]; break;
    case PSN_RESET: p += "reset"; break;
    case PSN_QUERYCANCEL: p += "querycancel"; r = gLog->queryCancel; break;
    default: return FALSE;
  }
  gLog->events.push_back(p);
  // The answer to a notification travels in DWLP_MSGRESULT; returning TRUE only says that it was
  // handled.
  SetWindowLongPtrA(dlg, DWLP_MSGRESULT, r);
  return TRUE;
}

class PropSheetTest : public ctltest::Test {
 protected:
  void SetUp() override {
    ctltest::Test::SetUp();
    gLog = &log;
    for (int i = 0; i < 2; ++i) {
      pages[i] = PROPSHEETPAGEA{};
      pages[i].dwSize = sizeof(PROPSHEETPAGEA);
      // The template ids of the two pages must be consecutive.
      pages[i].pszTemplate = MAKEINTRESOURCEA(IDD_PAGE1 + i);
      pages[i].pfnDlgProc = PageProc;
      pages[i].lParam = i + 1;
    }
    header = PROPSHEETHEADERA{};
    header.dwSize = sizeof header;
    // PSH_PROPTITLE puts "Properties for" before the caption.
    header.dwFlags = PSH_PROPSHEETPAGE | PSH_PROPTITLE;
    header.pszCaption = "Block";
    header.nPages = 2;
    header.ppsp = pages;
  }
  void TearDown() override {
    gLog = nullptr;
    ctltest::Test::TearDown();
  }
  static HWND Current(HWND sheet) { return reinterpret_cast<HWND>(SendMessageA(sheet, PSM_GETCURRENTPAGEHWND, 0, 0)); }
  PageLog log;
  PROPSHEETPAGEA pages[2];
  PROPSHEETHEADERA header;
};

using V = std::vector<std::string>;

TEST_F(PropSheetTest, PagesAreMadeWhenFirstShownAndOkAppliesInOrder) {
  wintest::ExpectDialog("PropertySheet", [this](HWND sheet) {
    char cap[64];
    GetWindowTextA(sheet, cap, sizeof cap);
    EXPECT_STREQ(cap, "Properties for Block");
    EXPECT_EQ(log.events, (V{"p1:init", "p1:set"})) << "the second page is not made yet";
    EXPECT_FALSE(IsWindowEnabled(GetDlgItem(sheet, ID_APPLY_NOW)));
    log.events.clear();
    EXPECT_TRUE(SendMessageA(sheet, PSM_SETCURSEL, 1, 0));
    EXPECT_EQ(log.events, (V{"p1:kill", "p2:init", "p2:set"}));
    EXPECT_NE(GetDlgItem(Current(sheet), IDC_P2EDIT), nullptr);
    // A page that refuses to be left keeps the sheet on it.
    log.events.clear();
    log.refuseKill[1] = TRUE;
    EXPECT_FALSE(SendMessageA(sheet, PSM_SETCURSEL, 0, 0));
    EXPECT_NE(GetDlgItem(Current(sheet), IDC_P2EDIT), nullptr);
    log.refuseKill[1] = FALSE;
    EXPECT_TRUE(SendMessageA(sheet, PSM_SETCURSEL, 0, 0));
    // The first kill was refused and the second accepted. Page 1 already exists, so it is set
    // without another init.
    EXPECT_EQ(log.events, (V{"p2:kill", "p2:kill", "p1:set"}));
    SendMessageA(sheet, PSM_CHANGED, WPARAM(Current(sheet)), 0);
    EXPECT_TRUE(IsWindowEnabled(GetDlgItem(sheet, ID_APPLY_NOW)));
    log.events.clear();
    wintest::PressButton(sheet, IDOK);
    // Only the page in front is asked to let go; then both pages apply in page order, as both have
    // been made.
    EXPECT_EQ(log.events, (V{"p1:kill", "p1:apply-ok", "p2:apply-ok"}));
  });
  EXPECT_EQ(PropertySheetA(&header), 1);
}

TEST_F(PropSheetTest, InvalidApplyShowsThatPageAndKeepsTheSheet) {
  wintest::ExpectDialog("PropertySheet", [this](HWND sheet) {
    SendMessageA(sheet, PSM_SETCURSEL, 1, 0);
    log.applyResult[0] = PSNRET_INVALID;
    log.events.clear();
    SendMessageA(sheet, PSM_PRESSBUTTON, PSBTN_OK, 0);
    // Page 1 refuses, so page 2 is not asked to apply and page 1 comes to the front.
    EXPECT_EQ(log.events, (V{"p2:kill", "p1:apply-ok", "p1:set"}));
    EXPECT_NE(GetDlgItem(Current(sheet), IDC_P1EDIT), nullptr);
    log.applyResult[0] = PSNRET_NOERROR;
    log.events.clear();
    wintest::PressButton(sheet, ID_APPLY_NOW);  // disabled: nothing
    EXPECT_TRUE(log.events.empty());
    SendMessageA(sheet, PSM_CHANGED, 0, 0);
    wintest::PressButton(sheet, ID_APPLY_NOW);
    EXPECT_EQ(log.events, (V{"p1:kill", "p1:apply", "p2:apply"}));
    // Cancel after Apply still reports the applied changes.
    log.events.clear();
    log.queryCancel = TRUE;
    wintest::PressButton(sheet, IDCANCEL);
    // The page in front says no, so no reset follows and the sheet stays open for the second try.
    EXPECT_EQ(log.events, (V{"p1:querycancel"}));
    log.queryCancel = FALSE;
    log.events.clear();
    wintest::PressButton(sheet, IDCANCEL);
    EXPECT_EQ(log.events, (V{"p1:querycancel", "p1:reset", "p2:reset"}));
  });
  // The sheet was cancelled, but the earlier Apply makes the result 1 and not 0.
  EXPECT_EQ(PropertySheetA(&header), 1);
}

TEST_F(PropSheetTest, CancelAndBadHeaders) {
  wintest::ExpectDialog("PropertySheet", [](HWND sheet) { wintest::PressButton(sheet, IDCANCEL); });
  EXPECT_EQ(PropertySheetA(&header), 0);
  // Page 2 was not shown, so it was not made and gets no reset.
  EXPECT_EQ(log.events, (V{"p1:init", "p1:set", "p1:querycancel", "p1:reset"}));
  EXPECT_EQ(PropertySheetA(nullptr), -1);
  PROPSHEETHEADERA none = header;
  none.nPages = 0;
  EXPECT_EQ(PropertySheetA(&none), -1);
  PROPSHEETPAGEA missing = pages[0];
  missing.pszTemplate = "NoSuchPage";
  PROPSHEETHEADERA bad = header;
  bad.ppsp = &missing;
  bad.nPages = 1;
  EXPECT_EQ(PropertySheetA(&bad), -1);
  // Pages by handle, modeless, starting on the second page.
  HPROPSHEETPAGE hp[2] = {CreatePropertySheetPageA(&pages[0]), CreatePropertySheetPageA(&pages[1])};
  PROPSHEETHEADERA ml = header;
  // Without PSH_PROPSHEETPAGE the pages are taken from the handles in phpage and not from ppsp.
  ml.dwFlags = PSH_MODELESS | PSH_NOAPPLYNOW;
  ml.ppsp = nullptr;
  ml.phpage = hp;
  ml.nStartPage = 1;
  log.events.clear();
  // A modeless sheet returns its window at once, so the steps follow directly without
  // ExpectDialog.
  HWND sheet = reinterpret_cast<HWND>(PropertySheetA(&ml));
  ASSERT_TRUE(IsWindow(sheet));
  EXPECT_EQ(GetDlgItem(sheet, ID_APPLY_NOW), nullptr);
  EXPECT_EQ(log.events, (V{"p2:init", "p2:set"}));
  wintest::PressButton(sheet, IDOK);
  EXPECT_FALSE(IsWindow(sheet));
  // The page handles outlive the closed sheet here, and the test frees them itself.
  EXPECT_TRUE(DestroyPropertySheetPage(hp[0]));
  EXPECT_TRUE(DestroyPropertySheetPage(hp[1]));
}

}  // namespace
