// The framework classes: strings, containers, run-time classes, the
// application and module state, dialogs with data exchange and validation,
// and property sheets as tabs and as a wizard.
#include <mfc/afxdlgs.h>
#include <win/dlgtesthook.h>
#include <win/testhook.h>

#include <gtest/gtest.h>

#include <clocale>
#include <string>
#include <vector>

#include "mfctest_ids.h"

namespace {

// Both counters are process-wide and are not reset between tests, so the later checks for one
// start and no exit cover the whole run up to that point.
int gInitCount = 0, gExitCount = 0;

class CTestApp : public CWinApp {
 public:
  // The name given here becomes the caption of message boxes, which is why the scripted boxes
  // below expect "Corvala".
  CTestApp() : CWinApp("Corvala") {}
  BOOL InitInstance() override {
    ++gInitCount;
    return TRUE;
  }
  int ExitInstance() override {
    ++gExitCount;
    return 0;
  }
};
CTestApp theApp;

// --- strings and containers ------------------------------------------------------

TEST(MfcString, EditsSearchesAndFormatsInTheCLocale) {
  CString s("  Hello, World  ");
  s.Trim();
  EXPECT_EQ(s, "Hello, World");
  EXPECT_EQ(s.GetLength(), 12);
  EXPECT_EQ(s.Find(','), 5);
  EXPECT_EQ(s.Find("World"), 7);
  EXPECT_EQ(s.Find('z'), -1);
  // The search starts at index 5, past the 'o' at 4, and still answers with a position from the
  // start of the string: 8.
  EXPECT_EQ(s.Find('o', 5), 8);
  EXPECT_EQ(s.ReverseFind('o'), 8);
  EXPECT_EQ(s.Left(5), "Hello");
  EXPECT_EQ(s.Mid(7), "World");
  EXPECT_EQ(s.Mid(7, 2), "Wo");
  // A start past the end (40 in a string of 12) gives an empty string instead of failing.
  EXPECT_EQ(s.Mid(40), "");
  EXPECT_EQ(s.Right(5), "World");
  EXPECT_EQ(s.CompareNoCase("HELLO, world"), 0);
  // The strings first differ at index 4, where 'o' sorts before 'p', so the result is negative
  // although the left string is longer.
  EXPECT_LT(s.Compare("Hellp"), 0);
  // Replace returns the number of replacements made, here two, not a length or position.
  EXPECT_EQ(CString("a~{mv}~b~{mv}~c").Replace("~{mv}~", ","), 2);
  CString r("a~{mv}~b");
  r.Replace("~{mv}~", "");
  EXPECT_EQ(r, "ab");
  CString u("MiXeD\xC9");
  u.MakeUpper();
  EXPECT_EQ(u, "MIXED\xC9");  // letters beyond ASCII stay as they are

  // Numbers never take the process locale's decimal comma.
  const char* old = std::setlocale(LC_ALL, nullptr);
  // Copied because later setlocale calls may overwrite the storage behind the returned pointer,
  // and the name is needed to restore the locale at the end.
  std::string saved = old ? old : "C";
  // The German locale may not be installed. setlocale then returns null and leaves the locale
  // unchanged, so the checks still run but prove less; the failure message below tells which case
  // ran.
  bool german = std::setlocale(LC_ALL, "de_DE.UTF-8") != nullptr;
  CString f;
  f.Format("%d|%s|%.2f|%5.1f", -42, "x", 3.25, 0.5);
  // The width in %5.1f pads 0.5 to five characters, hence the two extra spaces after the last bar.
  EXPECT_EQ(f, "-42|x|3.25|  0.5") << (german ? "de_DE" : "C");
  f.AppendFormat("%%%c", 'z');
  EXPECT_EQ(f, "-42|x|3.25|  0.5%z");
  // The locale belongs to the whole process, so it is put back before other tests format or parse
  // numbers.
  std::setlocale(LC_ALL, saved.c_str());
  CString longer;
  // Long enough to catch formatting through a small fixed buffer. The temporary string lives until
  // the end of this statement, so its pointer stays valid during the call.
  longer.Format("%s", std::string(1000, 'q').c_str());
  EXPECT_EQ(longer.GetLength(), 1000);

  CString b;
  std::strcpy(b.GetBuffer(16), "abc");
  // Without an argument the length is taken from the terminator that strcpy wrote, so it becomes 3
  // and not the 16 asked for. Until this call the string's own length does not follow what was
  // written to the buffer.
  b.ReleaseBuffer();
  EXPECT_EQ(b, "abc");
  EXPECT_EQ(b.GetLength(), 3);

  CString t;
  EXPECT_TRUE(t.LoadString(IDS_HELLO));
  EXPECT_EQ(t, "Hello from the table");
  // A failed load must also clear the string: t still holds the text of the earlier load, and the
  // next check expects it empty.
  EXPECT_FALSE(t.LoadString(9999));
  EXPECT_TRUE(t.IsEmpty());
}

// The lists hold CObject pointers, so the tests cast back to Entry to read the value. The entries
// live on the stack, so a list must not delete what it removes.
struct Entry : CObject {
  explicit Entry(int v) : value(v) {}
  int value;
};

TEST(MfcContainers, ListsKeepTheirOrderThroughEditsWhileWalking) {
  Entry a(1), b(2), c(3), d(4);
  CObList list;
  list.AddTail(&a);
  list.AddTail(&b);
  list.AddHead(&c);  // c a b
  POSITION pb = list.Find(&b);
  list.InsertBefore(pb, &d);  // c a d b
  std::vector<int> seen;
  for (POSITION p = list.GetHeadPosition(); p;) {
    // GetNext returns the element at p and moves p on, so the position has to be copied first for
    // the removal below to hit the element just read.
    POSITION at = p;
    auto* e = static_cast<Entry*>(list.GetNext(p));
    seen.push_back(e->value);
    if (e->value == 1) list.RemoveAt(at);  // removing the element just passed is safe
  }
  // Removing entry 1 during the walk neither skips nor repeats a neighbour: p already stands on
  // entry 4 by then.
  EXPECT_EQ(seen, (std::vector<int>{3, 1, 4, 2}));
  seen.clear();
  for (POSITION p = list.GetTailPosition(); p;) seen.push_back(static_cast<Entry*>(list.GetPrev(p))->value);
  EXPECT_EQ(seen, (std::vector<int>{2, 4, 3}));
  EXPECT_EQ(list.GetCount(), 3);
  EXPECT_EQ(list.Find(&a), nullptr);
  // Indexes count from zero. With 3, 4, 2 left, index 1 is the entry with value 4 and index 3 is
  // one past the end, which gives a null position.
  EXPECT_EQ(static_cast<Entry*>(list.GetAt(list.FindIndex(1)))->value, 4);
  EXPECT_EQ(list.FindIndex(3), nullptr);
  EXPECT_EQ(static_cast<Entry*>(list.RemoveHead())->value, 3);
  list.RemoveAll();
  EXPECT_TRUE(list.IsEmpty());
  EXPECT_EQ(list.GetHeadPosition(), nullptr);

  CMapStringToPtr map;
  int x = 1, y = 2, z = 3;
  map.SetAt("one", &x);
  map.SetAt("two", &y);
  // The index operator adds the missing key and returns a reference to its slot, which the
  // assignment then fills.
  map["three"] = &z;
  map.SetAt("one", &z);  // replaces
  void* v = nullptr;
  ASSERT_TRUE(map.Lookup("one", v));
  EXPECT_EQ(v, &z);
  // Keys are compared with case, so "ONE" does not find "one".
  EXPECT_FALSE(map.Lookup("ONE", v));
  EXPECT_TRUE(map.RemoveKey("two"));
  EXPECT_FALSE(map.RemoveKey("two"));
  std::vector<std::string> keys;
  CString key;
  for (POSITION p = map.GetStartPosition(); p;) {
    map.GetNextAssoc(p, key, v);
    keys.push_back(key.GetString());
  }
  // The vectors are compared in order, so the map has to walk "one" before "three"; a map with
  // another walk order would fail here.
  EXPECT_EQ(keys, (std::vector<std::string>{"one", "three"}));

  CArray<int, int> arr;
  // Starts empty with a growth step of 10, so the 25 additions have to grow the storage several
  // times and keep the earlier elements.
  arr.SetSize(0, 10);
  for (int i = 0; i < 25; ++i) arr.Add(i);
  arr.RemoveAt(0, 5);
  arr.InsertAt(0, -1);
  // Removing the first five of 25 leaves 5 to 24, which is 20 elements; the inserted -1 makes 21,
  // with 5 at index 1 and 24 at index 20.
  EXPECT_EQ(arr.GetSize(), 21);
  EXPECT_EQ(arr[0], -1);
  EXPECT_EQ(arr[1], 5);
  EXPECT_EQ(arr.GetAt(20), 24);
}

// --- run-time classes ---------------------------------------------------------------

class CMade : public CObject {
  // This form lets the class be made from its run-time record, which needs a default constructor.
  // CMadeMore uses the plain dynamic form, which gives type information without creation.
  DECLARE_DYNCREATE(CMade)
 public:
  int marker = 7;
};
IMPLEMENT_DYNCREATE(CMade, CObject)

class CMadeMore : public CMade {
  DECLARE_DYNAMIC(CMadeMore)
};
IMPLEMENT_DYNAMIC(CMadeMore, CMade)

TEST(MfcRuntimeClass, ClassesAreMadeByRecordAndKnowTheirBases) {
  // The caller owns the object made here, hence the delete below.
  CObject* o = RUNTIME_CLASS(CMade)->CreateObject();
  // An assertion rather than an expectation, because the next lines dereference the pointer and
  // the test must stop on null.
  ASSERT_NE(o, nullptr);
  EXPECT_EQ(o->GetRuntimeClass(), RUNTIME_CLASS(CMade));
  EXPECT_EQ(static_cast<CMade*>(o)->marker, 7);
  EXPECT_TRUE(o->IsKindOf(RUNTIME_CLASS(CObject)));
  EXPECT_FALSE(o->IsKindOf(RUNTIME_CLASS(CMadeMore)));
  delete o;
  CMadeMore more;
  EXPECT_TRUE(more.IsKindOf(RUNTIME_CLASS(CMade)));
  EXPECT_STREQ(more.GetRuntimeClass()->m_lpszClassName, "CMadeMore");
  EXPECT_EQ(CMade::_GetBaseClass(), RUNTIME_CLASS(CObject));
  EXPECT_EQ(RUNTIME_CLASS(CMadeMore)->CreateObject(), nullptr);  // not dynamically creatable
  EXPECT_TRUE(RUNTIME_CLASS(CDialog)->IsDerivedFrom(RUNTIME_CLASS(CWnd)));
}

// --- application, module state and message boxes ------------------------------------

class MfcUi : public ::testing::Test {
 protected:
  // Runs after each test on this fixture and those derived from it. An empty string means that the
  // message box script and the dialog script have nothing to report.
  void TearDown() override {
    EXPECT_EQ(wintest::Verify(), "");
    EXPECT_EQ(wintest::VerifyDialogs(), "");
  }
};

TEST_F(MfcUi, TheModuleStateStartsTheApplicationOnceAndNamesTheMessageBoxes) {
  {
    // The macro declares a local object that switches the module state and restores it at the end
    // of the block, so the braces decide how long the switch lasts.
    AFX_MANAGE_STATE(AfxGetStaticModuleState());
    EXPECT_EQ(AfxGetApp(), &theApp);
    {
      AFX_MANAGE_STATE(AfxGetStaticModuleState());  // entered again: no second start
    }
  }
  EXPECT_EQ(gInitCount, 1);
  // Leaving the scope restores the previous state but does not end the application, so
  // ExitInstance has not run.
  EXPECT_EQ(gExitCount, 0);
  EXPECT_STREQ(AfxGetAppName(), "Corvala");
  // A box must be scripted before the call that shows it: caption, text and the answer that
  // AfxMessageBox then returns.
  wintest::ExpectBox("Corvala", "Some of the imported applications do not exist or not exported", IDOK);
  EXPECT_EQ(AfxMessageBox("Some of the imported applications do not exist or not exported", MB_OK), IDOK);
  wintest::ExpectBox("Corvala", "Hello from the table", IDYES);
  EXPECT_EQ(AfxMessageBox(IDS_HELLO, MB_YESNO), IDYES);
}

// --- a dialog with data exchange ----------------------------------------------------

class CFormDlg : public CDialog {
 public:
  // These start values are what the dialog must show when it opens; the test reads them back from
  // the controls before it changes them.
  CFormDlg() : CDialog(IDD_FORM) {}
  CString m_name = "old";
  int m_port = 636;
  int m_level = 1;
  int m_flag = 0;
  CString m_kind = "beta";
  CComboBox m_kindBox;
  std::vector<std::string> log;

 protected:
  // The same code runs in both directions: members to controls on load, controls to members on
  // save. Keep each DDV call right after the DDX call it checks, because a refusal puts the focus
  // on the control exchanged last. A refusal also ends the pass, so a bad name leaves m_port
  // unread.
  void DoDataExchange(CDataExchange* dx) override {
    DDX_Control(dx, IDC_KIND, m_kindBox);
    DDX_Text(dx, IDC_NAME, m_name);
    DDV_MaxChars(dx, m_name, 5);
    DDX_Text(dx, IDC_PORT, m_port);
    DDV_MinMaxInt(dx, m_port, 0, 65535);
    // The member is the zero-based place of the checked button in the group that starts at
    // IDC_NEVER. The start value 1 checks IDC_ALWAYS, and choosing IDC_LOGIN stores 2.
    DDX_Radio(dx, IDC_NEVER, m_level);
    DDX_Check(dx, IDC_FLAG, m_flag);
    DDX_CBString(dx, IDC_KIND, m_kind);
  }
  BOOL OnInitDialog() override {
    // The items exist before the members are loaded into them.
    SetWindowText("Login to Corvala");
    // The combo box member has no window until it is bound, and AddString needs one. The full
    // exchange that would bind it comes later, in the base class call.
    DDX_ControlOnce();
    m_kindBox.AddString("gamma");
    m_kindBox.AddString("alpha");
    m_kindBox.AddString("beta");
    // The base class loads the members into the controls. It comes last because selecting "beta"
    // needs that entry to be in the list already.
    return CDialog::OnInitDialog();
  }
  void OnMore() { log.push_back("more"); }
  void OnNameChange() {
    CString t;
    GetDlgItemText(IDC_NAME, t);
    // Loading the name into its box counts as a change too, so the log starts with "name old"
    // before anyone types.
    log.push_back("name " + t.str());
  }
  void DDX_ControlOnce() {
    // FALSE selects the load direction, so binding the box does not read anything from the
    // controls.
    CDataExchange dx(this, FALSE);
    DDX_Control(&dx, IDC_KIND, m_kindBox);
  }
  DECLARE_MESSAGE_MAP()
};

BEGIN_MESSAGE_MAP(CFormDlg, CDialog)
ON_BN_CLICKED(IDC_MORE, OnMore)
ON_EN_CHANGE(IDC_NAME, OnNameChange)
END_MESSAGE_MAP()

TEST_F(MfcUi, ADialogLoadsItsMembersAndSavesThemOnlyWhenValid) {
  CFormDlg dlg;
  // The script is registered first and runs while DoModal below has the dialog open, so it can
  // look at both the live controls and the members of dlg.
  wintest::ExpectDialog("#100", [&](HWND h) {
    EXPECT_EQ(CWnd::FromHandlePermanent(h), &dlg);
    char buf[64];
    GetWindowTextA(h, buf, sizeof buf);
    EXPECT_STREQ(buf, "Login to Corvala");
    GetDlgItemTextA(h, IDC_NAME, buf, sizeof buf);
    EXPECT_STREQ(buf, "old");
    EXPECT_EQ(SendDlgItemMessageA(h, IDC_NAME, EM_GETLIMITTEXT, 0, 0), 5) << "DDV_MaxChars limits the box";
    GetDlgItemTextA(h, IDC_PORT, buf, sizeof buf);
    EXPECT_STREQ(buf, "636");
    EXPECT_EQ(IsDlgButtonChecked(h, IDC_ALWAYS), BST_CHECKED);
    EXPECT_EQ(IsDlgButtonChecked(h, IDC_NEVER), BST_UNCHECKED);
    EXPECT_EQ(dlg.m_kindBox.GetCount(), 3);
    CString sel;
    // The entry is read through the selected index, which proves that "beta" was selected in the
    // list and not merely shown as text.
    dlg.m_kindBox.GetLBText(dlg.m_kindBox.GetCurSel(), sel);
    EXPECT_EQ(sel, "beta");

    // Message-map handlers.
    wintest::PressButton(h, IDC_MORE);
    wintest::TypeText(h, IDC_NAME, "toolong");  // the box takes five characters
    // Typing gives one change notice with the text already cut to five characters: "toolong"
    // becomes "toolo".
    EXPECT_EQ(dlg.log, (std::vector<std::string>{"name old", "more", "name toolo"}));

    // Each refusal shows its box and keeps the dialog open with the focus on
    // the control; members keep what they had.
    // A longer text (pasted past the limit) is refused by the validation.
    SendDlgItemMessageA(h, IDC_NAME, EM_LIMITTEXT, 50, 0);
    SetDlgItemTextA(h, IDC_NAME, "toolong");
    wintest::ExpectBox("Corvala", "Enter no more than 5 characters.", IDOK);
    wintest::PressButton(h, IDOK);
    EXPECT_TRUE(IsWindow(h));
    EXPECT_EQ(GetFocus(), GetDlgItem(h, IDC_NAME));
    // The name is checked before the port is exchanged, so the failed save has not touched m_port.
    EXPECT_EQ(dlg.m_port, 636);

    // The name is made valid first, so that the exchange gets past it and the port is what fails:
    // 99999 is above 65535.
    SetDlgItemTextA(h, IDC_NAME, "new");
    SetDlgItemTextA(h, IDC_PORT, "99999");
    wintest::ExpectBox("Corvala", "Please enter an integer between 0 and 65535.", IDOK);
    wintest::PressButton(h, IDOK);
    EXPECT_EQ(GetFocus(), GetDlgItem(h, IDC_PORT));

    // Text that is not a number gets a different message from a number out of range, so both are
    // checked.
    SetDlgItemTextA(h, IDC_PORT, "12x");
    wintest::ExpectBox("Corvala", "Please enter an integer.", IDOK);
    wintest::PressButton(h, IDOK);

    // Blanks around the number are accepted, and 0 is the lower bound itself, which the range
    // includes.
    SetDlgItemTextA(h, IDC_PORT, " 0 ");
    wintest::PressButton(h, IDC_LOGIN);
    wintest::PressButton(h, IDC_FLAG);
    wintest::ChooseItem(h, IDC_KIND, 0);  // sorted: alpha
    wintest::PressButton(h, IDOK);
  });
  EXPECT_EQ(dlg.DoModal(), IDOK);
  // The window is gone and detached from the object, while the members keep the saved values for
  // the caller.
  EXPECT_EQ(dlg.m_hWnd, nullptr);
  EXPECT_EQ(dlg.m_name, "new");
  EXPECT_EQ(dlg.m_port, 0);
  EXPECT_EQ(dlg.m_level, 2);
  EXPECT_EQ(dlg.m_flag, 1);
  EXPECT_EQ(dlg.m_kind, "alpha");
}

TEST_F(MfcUi, CancelLeavesTheMembersAndAMissingTemplateFails) {
  CFormDlg dlg;
  wintest::ExpectDialog("#100", [&](HWND h) {
    // The edit is made in the control but Cancel skips the save, so m_name keeps "old".
    SetDlgItemTextA(h, IDC_NAME, "abc");
    wintest::PressButton(h, IDCANCEL);
  });
  EXPECT_EQ(dlg.DoModal(), IDCANCEL);
  EXPECT_EQ(dlg.m_name, "old");
  CDialog missing(999);
  // With no template to load, DoModal returns -1 without opening a dialog, so none is scripted for
  // it.
  EXPECT_EQ(missing.DoModal(), -1);
}

// --- property sheets ----------------------------------------------------------------

std::vector<std::string> gLog;

// A page that writes its notifications to the shared gLog, so a test can compare their exact order
// across pages. The public members let a running script change how the page behaves.
class CTestPage : public CPropertyPage {
 public:
  CTestPage(UINT id, const char* name, DWORD buttons) : CPropertyPage(id), name_(name), buttons_(buttons) {}
  CString m_text;
  bool visited = false;
  bool refuseNext = false;  // OnWizardNext stays
  // Read anew at each exchange, so a script can tighten or relax the limit while the page is open.
  int maxChars = 20;

  BOOL OnSetActive() override {
    gLog.push_back(std::string("active ") + name_);
    visited = true;
    // The wizard buttons belong to the sheet, so each page sets its own choice when it is shown. A
    // tabbed sheet has none and is skipped.
    if (CPropertySheet* s = GetSheet(); s && s->IsWizard()) s->SetWizardButtons(buttons_);
    return CPropertyPage::OnSetActive();
  }
  BOOL OnKillActive() override {
    // Logged before the base class saves and validates the page, so a refused attempt to leave
    // appears in the log as well.
    gLog.push_back(std::string("leave ") + name_);
    return CPropertyPage::OnKillActive();
  }
  LRESULT OnWizardNext() override {
    gLog.push_back(std::string("next ") + name_);
    // -1 keeps the page shown, and 0 goes on to the following page. A refusal here comes before
    // OnKillActive, so no "leave" is logged.
    return refuseNext ? -1 : 0;
  }
  LRESULT OnWizardBack() override {
    gLog.push_back(std::string("back ") + name_);
    return 0;
  }
  // What the sheet asks of every page at Finish.
  bool Store() {
    // Pages get their window when first shown. One without a window has nothing to save and counts
    // as acceptable.
    if (!m_hWnd) return true;  // never shown
    // A failed validation shows its own box. An empty text is refused silently by the next line,
    // after m_text has already been set to empty.
    if (!UpdateData(TRUE)) return false;
    return !m_text.IsEmpty();
  }

 protected:
  void DoDataExchange(CDataExchange* dx) override {
    DDX_Text(dx, IDC_PAGETEXT, m_text);
    DDV_MaxChars(dx, m_text, maxChars);
  }

 private:
  const char* name_;
  DWORD buttons_;
};

// A sheet that checks every page when finishing, as the system wizard does.
class CCheckingSheet : public CPropertySheet {
 public:
  CCheckingSheet()
      : CPropertySheet("[New system]"),
        one(IDD_PAGE1, "one", PSWIZB_NEXT),
        two(IDD_PAGE2, "two", PSWIZB_BACK | PSWIZB_NEXT),
        three(IDD_PAGE3, "three", PSWIZB_BACK | PSWIZB_FINISH) {
    // The pages are members, built after the base class, so they are added in the body. The order
    // of these calls gives the page indexes 0 to 2.
    AddPage(&one);
    AddPage(&two);
    AddPage(&three);
  }
  CTestPage one, two, three;
  // Counts the Finish and OK commands that arrive, including those a page refuses.
  int finishes = 0;

 protected:
  BOOL OnCommand(WPARAM wp, LPARAM lp) override {
    UINT id = LOWORD(wp);
    // Both ids are checked because Enter sends IDOK even in a wizard, and the tabbed sheet closes
    // with IDOK alone.
    if (id == ID_WIZFINISH || id == IDOK) {
      ++finishes;
      CTestPage* pages[] = {&one, &two, &three};
      for (CTestPage* p : pages)
        if (!p->Store()) {
          // The first page that refuses is brought forward and later pages are not asked. If it is
          // already the active page, nothing changes.
          SetActivePage(p);
          return TRUE;  // swallowed: the sheet stays open
        }
    }
    return CPropertySheet::OnCommand(wp, lp);
  }
};

// False can mean a missing, hidden or disabled button.
bool Shown(HWND sheet, int id) {
  HWND b = GetDlgItem(sheet, id);
  // Scripted dialogs are never shown: the button's own visibility counts.
  return b && (GetWindowLongA(b, GWL_STYLE) & WS_VISIBLE) && IsWindowEnabled(b);
}

class MfcSheet : public MfcUi {
 protected:
  // The log is global, so entries of an earlier test would otherwise spoil the exact comparison.
  void SetUp() override { gLog.clear(); }
};

TEST_F(MfcSheet, AWizardGoesBackAndNextAndFinishesThroughTheSheet) {
  CCheckingSheet sheet;
  sheet.SetWizardMode();
  wintest::ExpectDialog("PropertySheet", [&](HWND h) {
    EXPECT_EQ(CWnd::FromHandlePermanent(h), &sheet);
    char caption[64];
    GetWindowTextA(h, caption, sizeof caption);
    EXPECT_STREQ(caption, "[New system]");
    EXPECT_EQ(sheet.GetActivePage(), &sheet.one);
    // The first page asks for Next alone, so Back must not be usable here.
    EXPECT_FALSE(Shown(h, ID_WIZBACK));
    EXPECT_TRUE(Shown(h, ID_WIZNEXT));
    EXPECT_FALSE(Shown(h, ID_WIZFINISH));
    EXPECT_EQ(GetDlgItem(h, IDC_PSTAB), nullptr) << "a wizard has no tabs";

    wintest::TypeText(sheet.one.m_hWnd, IDC_PAGETEXT, "lan");
    sheet.PressButton(PSBTN_NEXT);
    EXPECT_EQ(sheet.GetActivePage(), &sheet.two);
    EXPECT_TRUE(Shown(h, ID_WIZBACK));
    EXPECT_TRUE(Shown(h, ID_WIZNEXT));
    EXPECT_EQ(sheet.one.m_text, "lan") << "leaving a page saves it";

    // The page's own refusal, then its validation, keep it shown.
    sheet.two.refuseNext = true;
    sheet.PressButton(PSBTN_NEXT);
    EXPECT_EQ(sheet.GetActivePage(), &sheet.two);
    // The page's own refusal is switched off so that the next attempt gets as far as validation,
    // where 14 characters meet a limit of 3.
    sheet.two.refuseNext = false;
    sheet.two.maxChars = 3;
    wintest::TypeText(sheet.two.m_hWnd, IDC_PAGETEXT, "server.example");
    wintest::ExpectBox("Corvala", "Enter no more than 3 characters.", IDOK);
    // Presses the real button, where the other steps go through the sheet's method; both ways must
    // validate the page.
    wintest::PressButton(h, ID_WIZNEXT);
    EXPECT_EQ(sheet.GetActivePage(), &sheet.two);
    // Back saves and validates the page too, so the limit has to allow the 14 characters again
    // before leaving.
    sheet.two.maxChars = 20;

    sheet.PressButton(PSBTN_BACK);
    EXPECT_EQ(sheet.GetActivePage(), &sheet.one);
    sheet.PressButton(PSBTN_BACK);  // disabled on the first page: nothing happens
    EXPECT_EQ(sheet.GetActivePage(), &sheet.one);
    sheet.PressButton(PSBTN_NEXT);
    sheet.PressButton(PSBTN_NEXT);
    EXPECT_EQ(sheet.GetActivePage(), &sheet.three);
    EXPECT_TRUE(Shown(h, ID_WIZFINISH));
    // The style is read directly, because Shown would also be false for a Next button that is
    // visible but disabled.
    EXPECT_FALSE(GetWindowLongA(GetDlgItem(h, ID_WIZNEXT), GWL_STYLE) & WS_VISIBLE) << "Finish shows in Next's place";

    // Finish with an empty page three: the sheet keeps it open there; then
    // an invalid page two takes the wizard back to it.
    sheet.PressButton(PSBTN_FINISH);
    EXPECT_TRUE(IsWindow(h));
    EXPECT_EQ(sheet.GetActivePage(), &sheet.three);
    wintest::TypeText(sheet.three.m_hWnd, IDC_PAGETEXT, "Lab");
    // Page two is hidden but keeps its window, so its control can still be emptied and Store will
    // read the empty text.
    wintest::TypeText(sheet.two.m_hWnd, IDC_PAGETEXT, "");
    sheet.PressButton(PSBTN_FINISH);
    EXPECT_EQ(sheet.GetActivePage(), &sheet.two);
    wintest::TypeText(sheet.two.m_hWnd, IDC_PAGETEXT, "10.0.0.1");
    // Index 2 is page three. Leaving page two saves its new text, and Enter has to be pressed on
    // the last page to count as Finish.
    sheet.SetActivePage(2);
    wintest::PressButton(h, IDOK);  // Enter presses Finish
  });
  EXPECT_EQ(sheet.DoModal(), ID_WIZFINISH);
  // Enter arrives as IDOK, which the sheet checks as well before it becomes Finish.
  EXPECT_EQ(sheet.finishes, 4);
  // The first two counts are the refused attempts on pages three and two. The last press adds two
  // more, once as IDOK and once as ID_WIZFINISH.
  EXPECT_EQ(sheet.m_hWnd, nullptr);
  EXPECT_EQ(sheet.two.m_text, "10.0.0.1");
  EXPECT_EQ(sheet.three.m_text, "Lab");
  // The first "next two" has no "leave two" because the page itself refused; the second has one
  // because validation failed later, with no "active" following. The last three entries after
  // "leave three" come from the return to page two and the jump to page three by index. The final
  // Finish adds no entry.
  std::vector<std::string> want{"active one", "next one",   "leave one",  "active two", "next two",
                                "next two",   "leave two",  "back two",   "leave two",  "active one",
                                "next one",   "leave one",  "active two", "next two",   "leave two",
                                "active three", "leave three", "active two", "leave two", "active three"};
  EXPECT_EQ(gLog, want);
}

TEST_F(MfcSheet, CancelEndsAWizardAndATabbedSheetClosesWithOk) {
  {
    CCheckingSheet wizard;
    wizard.SetWizardMode();
    wintest::ExpectDialog("PropertySheet", [&](HWND h) { wintest::PressButton(h, IDCANCEL); });
    EXPECT_EQ(wizard.DoModal(), IDCANCEL);
    // Cancel uses another id, so it closes the wizard without asking the pages.
    EXPECT_EQ(wizard.finishes, 0);
  }
  // The same pages as tabs, OK and Cancel: an existing system's properties.
  CCheckingSheet sheet;
  sheet.SetTitle("Lab");
  // The flag drops the Apply button and must be set before DoModal builds the sheet.
  sheet.m_psh.dwFlags |= PSH_NOAPPLYNOW;
  wintest::ExpectDialog("PropertySheet", [&](HWND h) {
    EXPECT_NE(GetDlgItem(h, IDC_PSTAB), nullptr);
    EXPECT_EQ(GetDlgItem(h, ID_APPLY_NOW), nullptr);
    EXPECT_EQ(GetDlgItem(h, ID_WIZNEXT), nullptr);
    wintest::TypeText(sheet.one.m_hWnd, IDC_PAGETEXT, "lan");
    wintest::PressButton(h, IDOK);  // pages never shown accept as they are
  });
  EXPECT_EQ(sheet.DoModal(), IDOK);
  // In a tabbed sheet OK is not turned into Finish, so the command is counted once.
  EXPECT_EQ(sheet.finishes, 1);
  EXPECT_EQ(sheet.one.m_text, "lan");
  EXPECT_FALSE(sheet.two.visited);
  CPropertySheet empty("Empty");
  // A sheet without pages fails at once, so no dialog is scripted.
  EXPECT_EQ(empty.DoModal(), -1);
}

}  // namespace

// C linkage does not check parameter or return types when linking, so these declarations must be
// kept in step with the library's definitions by hand.
extern "C" void ExtJoinChain();
extern "C" const char* ExtAppName();
extern "C" int ExtMessage();

namespace {

TEST_F(MfcUi, EachModuleHasItsOwnStateAndExtensionResourcesJoinTheChain) {
  // Inside the library's export its own application names the boxes.
  EXPECT_STREQ(ExtAppName(), "Library");
  // The export switched to the library's state for the length of its call; back here, the
  // program's own name must be in force again.
  EXPECT_STREQ(AfxGetAppName(), "Corvala");
  wintest::ExpectBox("Library", "Only in the library", IDOK);
  EXPECT_EQ(ExtMessage(), IDOK);
  // The program finds the library's string only once the library joined.
  CString s;
  // This miss can be seen only before the first ExtJoinChain call, because the library then stays
  // in the chain for the rest of the process.
  EXPECT_EQ(s.LoadString(IDS_EXT_ONLY), FALSE);
  ExtJoinChain();
  EXPECT_TRUE(s.LoadString(IDS_EXT_ONLY));
  EXPECT_EQ(s, "Only in the library");
  EXPECT_TRUE(s.LoadString(IDS_HELLO)) << "the program's own strings come first";
}

}  // namespace

namespace {

// Steers the wizard by the value it returns from Next. It replaces the logging override of
// CTestPage, so pressing Next on this page leaves no "next" entry.
class CJumpPage : public CTestPage {
 public:
  using CTestPage::CTestPage;
  // 0 goes to the following page, and a page's template id goes straight to that page.
  LRESULT jump = 0;
  int helps = 0;
  LRESULT OnWizardNext() override { return jump; }
  void OnHelp() { ++helps; }
  DECLARE_MESSAGE_MAP()
};
BEGIN_MESSAGE_MAP(CJumpPage, CTestPage)
ON_COMMAND(IDHELP, OnHelp)
END_MESSAGE_MAP()

TEST_F(MfcSheet, NextCanNameThePageToGoToAndHelpReachesTheShownPage) {
  CJumpPage one(IDD_PAGE1, "one", PSWIZB_NEXT);
  CTestPage two(IDD_PAGE2, "two", PSWIZB_BACK | PSWIZB_NEXT), three(IDD_PAGE3, "three", PSWIZB_BACK | PSWIZB_FINISH);
  // A plain sheet does not ask its pages at Finish, so the empty texts are no obstacle here. It is
  // declared after the pages and therefore destroyed before them.
  CPropertySheet sheet("Jump");
  sheet.AddPage(&one);
  sheet.AddPage(&two);
  sheet.AddPage(&three);
  sheet.AddPage(&two);  // once only
  EXPECT_EQ(sheet.GetPageCount(), 3);
  sheet.SetWizardMode();
  // Adds the Help button, whose command has to travel from the sheet to the handler of the page on
  // show.
  sheet.m_psh.dwFlags |= PSH_HASHELP;
  wintest::ExpectDialog("PropertySheet", [&](HWND h) {
    wintest::PressButton(h, IDHELP);
    EXPECT_EQ(one.helps, 1);
    one.jump = IDD_PAGE3;  // a template id names the page
    sheet.PressButton(PSBTN_NEXT);
    EXPECT_EQ(sheet.GetActivePage(), &three);
    // The jump must not pass through page two, which would otherwise have logged and marked its
    // visit.
    EXPECT_FALSE(two.visited);
    sheet.PressButton(PSBTN_BACK);  // back goes to the neighbour, not along the way taken
    EXPECT_EQ(sheet.GetActivePage(), &two);
    sheet.PressButton(PSBTN_NEXT);
    sheet.PressButton(PSBTN_FINISH);
  });
  EXPECT_EQ(sheet.DoModal(), ID_WIZFINISH);
}

}  // namespace
